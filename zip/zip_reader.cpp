#include "zip/zip_reader.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "zip/zip_records.h"
#include "zip/inflate.h"

namespace orbx::zip {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

ArchiveResult Fail(std::string why) {
    ArchiveResult r;
    r.error = std::move(why);
    return r;
}

ArchiveResult Unsupported(std::string why) {
    ArchiveResult r = Fail(std::move(why));
    r.unsupported = true;
    return r;
}

bool HasSignatureAt(ByteSource& file, std::uint64_t at, std::uint32_t signature) {
    SourceCursor in(file);
    in.seek(at);
    return in.u32() == signature && in.ok();
}

// Info-ZIP's Unicode path field (0x7075): version 1, the CRC-32 of the
// stored name, then the name in UTF-8. A CRC that does not match means the
// name was changed by a tool that did not know the field; it is ignored.
void ReadUnicodePath(std::span<const std::byte> extra, ZipEntry& e) {
    ByteReader in(extra);
    bool named = false;
    // Fewer than four bytes left over are padding, as other readers take them.
    while (in.remaining() >= 4) {
        const std::uint16_t id = in.u16();
        const std::uint16_t size = in.u16();
        ByteReader field(in.bytes(size));
        if (!in.ok()) {
            e.damagedExtra = true;
            return;
        }
        if (named || id != kUnicodePathField || field.u8() != 1) continue;
        named = true;
        const std::uint32_t nameCrc = field.u32();
        const std::string_view name = field.text(field.remaining());
        const std::span<const std::byte> stored(reinterpret_cast<const std::byte*>(e.name.data()), e.name.size());
        if (field.ok() && !name.empty() && nameCrc == Crc32(0, stored)) {
            e.storedName = std::move(e.name);
            e.name = std::string(name);
            e.utf8 = true;
        }
    }
}

}  // namespace

bool IsNonAsciiUtf8(std::string_view text) {
    bool nonAscii = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size() || (length == 2 && c < 0xC2)) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        nonAscii |= length > 1;
        i += length;
    }
    return nonAscii;
}

ArchiveResult ReadZipArchive(ByteSource& file, std::uint64_t start) {
    const std::optional<EndRecordLocation> found = FindEndRecord(file, start);
    if (!found) return Fail("the archive has no end record (the program is damaged or cut short)");
    const EndRecordLocation& located = *found;
    const EndRecord& end = located.record;
    if (located.logicalLength > file.size()) return Fail("the archive's end record runs past the end of the file");

    if (located.position >= kZip64LocatorSize &&
        HasSignatureAt(file, located.position - kZip64LocatorSize, kZip64LocatorSignature))
        return Unsupported("the archive uses Zip64, which is not supported");
    if (end.disk != 0 || end.directoryDisk != 0 || end.entriesHere != end.entryCount)
        return Unsupported("the archive is split over several files, which is not supported");
    // Without the locator these values still mean "see the Zip64 record".
    if (end.entryCount == kZip64Count || end.directorySize == kZip64Value || end.directoryOffset == kZip64Value)
        return Unsupported("the archive uses Zip64, which is not supported");
    if (end.directorySize > located.position)
        return Fail("the archive's central directory is larger than the archive");

    // Where the directory really is: right before the end record. Any
    // difference from the stored offset is data put in front of an archive
    // whose offsets were not moved; it applies to every local offset too.
    const std::uint64_t directory = located.position - end.directorySize;
    if (directory < start || directory < end.directoryOffset)
        return Fail("the archive's central directory offset is wrong");
    const std::uint64_t shift = directory - end.directoryOffset;

    if (end.entryCount * kDirectoryRecordSize > end.directorySize)
        return Fail("the archive's central directory is too short for its entry count");

    ZipArchive archive;
    archive.centralDirectory = directory;
    archive.unmovedFront = shift;
    archive.end = located;
    archive.entries.reserve(end.entryCount);
    SourceCursor in(file, located.position);
    in.seek(directory);
    for (std::uint32_t i = 0; i < end.entryCount; ++i) {
        const std::uint64_t record = in.offset();
        if (in.u32() != kDirectoryRecordSignature || !in.ok())
            return Fail("central directory record " + std::to_string(i + 1) + " has a bad signature");
        in.seek(record);
        ZipEntry e;
        const bool fields = ReadDirectoryRecord(in.bytes(kDirectoryRecordSize), e);
        e.name = std::string(in.text(e.nameLength));
        e.utf8 = (e.flags & kFlagUtf8Name) != 0;
        ReadUnicodePath(in.bytes(e.extraLength), e);
        if (!e.utf8) e.utf8 = IsNonAsciiUtf8(e.name);
        in.skip(e.commentLength);
        if (!fields || !in.ok())
            return Fail("central directory record " + std::to_string(i + 1) + " at offset " + std::to_string(record) +
                        " is truncated");
        e.localOffset += shift;
        e.dataLimit = directory;
        archive.entries.push_back(std::move(e));
    }
    // A directory holding more records than the end record counts would
    // have the stub extract part of the archive and call it done.
    if (in.offset() != located.position)
        return Fail("the archive's central directory holds more than its " + std::to_string(end.entryCount) +
                    " entries");

    ArchiveResult r;
    r.archive = std::move(archive);
    return r;
}

