#pragma once
// Reads a zip archive that sits at the end of a larger file (the stub and its
// header in front of it) piece by piece from a ByteSource: end record,
// central directory, local headers, stored or deflated data with its CRC-32.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/zip_records.h"

namespace orbx::sfx {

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
    std::uint64_t localOffset = 0;  // from the start of the whole file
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
};

struct ZipArchive {
    std::vector<ZipEntry> entries;
    std::uint64_t centralDirectory = 0;  // where it starts in the file
};

struct ArchiveResult {
    std::optional<ZipArchive> archive;
    std::string error;
    // The archive is valid but of a kind the stub does not extract (Zip64,
    // split over several files) rather than damaged.
    bool unsupported = false;
};

// Finds the end record in file[start, end) and walks the central directory.
// Offsets are taken as counted from the start of the file; an archive that
// was simply appended (offsets counted from its own start) is recognised
// and read too.
ArchiveResult ReadZipArchive(ByteSource& file, std::uint64_t start);
ArchiveResult ReadZipArchive(std::span<const std::byte> file, std::uint64_t start);

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False stops the extraction (a failed write, or the user cancelled).
    virtual bool write(std::span<const std::byte> chunk) = 0;
};

enum class ExtractStatus {
    Ok,
    Unsupported,  // encrypted, Zip64, or a method other than stored/deflated
    Damaged,      // bad local header, truncated or corrupt data, wrong CRC or size
    Stopped,      // the sink said stop
};

struct ExtractResult {
    ExtractStatus status = ExtractStatus::Ok;
    std::string message;
};

// True for valid UTF-8 that holds at least one non-ASCII character.
bool IsNonAsciiUtf8(std::string_view text);

// Decompresses one entry into sink, checking its size and CRC-32. The sink
// has seen every byte when this returns Ok; on any other result the caller
// must discard what it wrote.
ExtractResult ExtractEntry(ByteSource& file, const ZipEntry& entry, ByteSink& sink);
ExtractResult ExtractEntry(std::span<const std::byte> file, const ZipEntry& entry, ByteSink& sink);

}  // namespace orbx::sfx
