#pragma once
// The zip records as the packer and the self-extracting stub both read
// them: signatures, sizes and named field offsets, each record read field
// by field through ByteReader, and the packer's search for the end record
// at the back of an archive. Free of any platform's calls: the stub, built
// for Windows, compiles this too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orbx {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kDirectoryRecordSignature = 0x02014b50;
inline constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kDirectoryRecordSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kMaxCommentLength = 0xFFFF;
// The end record plus the longest comment it can announce.
inline constexpr std::size_t kEndRecordSearchSpan = kEndRecordSize + kMaxCommentLength;

// Where each field of the end record lies.
namespace end_field {
inline constexpr std::size_t kDisk = 4;
inline constexpr std::size_t kDirectoryDisk = 6;
inline constexpr std::size_t kEntriesHere = 8;
inline constexpr std::size_t kEntryCount = 10;
inline constexpr std::size_t kDirectorySize = 12;
inline constexpr std::size_t kDirectoryOffset = 16;
inline constexpr std::size_t kCommentLength = 20;
}  // namespace end_field

// Where each field of a central directory record lies.
namespace directory_field {
inline constexpr std::size_t kFlags = 8;
inline constexpr std::size_t kMethod = 10;
inline constexpr std::size_t kTime = 12;
inline constexpr std::size_t kDate = 14;
inline constexpr std::size_t kCrc = 16;
inline constexpr std::size_t kCompressedSize = 20;
inline constexpr std::size_t kSize = 24;
inline constexpr std::size_t kNameLength = 28;
inline constexpr std::size_t kExtraLength = 30;
inline constexpr std::size_t kCommentLength = 32;
inline constexpr std::size_t kLocalHeaderOffset = 42;
}  // namespace directory_field

// Where the name and extra field lengths of a local header lie.
namespace local_field {
inline constexpr std::size_t kNameLength = 26;
inline constexpr std::size_t kExtraLength = 28;
}  // namespace local_field

inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagUtf8Name = 0x0800;
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
// Info-ZIP's Unicode path extra field.
inline constexpr std::uint16_t kUnicodePathField = 0x7075;
// A 16-bit or 32-bit field that holds this means "see the Zip64 record".
inline constexpr std::uint16_t kZip64Count = 0xFFFF;
inline constexpr std::uint32_t kZip64Value = 0xFFFFFFFF;

struct EndRecord {
    std::uint16_t disk = 0;
    std::uint16_t directoryDisk = 0;
    std::uint16_t entriesHere = 0;      // entries on this disk
    std::uint16_t entryCount = 0;       // all entries
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
    std::uint16_t commentLength = 0;
};

// Nothing when the bytes are short or the signature is wrong.
std::optional<EndRecord> ReadEndRecord(std::span<const std::byte> bytes);

struct DirectoryRecord {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    std::uint32_t localHeaderOffset = 0;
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