ArchiveResult ReadZipArchive(std::span<const std::byte> file, std::uint64_t start) {
    SpanSource source(file);
    return ReadZipArchive(source, start);
}

namespace {

ExtractResult Result(ExtractStatus status, std::string message) { return {status, std::move(message)}; }

class CrcSink final : public ByteSink {
public:
    explicit CrcSink(ByteSink& out) : out_(out) {}
    bool write(std::span<const std::byte> chunk) override {
        crc_ = Crc32(crc_, chunk);
        written_ += chunk.size();
        return out_.write(chunk);
    }
    std::uint32_t crc() const { return crc_; }
    std::uint64_t written() const { return written_; }

private:
    ByteSink& out_;
    std::uint32_t crc_ = 0;
    std::uint64_t written_ = 0;
};

// Hands the compressed bytes over in pieces no larger than a window.
class DataReader final : public InflateInput {
public:
    DataReader(ByteSource& file, std::uint64_t offset, std::uint64_t size) : file_(file), offset_(offset), left_(size) {}
    bool done() const { return left_ == 0; }
    std::uint64_t left() const { return left_; }
    // The next piece; empty at the end, or when the file could not give it.
    std::span<const std::byte> next() override {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kChunk));
        const std::span<const std::byte> piece = file_.View(offset_, n);
        if (piece.size() != n) return {};
        offset_ += n;
        left_ -= n;
        return piece;
    }

private:
    ByteSource& file_;
    std::uint64_t offset_;
    std::uint64_t left_;
};

ExtractResult CopyStored(DataReader& data, std::uint64_t size, CrcSink& sink) {
    if (data.left() != size) return Result(ExtractStatus::Damaged, "stored sizes disagree");
    while (!data.done()) {
        const std::span<const std::byte> piece = data.next();
        if (piece.empty()) return Result(ExtractStatus::Damaged, "data is truncated");
        if (!sink.write(piece)) return Result(ExtractStatus::Stopped, {});
    }
    return {};
}

ExtractResult Inflate(DataReader& data, std::uint64_t size, CrcSink& sink) {
    // Some writers store an empty file as deflated without even the two
    // bytes of an empty deflate stream; the CRC check still applies.
    if (data.done() && size == 0) return {};
    switch (orbx::zip::Inflate(data, size, sink)) {
        case InflateStatus::Done: return {};
        case InflateStatus::Truncated: return Result(ExtractStatus::Damaged, "compressed data is truncated");
        case InflateStatus::Corrupt: return Result(ExtractStatus::Damaged, "compressed data is corrupt");
        case InflateStatus::TooLong: return Result(ExtractStatus::Damaged, "data is longer than the archive says");
        case InflateStatus::Stopped: break;
    }
    return Result(ExtractStatus::Stopped, {});
}

}  // namespace

