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
#include "zip/byte_sink.h"
#include "zip/zip_records.h"

namespace orbx::zip {

struct ZipArchive {
    std::vector<ZipEntry> entries;
    std::uint64_t centralDirectory = 0;  // where it starts in the file
    // Data put in front of an archive whose offsets were not moved: every
    // stored offset is this much short.
    std::uint64_t unmovedFront = 0;
    EndRecordLocation end;
};

struct ArchiveResult {
    std::optional<ZipArchive> archive;
    std::string error;
    // The archive is valid but of a kind the stub does not extract (Zip64,
    // split over several files) rather than damaged.
    bool unsupported = false;
};

// Finds the end record in file[start, end) and walks the central directory:
// the one reading of an archive's directory that the stub, the converter
// and verify share.
// Offsets are taken as counted from the start of the file; an archive that
// was simply appended (offsets counted from its own start) is recognised
// and read too.
ArchiveResult ReadZipArchive(ByteSource& file, std::uint64_t start);
ArchiveResult ReadZipArchive(std::span<const std::byte> file, std::uint64_t start);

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

// A decoder of whole deflate streams, faster than the stub's own but with
// every stream and its output in memory; one per thread.
class WholeInflater {
public:
    virtual ~WholeInflater() = default;
    // The largest stream, and the largest output, it takes whole.
    virtual std::uint64_t largest() const = 0;
    // Where the stream is gathered before crcOf; kept between entries.
    virtual std::vector<std::byte>& streamBuffer() = 0;
    // The CRC-32 of the size bytes the stream decodes to, when it decodes to
    // exactly that many; nothing otherwise.
    virtual std::optional<std::uint32_t> crcOf(std::span<const std::byte> stream, std::uint64_t size) = 0;
};

// What ExtractEntry would say of the entry, with its bytes thrown away: a
// deflated entry the whole decoder confirms (the size and CRC-32 the archive
// gives) is not decoded again; any other goes through the stub's decoder.
ExtractResult CheckEntry(ByteSource& file, const ZipEntry& entry, WholeInflater& whole);

}  // namespace orbx::zip
