// ConvertToSfx: stub, optional icon, header, then the archive with every
// stored offset moved by what now stands in front of it. The archive is
// streamed through one 8,192-byte buffer and its directory rewritten record
// by record; the new program is written beside its final name and renamed
// into place only when complete.

#include <cstdio>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "common/byte_reader.h"
#include "common/files.h"
#include "common/text.h"
#include "packaging/zip_component.h"
#include "packaging/zip_errors.h"
#include "packaging/zip_records.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 8192;
constexpr std::size_t kMaxSfxText = 255;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Copies up to `count` bytes (all when nothing is given) in chunks. A short
// read ends the copy quietly; a short write fails it.
class ChunkCopier {
public:
    ChunkCopier(std::FILE* out, const std::function<void()>& pump) : out_(out), pump_(pump) {}

    bool copy(std::FILE* in, std::optional<std::uint64_t> count, std::uint64_t* copied = nullptr) {
        std::uint64_t left = count.value_or(UINT64_MAX);
        while (left > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
            const std::size_t got = std::fread(buffer_, 1, want, in);
            if (got == 0) break;
            if (std::fwrite(buffer_, 1, got, out_) != got) return false;
            if (copied) *copied += got;
            left -= got;
            if (pump_) pump_();
            if (got < want) break;
        }
        return true;
    }

    bool write(const void* data, std::size_t size) { return std::fwrite(data, 1, size, out_) == size; }

private:
    std::FILE* out_;
    const std::function<void()>& pump_;
    unsigned char buffer_[kChunk];
};

std::optional<std::uint64_t> FileLength(std::FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0) return std::nullopt;
    const off_t end = ftello(f);
    if (end < 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

// The path as it is on disk when only its letter case differs.
fs::path FindIgnoringCase(const fs::path& path) {
    if (path.empty()) return path;
    const fs::path base = path.is_absolute() ? path.root_path() : fs::current_path();
    return ResolveUnder(base, path.relative_path().string(), false);
}

// The last extension of the file name, dot included ("" when none).
std::string LastExtension(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

// The state of one conversion; the component's settings are read through it.
class SfxWriter {
public:
    SfxWriter(ZipComponent& zip, bool emptyForm) : zip_(zip), emptyForm_(emptyForm) {}
    int run();

private:
    std::optional<fs::path> findStub();
    int putIcon(std::FILE* out, std::uint64_t stubLength);
    int appendArchive(ChunkCopier& copier, std::uint64_t shift, std::uint64_t& logicalLength);

    ZipComponent& zip_;
    bool emptyForm_;
};

std::optional<fs::path> SfxWriter::findStub() {
    std::vector<fs::path> candidates = {fs::path(zip_.sfx.path), fs::path("ZIPSFX.BIN")};
    // The program's own folder and its installed data folder stand in for
    // the system folders; there is no engine library folder to try.
    if (!zip_.programFolder_.empty()) candidates.push_back(zip_.programFolder_ / "ZIPSFX.BIN");
    if (!zip_.dataFolder_.empty()) candidates.push_back(zip_.dataFolder_ / "ZIPSFX.BIN");
    for (const auto& candidate : candidates) {
        zip_.sfx.path = candidate.string();
        const fs::path found = FindIgnoringCase(candidate);
        if (IsRegularFile(found)) {
            zip_.sfx.path = found.string();
            return found;
        }
    }
    return std::nullopt;
}

int SfxWriter::putIcon(std::FILE* out, std::uint64_t stubLength) {
    using namespace sfx_result;
    int result = kOk;
    try {
        std::vector<std::byte> stub(static_cast<std::size_t>(stubLength));
        if (std::fflush(out) != 0 || fseeko(out, 0, SEEK_SET) != 0 ||
            std::fread(stub.data(), 1, stub.size(), out) != stub.size()) {
            result = kIconStepFailed;
        } else if (const auto image = FindStubIconImage(stub); !image) {
            result = kStubNotProgram;
        } else if (zip_.sfx.icon->size() != kIconFileSize) {
            result = kIconWrongSize;
        } else if (*image + kIconImageSize > stubLength) {
            result = kIconStepFailed;  // the image would lie outside the stub
        } else if (fseeko(out, static_cast<off_t>(*image), SEEK_SET) != 0 ||
                   std::fwrite(zip_.sfx.icon->data() + kIconImageOffset, 1, kIconImageSize, out) != kIconImageSize) {
            result = kIconStepFailed;
        }
    } catch (const std::exception&) {
        result = kIconStepFailed;
    }
    if (fseeko(out, 0, SEEK_END) != 0 && result == kOk) result = kIconStepFailed;
    return result;
}

int SfxWriter::appendArchive(ChunkCopier& copier, std::uint64_t shift, std::uint64_t& logicalLength) {
    using namespace sfx_result;
    File in(std::fopen(zip_.zipFileName_.c_str(), "rb"));
    if (!in) return kCannotRead;
    const auto length = FileLength(in.get());
    if (!length) return kCannotRead;

    // The end record: the last 22 bytes, or searched for within the last
    // 65,557 bytes.
    std::vector<std::byte> tail(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kEndRecordSearchSpan)));
    if (fseeko(in.get(), static_cast<off_t>(*length - tail.size()), SEEK_SET) != 0 ||
        std::fread(tail.data(), 1, tail.size(), in.get()) != tail.size())
        return kCannotRead;
    const auto end = FindEndRecord(tail, *length);
    if (!end) return kCannotRead;
    if (end->dataAfterEnd) zip_.fail(zip_failure::kDataAfterEnd);
    logicalLength = end->logicalLength;

    // Local headers and file data, unchanged.
    const std::uint64_t directoryOffset = end->record.directoryOffset;
    if (fseeko(in.get(), 0, SEEK_SET) != 0) return kCannotRead;
    if (!copier.copy(in.get(), directoryOffset)) return kShortWrite;

    // Every directory record with its local-header offset moved.
    if (fseeko(in.get(), static_cast<off_t>(directoryOffset), SEEK_SET) != 0) return kShortWrite;
    for (unsigned i = 0; i < end->record.entryCount; ++i) {
        std::byte record[kDirectoryRecordSize];
        if (std::fread(record, 1, sizeof record, in.get()) != sizeof record) return kShortWrite;
        const auto entry = ReadDirectoryRecord(record);
        if (!entry) return kShortWrite;
        const std::uint64_t moved = std::uint64_t{entry->localHeaderOffset} + shift;
        if (moved > UINT32_MAX) return kShortWrite;  // would need zip64 records
        PutU32(record + 42, static_cast<std::uint32_t>(moved));
        if (!copier.write(record, sizeof record)) return kShortWrite;
        const std::uint64_t rest = std::uint64_t{entry->nameLength} + entry->extraLength + entry->commentLength;
        if (!copier.copy(in.get(), rest)) return kShortWrite;
    }

    // The archive's own end record, moved, then its comment.
    if (fseeko(in.get(), kEndRecordSize, SEEK_CUR) != 0) return kShortWrite;
    auto record = end->bytes;
    const std::uint64_t movedDirectory = directoryOffset + shift;
    if (movedDirectory > UINT32_MAX) return kShortWrite;
    PutU32(record.data() + 16, static_cast<std::uint32_t>(movedDirectory));
    if (!copier.write(record.data(), record.size())) return kShortWrite;
    if (!copier.copy(in.get(), end->record.commentLength)) return kShortWrite;
    return kOk;
}