namespace {

// Where the entry's data begins, once its header has passed every check the
// stub makes before it writes a byte; otherwise why it fails.
struct LocatedData {
    std::uint64_t offset = 0;
    std::optional<ExtractResult> refusal;
};

LocatedData LocateData(ByteSource& file, const ZipEntry& entry) {
    const auto refuse = [](ExtractStatus status, std::string why) {
        return LocatedData{0, Result(status, std::move(why))};
    };
    if (entry.damagedExtra) return refuse(ExtractStatus::Damaged, "its extra field is damaged");
    if (entry.encrypted()) return refuse(ExtractStatus::Unsupported, "the entry is encrypted");
    if (entry.needsZip64) return refuse(ExtractStatus::Unsupported, "the entry needs Zip64");
    if (entry.method != kMethodStored && entry.method != kMethodDeflated)
        return refuse(ExtractStatus::Unsupported,
                      "compression method " + std::to_string(entry.method) + " is not supported");

    SourceCursor in(file);
    in.seek(entry.localOffset);
    if (in.u32() != kLocalHeaderSignature || !in.ok()) return refuse(ExtractStatus::Damaged, "bad local header signature");
    in.seek(entry.localOffset + local_field::kNameLength);
    const std::uint16_t nameLength = in.u16();
    const std::uint16_t extraLength = in.u16();
    // Readers that go by the local header would write another file.
    const std::string_view stored = entry.storedName.empty() ? entry.name : entry.storedName;
    if (in.text(nameLength) != stored && in.ok())
        return refuse(ExtractStatus::Damaged, "its local header names another file");
    in.skip(extraLength);
    // Sizes come from the central directory: with a data descriptor the
    // local header holds zeros.
    if (!in.ok() || in.remaining() < entry.compressedSize) return refuse(ExtractStatus::Damaged, "data is truncated");
    // Data past the directory's start is no part of the archive as every
    // writer lays it out, and a conversion does not carry it over.
    if (in.offset() + entry.compressedSize > entry.dataLimit)
        return refuse(ExtractStatus::Damaged, "its data does not lie before the central directory");
    return {in.offset(), std::nullopt};
}

ExtractResult ExtractLocated(ByteSource& file, const ZipEntry& entry, std::uint64_t offset, ByteSink& out) {
    DataReader data(file, offset, entry.compressedSize);
    CrcSink sink(out);
    ExtractResult result = entry.method == kMethodStored ? CopyStored(data, entry.size, sink) : Inflate(data, entry.size, sink);
    if (result.status != ExtractStatus::Ok) return result;
    if (sink.written() != entry.size) return Result(ExtractStatus::Damaged, "data is shorter than the archive says");
    if (sink.crc() != entry.crc32) return Result(ExtractStatus::Damaged, "CRC-32 mismatch (the data is damaged)");
    return {};
}

class Discard final : public ByteSink {
public:
    bool write(std::span<const std::byte>) override { return true; }
};

}  // namespace

ExtractResult ExtractEntry(ByteSource& file, const ZipEntry& entry, ByteSink& out) {
    const LocatedData located = LocateData(file, entry);
    if (located.refusal) return *located.refusal;
    return ExtractLocated(file, entry, located.offset, out);
}

ExtractResult CheckEntry(ByteSource& file, const ZipEntry& entry, WholeInflater& whole) {
    const LocatedData located = LocateData(file, entry);
    if (located.refusal) return *located.refusal;
    if (entry.method == kMethodDeflated && entry.size > 0 && entry.size <= whole.largest() &&
        entry.compressedSize <= whole.largest()) {
        std::vector<std::byte>& stream = whole.streamBuffer();
        stream.clear();
        DataReader data(file, located.offset, entry.compressedSize);
        while (!data.done()) {
            const std::span<const std::byte> piece = data.next();
            if (piece.empty()) break;
            stream.insert(stream.end(), piece.begin(), piece.end());
        }
        if (data.done()) {
            const std::optional<std::uint32_t> crc = whole.crcOf(stream, entry.size);
            if (crc && *crc == entry.crc32) return {};
        }
    }
    // Anything the whole decoder does not confirm gets the stub's own
    // decoder's verdict, so no entry the stub would write is ever refused.
    Discard discard;
    return ExtractLocated(file, entry, located.offset, discard);
}

ExtractResult ExtractEntry(std::span<const std::byte> file, const ZipEntry& entry, ByteSink& out) {
    SpanSource source(file);
    return ExtractEntry(source, entry, out);
}

}  // namespace orbx::zip
