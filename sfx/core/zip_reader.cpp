#include "sfx/core/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "common/byte_reader.h"

namespace orbx::sfx {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kDirectorySignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint64_t kEndRecordSize = 22;
constexpr std::uint64_t kDirectoryRecordSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kMaxCommentLength = 0xFFFF;
constexpr std::size_t kChunk = 64 * 1024;

struct EndRecord {
    std::uint64_t position = 0;
    std::uint16_t disk = 0;
    std::uint16_t directory_disk = 0;
    std::uint16_t entries_here = 0;
    std::uint16_t entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
};

ArchiveResult Fail(std::string why) {
    ArchiveResult r;
    r.error = std::move(why);
    return r;
}

// The last end-record signature in [start, end - 22] whose comment fits in
// the file; a hit whose comment would run past the end is taken for stray
// bytes (inside a comment, say) and passed over.
std::optional<std::uint64_t> FindEndRecord(std::span<const std::byte> file, std::uint64_t start) {
    if (file.size() < start + kEndRecordSize) return std::nullopt;
    const std::uint64_t last = file.size() - kEndRecordSize;
    const std::uint64_t first = std::max(start, last > kMaxCommentLength ? last - kMaxCommentLength : 0);
    for (std::uint64_t at = last + 1; at-- > first;) {
        const std::byte* p = &file[static_cast<std::size_t>(at)];
        if (GetU32(p) == kEndSignature && at + kEndRecordSize + GetU16(p + 20) <= file.size()) return at;
    }
    return std::nullopt;
}

EndRecord ReadEndRecord(std::span<const std::byte> file, std::uint64_t position) {
    ByteReader in(file);
    in.seek(position + 4);
    EndRecord end;
    end.position = position;
    end.disk = in.u16();
    end.directory_disk = in.u16();
    end.entries_here = in.u16();
    end.entries = in.u16();
    end.directory_size = in.u32();
    end.directory_offset = in.u32();
    return end;
}

bool HasSignatureAt(std::span<const std::byte> file, std::uint64_t at, std::uint32_t signature) {
    ByteReader in(file);
    in.seek(at);
    return in.u32() == signature && in.ok();
}

// Info-ZIP's Unicode path field (0x7075): version 1, the CRC-32 of the
// stored name, then the name in UTF-8. A CRC that does not match means the
// name was changed by a tool that did not know the field; it is ignored.
void ReadUnicodePath(std::span<const std::byte> extra, ZipEntry& e) {
    ByteReader in(extra);
    while (in.remaining() >= 4) {
        const std::uint16_t id = in.u16();
        const std::uint16_t size = in.u16();
        ByteReader field(in.bytes(size));
        if (!in.ok()) return;
        if (id != 0x7075 || field.u8() != 1) continue;
        const std::uint32_t name_crc = field.u32();
        const std::string_view name = field.text(field.remaining());
        if (field.ok() && !name.empty() && name_crc == crc32(0, reinterpret_cast<const Bytef*>(e.name.data()),
                                                              static_cast<uInt>(e.name.size()))) {
            e.name = std::string(name);
            e.utf8 = true;
        }
        return;
    }
}

}  // namespace

bool IsNonAsciiUtf8(std::string_view text) {
    bool non_ascii = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size() || (length == 2 && c < 0xC2)) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        non_ascii |= length > 1;
        i += length;
    }
    return non_ascii;
}

ArchiveResult ReadZipArchive(std::span<const std::byte> file, std::uint64_t start) {
    std::optional<std::uint64_t> end_at = FindEndRecord(file, start);
    if (!end_at) return Fail("the archive has no end record (the program is damaged or cut short)");
    const EndRecord end = ReadEndRecord(file, *end_at);

    if (end.position >= 20 && HasSignatureAt(file, end.position - 20, kZip64LocatorSignature))
        return Fail("the archive uses Zip64, which is not supported");
    if (end.disk != 0 || end.directory_disk != 0 || end.entries_here != end.entries)
        return Fail("the archive is split over several disks, which is not supported");
    if (end.directory_size > end.position)
        return Fail("the archive's central directory is larger than the archive");

    // Where the directory really is: right before the end record. Any
    // difference from the stored offset is data put in front of an archive
    // whose offsets were not moved; it applies to every local offset too.
    const std::uint64_t directory = end.position - end.directory_size;
    if (directory < start || directory < end.directory_offset)
        return Fail("the archive's central directory offset is wrong");
    const std::uint64_t shift = directory - end.directory_offset;

    if (end.entries * kDirectoryRecordSize > end.directory_size)
        return Fail("the archive's central directory is too short for its entry count");

    ZipArchive archive;
    archive.central_directory = directory;
    archive.entries.reserve(end.entries);
    ByteReader in(file.first(static_cast<std::size_t>(end.position)));
    in.seek(directory);
    for (std::uint32_t i = 0; i < end.entries; ++i) {
        const std::uint64_t record = in.offset();
        if (in.u32() != kDirectorySignature || !in.ok())
            return Fail("central directory record " + std::to_string(i + 1) + " has a bad signature");
        ZipEntry e;
        in.skip(4);  // versions made by / needed
        e.flags = in.u16();
        e.method = in.u16();
        e.dos_time = in.u16();
        e.dos_date = in.u16();
        e.crc32 = in.u32();
        const std::uint32_t compressed = in.u32();
        const std::uint32_t size = in.u32();
        const std::uint16_t name_length = in.u16();
        const std::uint16_t extra_length = in.u16();
        const std::uint16_t comment_length = in.u16();
        in.skip(8);  // disk, internal and external attributes
        const std::uint32_t local = in.u32();
        e.name = std::string(in.text(name_length));
        e.utf8 = (e.flags & 0x0800) != 0;
        ReadUnicodePath(in.bytes(extra_length), e);
        if (!e.utf8) e.utf8 = IsNonAsciiUtf8(e.name);
        in.skip(comment_length);
        if (!in.ok())
            return Fail("central directory record " + std::to_string(i + 1) + " at offset " + std::to_string(record) +
                        " is truncated");
        e.needs_zip64 = compressed == 0xFFFFFFFF || size == 0xFFFFFFFF || local == 0xFFFFFFFF;
        e.compressed_size = compressed;
        e.size = size;
        e.local_offset = std::uint64_t{local} + shift;
        archive.entries.push_back(std::move(e));
    }

    ArchiveResult r;
    r.archive = std::move(archive);
    return r;
}

