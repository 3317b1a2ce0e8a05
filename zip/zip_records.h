#pragma once
// The zip records as the packer and the self-extracting stub both read
// them: signatures, sizes and named field offsets, each record read field
// by field through ByteReader, and the one search for the end record at the
// back of an archive. Free of any platform's calls: the stub, built
// for Windows, compiles this too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/byte_source.h"

namespace orbx::zip {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kDirectoryRecordSignature = 0x02014b50;
inline constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kDirectoryRecordSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kMaxCommentLength = 0xFFFF;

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

// One central directory record, read field by field; the archive reader
// adds the name and where the entry lies in the whole file.
struct ZipEntry {
    std::string name;
    // The name is UTF-8 when the entry's flag says so, when an Info-ZIP
    // Unicode path field gives it, or when its bytes are valid UTF-8 with
    // non-ASCII in them (Info-ZIP on Linux stores such names unflagged);
    // otherwise it is in code page 437.
    bool utf8 = false;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    // As the record gives it, then, once read, from the start of the whole
    // file.
    std::uint64_t localOffset = 0;
    bool needsZip64 = false;
    // The directory record's own name bytes, when a Unicode path field gave
    // the name above; the local header must carry these.
    std::string storedName;
    // The extra field's sub-fields run past its end: other readers give up
    // on such an entry, so it is damaged here too.
    bool damagedExtra = false;
    // Where the central directory starts: every entry's data lies before it.
    std::uint64_t dataLimit = UINT64_MAX;

    bool encrypted() const { return (flags & kFlagEncrypted) != 0; }
    bool isDirectory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
    // What follows the fixed part of the record.
    std::uint64_t variableLength() const { return std::uint64_t{nameLength} + extraLength + commentLength; }
};

// Fills the fields of the record's fixed part; false, and nothing filled,
// when the bytes are short or the signature is wrong.
bool ReadDirectoryRecord(std::span<const std::byte> bytes, ZipEntry& record);

struct EndRecordLocation {
    std::uint64_t position = 0;       // in the file
    std::uint64_t logicalLength = 0;  // up to the end of the comment
    EndRecord record;
    std::array<std::byte, kEndRecordSize> bytes{};
};

// The last end-record signature at or after start, no further back than
// the longest comment allows. Whether its comment fits (logicalLength past
// the file's size) is the caller's question: passing over a record that
// does not fit would let an earlier signature inside the data, an archive
// hidden in the archive, stand in for the real one.
std::optional<EndRecordLocation> FindEndRecord(ByteSource& file, std::uint64_t start = 0);

// Data follows the end record's logical end and is not the padding that a
// copy to a medium of 512-byte blocks leaves (fewer than 512 zero bytes that
// fill the file up to a multiple of 512).
bool HasDataAfterEnd(ByteSource& file, const EndRecordLocation& end);

}  // namespace orbx::zip
