#include "zip/zip_records.h"

#include <algorithm>

#include "common/byte_reader.h"

namespace orbx::zip {

std::optional<EndRecord> ReadEndRecord(std::span<const std::byte> bytes) {
    ByteReader in(bytes);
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

bool ReadDirectoryRecord(std::span<const std::byte> bytes, ZipEntry& record) {
    ByteReader in(bytes);
    if (in.u32() != kDirectoryRecordSignature || bytes.size() < kDirectoryRecordSize) return false;
    auto u16 = [&](std::size_t at) { return GetU16(bytes.data() + at); };
    auto u32 = [&](std::size_t at) { return GetU32(bytes.data() + at); };
    record.flags = u16(directory_field::kFlags);
    record.method = u16(directory_field::kMethod);
    record.dosTime = u16(directory_field::kTime);
    record.dosDate = u16(directory_field::kDate);
    record.crc32 = u32(directory_field::kCrc);
    record.compressedSize = u32(directory_field::kCompressedSize);
    record.size = u32(directory_field::kSize);
    record.nameLength = u16(directory_field::kNameLength);
    record.extraLength = u16(directory_field::kExtraLength);
    record.commentLength = u16(directory_field::kCommentLength);
    record.localOffset = u32(directory_field::kLocalHeaderOffset);
    record.needsZip64 = record.compressedSize == kZip64Value || record.size == kZip64Value ||
                        record.localOffset == kZip64Value;
    return true;
}

std::optional<EndRecordLocation> FindEndRecord(ByteSource& file, std::uint64_t start) {
    const std::uint64_t length = file.size();
    if (length < kEndRecordSize || length - kEndRecordSize < start) return std::nullopt;
    const std::uint64_t last = length - kEndRecordSize;
    const std::uint64_t first = std::max(start, last > kMaxCommentLength ? last - kMaxCommentLength : 0);
    const std::span<const std::byte> tail = file.View(first, static_cast<std::size_t>(last - first + kEndRecordSize));
    if (tail.empty()) return std::nullopt;
    // Backward from the last place a whole record fits.
    for (std::size_t at = static_cast<std::size_t>(last - first) + 1; at-- > 0;) {
        if (GetU32(tail.data() + at) != kEndRecordSignature) continue;
        EndRecordLocation where;
        where.position = first + at;
        where.record = *ReadEndRecord(tail.subspan(at, kEndRecordSize));
        std::copy_n(tail.begin() + static_cast<std::ptrdiff_t>(at), kEndRecordSize, where.bytes.begin());
        where.logicalLength = where.position + kEndRecordSize + where.record.commentLength;
        return where;
    }
    return std::nullopt;
}

bool HasDataAfterEnd(ByteSource& file, const EndRecordLocation& end) {
    const std::uint64_t length = file.size();
    if (end.logicalLength >= length) return false;
    const std::uint64_t extra = length - end.logicalLength;
    if (length % 512 != 0 || extra >= 512) return true;
    const std::span<const std::byte> after = file.View(end.logicalLength, static_cast<std::size_t>(extra));
    return after.size() != extra ||
           !std::all_of(after.begin(), after.end(), [](std::byte b) { return b == std::byte{0}; });
}

}  // namespace orbx::zip