namespace {

ExtractResult Result(ExtractStatus status, std::string message) { return {status, std::move(message)}; }

class CrcSink {
public:
    explicit CrcSink(ByteSink& out) : out_(out) {}
    bool Write(std::span<const std::byte> chunk) {
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
        written_ += chunk.size();
        return out_.Write(chunk);
    }
    std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }
    std::uint64_t written() const { return written_; }

private:
    ByteSink& out_;
    uLong crc_ = crc32(0, nullptr, 0);
    std::uint64_t written_ = 0;
};

ExtractResult CopyStored(std::span<const std::byte> data, std::uint64_t size, CrcSink& sink) {
    if (data.size() != size) return Result(ExtractStatus::Damaged, "stored sizes disagree");
    while (!data.empty()) {
        const std::size_t n = std::min(data.size(), kChunk);
        if (!sink.Write(data.first(n))) return Result(ExtractStatus::Stopped, {});
        data = data.subspan(n);
    }
    return {};
}

ExtractResult Inflate(std::span<const std::byte> data, std::uint64_t size, CrcSink& sink) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Result(ExtractStatus::Damaged, "cannot start decompressing");
    std::vector<std::byte> buffer(kChunk);
    ExtractResult result;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0 && !data.empty()) {
            const std::size_t n = std::min<std::size_t>(data.size(), UINT_MAX / 2);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
            z.avail_in = static_cast<uInt>(n);
            data = data.subspan(n);
        }
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = buffer.size() - z.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // Z_BUF_ERROR with no input left means the data ended early.
            result = Result(ExtractStatus::Damaged, rc == Z_BUF_ERROR ? "compressed data is truncated"
                                                                     : "compressed data is corrupt");
            break;
        }
        if (sink.written() + produced > size) {
            result = Result(ExtractStatus::Damaged, "data is longer than the archive says");
            break;
        }
        if (produced != 0 && !sink.Write(std::span(buffer).first(produced))) {
            result = Result(ExtractStatus::Stopped, {});
            break;
        }
    }
    inflateEnd(&z);
    return result;
}

}  // namespace

ExtractResult ExtractEntry(std::span<const std::byte> file, const ZipEntry& entry, ByteSink& out) {
    if (entry.encrypted()) return Result(ExtractStatus::Unsupported, "the entry is encrypted");
    if (entry.needs_zip64) return Result(ExtractStatus::Unsupported, "the entry needs Zip64");
    if (entry.method != 0 && entry.method != 8)
        return Result(ExtractStatus::Unsupported, "compression method " + std::to_string(entry.method) +
                                                       " is not supported");

    ByteReader in(file);
    in.seek(entry.local_offset);
    if (in.u32() != kLocalSignature || !in.ok()) return Result(ExtractStatus::Damaged, "bad local header signature");
    in.skip(kLocalHeaderSize - 4 - 4);
    const std::uint16_t name_length = in.u16();
    const std::uint16_t extra_length = in.u16();
    in.skip(std::uint64_t{name_length} + extra_length);
    // Sizes come from the central directory: with a data descriptor the
    // local header holds zeros.
    std::span<const std::byte> data = in.bytes(entry.compressed_size);
    if (!in.ok()) return Result(ExtractStatus::Damaged, "data is truncated");

    CrcSink sink(out);
    ExtractResult result = entry.method == 0 ? CopyStored(data, entry.size, sink) : Inflate(data, entry.size, sink);
    if (result.status != ExtractStatus::Ok) return result;
    if (sink.written() != entry.size) return Result(ExtractStatus::Damaged, "data is shorter than the archive says");
    if (sink.crc() != entry.crc32) return Result(ExtractStatus::Damaged, "CRC-32 mismatch (the data is damaged)");
    return {};
}

}  // namespace orbx::sfx