int SfxWriter::run() {
    using namespace sfx_result;
    using namespace zip_failure;
    const SfxParameters& p = zip_.sfx;
    const fs::path archive = zip_.zipFileName_;

    if (!emptyForm_ && !IsRegularFile(archive)) {
        zip_.fail(kArchiveMissing);
        return kFailure;
    }
    const std::size_t headerLength = SfxHeaderLength(p.caption, p.defaultDir, p.commandLine, p.message);
    for (const std::string* text : {&p.caption, &p.defaultDir, &p.commandLine, &p.message}) {
        if (text->size() > kMaxSfxText) {
            zip_.fail(kSfxTextTooLong, "\r\nSFXCaption + SFXDefaultDir + SFXCommandLine + SFXMessage = " +
                                           std::to_string(headerLength + 1));
            return kFailure;
        }
    }
    const auto stub = findStub();
    if (!stub) {
        zip_.fail(kStubNotFound);
        return kFailure;
    }
    std::vector<std::byte> header;
    try {
        header = BuildSfxHeader(p.caption, p.defaultDir, p.commandLine, p.message, SfxFlags(p.options, p.overwriteMode));
    } catch (const std::bad_alloc&) {
        zip_.fail(kNoHeaderMemory);
        return kFailure;
    }

    if (zip_.busyBegin_) zip_.busyBegin_();
    struct RestoreCursor {
        const std::function<void()>& end;
        ~RestoreCursor() {
            if (end) end();
        }
    } restore{zip_.busyEnd_};

    fs::path output = archive;
    if (!emptyForm_) {
        if (!EqualsIgnoreCase(LastExtension(archive), ".zip")) {
            zip_.fail(kNotZipExtension);
            return kFailure;
        }
        output.replace_extension(".exe");
        if (IsRegularFile(output)) zip_.deleteWithUndo(output);
    }

    fs::path temp = output;
    temp += ".orbx-tmp";
    File out(std::fopen(temp.c_str(), "w+b"));
    if (!out) return kCannotCreateOutput;

    int result = kOk;
    std::uint64_t stubLength = 0;
    std::uint64_t logicalLength = 0;
    {
        ChunkCopier copier(out.get(), zip_.pump_);
        File stubFile(std::fopen(stub->c_str(), "rb"));
        if (!stubFile) result = kCannotRead;
        if (result == kOk && !copier.copy(stubFile.get(), std::nullopt, &stubLength)) result = kShortWrite;
        stubFile.reset();
        if (result == kOk && p.icon) result = putIcon(out.get(), stubLength);
        if (result == kOk && !copier.write(header.data(), header.size())) result = kShortWrite;
        const std::uint64_t shift = stubLength + header.size();
        if (result == kOk && emptyForm_) {
            // An archive with no entries whose directory starts right here.
            std::byte end[kEndRecordSize] = {};
            PutU32(end, kEndRecordSignature);
            PutU32(end + 16, static_cast<std::uint32_t>(shift));
            if (!copier.write(end, sizeof end)) result = kShortWrite;
        } else if (result == kOk) {
            result = appendArchive(copier, shift, logicalLength);
        }
    }

    const bool flushed = std::fflush(out.get()) == 0;
    const auto outputLength = FileLength(out.get());
    const bool closed = std::fclose(out.release()) == 0;
    if (result == kOk && (!flushed || !closed || !outputLength)) result = kShortWrite;
    if (result == kOk && !emptyForm_ && *outputLength != stubLength + header.size() + logicalLength)
        result = kFailure;

    std::error_code ec;
    if (result == kOk) {
        fs::rename(temp, output, ec);
        if (ec) result = kCannotCreateOutput;
    }
    if (result != kOk) {
        fs::remove(temp, ec);
        return result;
    }
    if (!emptyForm_) {
        zip_.deleteWithUndo(archive);
        zip_.setZipFileName(output);
    }
    return kOk;
}

int ZipComponent::convertToSfx() { return SfxWriter(*this, false).run(); }

int ZipComponent::writeEmptySfx() { return SfxWriter(*this, true).run(); }

}  // namespace orbx
