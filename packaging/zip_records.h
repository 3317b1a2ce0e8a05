#pragma once
// The zip records that the self-extracting conversion reads and rewrites,
// each read field by field through ByteReader, and the search for the end
// record at the back of an archive.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orbx {

inline constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
inline constexpr std::uint32_t kDirectoryRecordSignature = 0x02014b50;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kDirectoryRecordSize = 46;
// The end record plus the longest comment it can announce.
inline constexpr std::size_t kEndRecordSearchSpan = 65557;

struct EndRecord {
    std::uint16_t entryCount = 0;      // all entries, offset 10
    std::uint32_t directoryOffset = 0;  // offset 16
    std::uint16_t commentLength = 0;    // offset 20
};

std::optional<EndRecord> ReadEndRecord(std::span<const std::byte> bytes);

struct DirectoryRecord {
    std::uint16_t nameLength = 0;   // offset 28
    std::uint16_t extraLength = 0;  // offset 30
    std::uint16_t commentLength = 0;  // offset 32
    std::uint32_t localHeaderOffset = 0;  // offset 42
};

// Nothing when the bytes are short or the signature is wrong.
std::optional<DirectoryRecord> ReadDirectoryRecord(std::span<const std::byte> bytes);

struct EndRecordLocation {
    std::uint64_t position = 0;       // in the file
    std::uint64_t logicalLength = 0;  // up to the end of the comment
    EndRecord record;
    std::array<std::byte, kEndRecordSize> bytes{};
    // Data follows the logical end and is not the padding that a copy to a
    // medium of 512-byte blocks leaves (fewer than 512 zero bytes that fill
    // the file up to a multiple of 512).
    bool dataAfterEnd = false;
};

// tail holds the last min(kEndRecordSearchSpan, fileLength) bytes of a file
// of fileLength bytes. The end record is either the last 22 bytes, or the
// nearest "PK\5\6" at least 23 bytes before the end, searching backward.
std::optional<EndRecordLocation> FindEndRecord(std::span<const std::byte> tail, std::uint64_t fileLength);

}  // namespace orbx
