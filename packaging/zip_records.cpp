/*
 * Turns raw bytes from the back of a zip file into checked records. The two readers test the
 * signature first and then jump to fixed offsets, giving nothing on a mismatch or short input.
 * FindEndRecord slides the end-record reader over the tail, last 22 bytes first, and converts the
 * hit from a tail position to a file position. No state is kept between calls.
 */
#include "packaging/zip_records.h"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"

namespace orbx {

std::optional<EndRecord> ReadEndRecord(std::span<const std::byte> bytes) {
    ByteReader in(bytes);
    if (in.u32() != kEndRecordSignature) return std::nullopt;
    EndRecord record;
    in.seek(10);
    record.entryCount = in.u16();
    in.skip(4);  // directory size
    record.directoryOffset = in.u32();
    record.commentLength = in.u16();
    if (!in.ok()) return std::nullopt;
    return record;
}

std::optional<DirectoryRecord> ReadDirectoryRecord(std::span<const std::byte> bytes) {
    ByteReader in(bytes);
    if (in.u32() != kDirectoryRecordSignature) return std::nullopt;
    DirectoryRecord record;
    in.seek(28);
    record.nameLength = in.u16();
    record.extraLength = in.u16();
    record.commentLength = in.u16();
    in.seek(42);
    record.localHeaderOffset = in.u32();
    if (!in.ok() || bytes.size() < kDirectoryRecordSize) return std::nullopt;
    return record;
}

std::optional<EndRecordLocation> FindEndRecord(std::span<const std::byte> tail, std::uint64_t fileLength) {
    // Both tests guard the unsigned subtractions below, which would otherwise wrap to huge
    // offsets.
    if (tail.size() > fileLength || tail.size() < kEndRecordSize) return std::nullopt;
    const std::uint64_t tailStart = fileLength - tail.size();

    auto located = [&](std::size_t at) -> std::optional<EndRecordLocation> {
        auto record = ReadEndRecord(tail.subspan(at, kEndRecordSize));
        if (!record) return std::nullopt;
        EndRecordLocation where;
        where.position = tailStart + at;
        where.record = *record;
        std::copy_n(tail.begin() + static_cast<std::ptrdiff_t>(at), kEndRecordSize, where.bytes.begin());
        return where;
    };

    const std::size_t last = tail.size() - kEndRecordSize;
    // A record in the last 22 bytes ends at the file's end, whatever comment length it announces.
    if (auto where = located(last)) {
        where->logicalLength = fileLength;
        return where;
    }
    // Backward from 23 bytes before the end down to the tail's first byte.
    static constexpr std::byte kMagic[4] = {std::byte{0x50}, std::byte{0x4B}, std::byte{0x05}, std::byte{0x06}};
    if (tail.size() < kEndRecordSize + 1) return std::nullopt;
    // The start is one too high because the test decrements before the body runs: a tail of 100
    // bytes is first tried at 77, and offset 0 is still reached.
    for (std::size_t at = tail.size() - (kEndRecordSize + 1) + 1; at-- > 0;) {
        if (std::memcmp(tail.data() + at, kMagic, 4) != 0) continue;
        auto where = located(at);
        if (!where) continue;
        where->logicalLength = where->position + kEndRecordSize + where->record.commentLength;
        if (where->logicalLength < fileLength) {
            const std::uint64_t extra = fileLength - where->logicalLength;
            const auto after = tail.subspan(static_cast<std::size_t>(where->logicalLength - tailStart));
            // For example, a record at 1000 without comment ends at 1022; in a file of 1024 bytes,
            // two zero bytes after it count as padding.
            const bool blockPadding = fileLength % 512 == 0 && extra < 512 &&
                                      std::all_of(after.begin(), after.end(), [](std::byte b) { return b == std::byte{0}; });
            where->dataAfterEnd = !blockPadding;
        }
        return where;
    }
    return std::nullopt;
}

}  // namespace orbx
