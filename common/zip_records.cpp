/*
 * Decodes the fixed part of zip end records and central directory records, and finds the end
 * record at the back of an archive. FindEndRecord hands candidate positions to ReadEndRecord, then
 * works out where the archive ends and whether anything but padding follows. The caller supplies
 * the bytes, and the two readers pass field values on without judging them.
 */
#include "common/zip_records.h"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"

namespace orbx {

std::optional<EndRecord> ReadEndRecord(std::span<const std::byte> bytes) {
    ByteReader in(bytes);
    // The size test must pass before the field reads below, which take bare pointers and cannot
    // see where the span ends.
    if (in.u32() != kEndRecordSignature || bytes.size() < kEndRecordSize) return std::nullopt;
    auto u16 = [&](std::size_t at) { return GetU16(bytes.data() + at); };
    auto u32 = [&](std::size_t at) { return GetU32(bytes.data() + at); };
    EndRecord record;
    record.disk = u16(end_field::kDisk);
    record.directoryDisk = u16(end_field::kDirectoryDisk);
    record.entriesHere = u16(end_field::kEntriesHere);
    record.entryCount = u16(end_field::kEntryCount);
    record.directorySize = u32(end_field::kDirectorySize);
    record.directoryOffset = u32(end_field::kDirectoryOffset);
    record.commentLength = u16(end_field::kCommentLength);
    return record;
}

// Covers the fixed 46 bytes alone; name, extra field and comment follow them in the archive, so a
// record with an 8-byte name and nothing else takes up 54 bytes.
std::optional<DirectoryRecord> ReadDirectoryRecord(std::span<const std::byte> bytes) {
    ByteReader in(bytes);
    if (in.u32() != kDirectoryRecordSignature || bytes.size() < kDirectoryRecordSize) return std::nullopt;
    auto u16 = [&](std::size_t at) { return GetU16(bytes.data() + at); };
    auto u32 = [&](std::size_t at) { return GetU32(bytes.data() + at); };
    DirectoryRecord record;
    record.flags = u16(directory_field::kFlags);
    record.method = u16(directory_field::kMethod);
    record.time = u16(directory_field::kTime);
    record.date = u16(directory_field::kDate);
    record.crc = u32(directory_field::kCrc);
    record.compressedSize = u32(directory_field::kCompressedSize);
    record.size = u32(directory_field::kSize);
    record.nameLength = u16(directory_field::kNameLength);
    record.extraLength = u16(directory_field::kExtraLength);
    record.commentLength = u16(directory_field::kCommentLength);
    record.localHeaderOffset = u32(directory_field::kLocalHeaderOffset);
    return record;
}

std::optional<EndRecordLocation> FindEndRecord(std::span<const std::byte> tail, std::uint64_t fileLength) {
    // A tail longer than the file would make tailStart wrap round, and one under 22 bytes would do
    // the same to last.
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
    // A record in the very last 22 bytes wins whatever comment length it states.
    if (auto where = located(last)) {
        where->logicalLength = fileLength;
        return where;
    }
    // Backward from 23 bytes before the end down to the tail's first byte.
    static constexpr std::byte kMagic[4] = {std::byte{0x50}, std::byte{0x4B}, std::byte{0x05}, std::byte{0x06}};
    if (tail.size() < kEndRecordSize + 1) return std::nullopt;
    // The decrement comes before the body, so a 100-byte tail is tried from 77 down to 0.
    for (std::size_t at = tail.size() - (kEndRecordSize + 1) + 1; at-- > 0;) {
        if (std::memcmp(tail.data() + at, kMagic, 4) != 0) continue;
        auto where = located(at);
        if (!where) continue;
        where->logicalLength = where->position + kEndRecordSize + where->record.commentLength;
        // A stated comment that runs past the file skips this block, which keeps the subtraction
        // from wrapping; logicalLength then stays above fileLength.
        if (where->logicalLength < fileLength) {
            const std::uint64_t extra = fileLength - where->logicalLength;
            const auto after = tail.subspan(static_cast<std::size_t>(where->logicalLength - tailStart));
            // An archive of 1000 bytes in a file of 1024 leaves 24 bytes, padding if all are zero.
            // In a file of 1536 the 536 left over count as data even when zero.
            const bool blockPadding = fileLength % 512 == 0 && extra < 512 &&
                                      std::all_of(after.begin(), after.end(), [](std::byte b) { return b == std::byte{0}; });
            where->dataAfterEnd = !blockPadding;
        }
        return where;
    }
    return std::nullopt;
}

}  // namespace orbx
