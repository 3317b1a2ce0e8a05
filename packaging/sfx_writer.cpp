// ConvertToSfx: stub, optional icon, header, then the archive with every
// stored offset moved by what now stands in front of it. Stub and archive
// are copied by the kernel a megabyte at a time (through one 8,192-byte
// buffer where it cannot copy between the two files) and the directory is
// rewritten record by record; the new program is written beside its final
// name and renamed into place only when complete. The stub's check of the
// archive runs beside the copying, and nothing is deleted or put in place
// before it has passed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <future>
#include <new>
#include <span>
#include <system_error>
#include <vector>

#include "common/byte_reader.h"
#include "common/file.h"
#include "common/named_files.h"
#include "platform/system_places.h"
#include "common/text.h"
#include "packaging/sfx_settings.h"
#include "packaging/stub_check.h"
#include "packaging/zip_component.h"
#include "packaging/zip_jobs.h"
#include "packaging/zip_errors.h"
#include "zip/zip_records.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 8192;
// A copy the kernel makes moves a megabyte per step: at 8,192 bytes a
// step, the system calls alone took longer than `cat` does for the whole
// file. Events are still handled after every step (about a millisecond
// each).
constexpr std::size_t kKernelChunk = 128 * kChunk;

// A file opened for reading, buffered for the small records of the
// directory; large runs go from file to file in the kernel (OutputFile).
class InputFile {
public:
    explicit InputFile(const fs::path& path) : file_(File::OpenForReading(path)) {}

    bool ok() const { return file_.isOpen(); }
    File& file() { return file_; }
    std::optional<std::uint64_t> length() { return file_.size(); }

    // Positions both the buffer and the kernel's offset.
    bool seek(std::uint64_t position) {
        begin_ = end_ = 0;
        return file_.seek(position);
    }

    // Up to count bytes; fewer only at the end of the file or on an error.
    std::size_t read(void* into, std::size_t count) {
        auto* out = static_cast<std::byte*>(into);
        std::size_t done = 0;
        while (done < count) {
            if (begin_ == end_ && !fill()) break;
            const std::size_t n = std::min(count - done, end_ - begin_);
            std::memcpy(out + done, buffer_.data() + begin_, n);
            begin_ += n;
            done += n;
        }
        return done;
    }

    // Bytes read ahead into the buffer and not yet taken.
    std::span<const std::byte> takeBuffered(std::size_t most) {
        const std::size_t n = std::min(most, end_ - begin_);
        std::span<const std::byte> taken(buffer_.data() + begin_, n);
        begin_ += n;
        return taken;
    }

private:
    bool fill() {
        begin_ = 0;
        end_ = file_.read(buffer_).value_or(0);
        return end_ > 0;
    }

    File file_;
    std::vector<std::byte> buffer_ = std::vector<std::byte>(64 * 1024);
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// The program being written. Small writes are gathered; copies are moved
// by the kernel where it can (no trip through our memory, 64 KiB a step),
// else through one 8,192-byte buffer, a chunk at a time; pending events are
// handled after each step. A short read ends a copy quietly; a short write
// fails it.
class OutputFile {
public:
    OutputFile(File& file, const std::function<void()>& pump) : file_(file), pump_(pump) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    File& file() { return file_; }
    // errno of the write that failed, 0 when none did.
    int error() const { return error_ ? error_ : file_.error(); }

    bool write(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::byte*>(data);
        if (pending_.size() + size > 64 * 1024 && !flush()) return false;
        if (size > 64 * 1024) return file_.write({p, size});
        pending_.insert(pending_.end(), p, p + size);
        return true;
    }

    bool flush() {
        const bool written = file_.write(pending_);
        pending_.clear();
        return written;
    }

    bool copy(InputFile& in, std::optional<std::uint64_t> count, std::uint64_t* copied = nullptr) {
        std::uint64_t left = count.value_or(UINT64_MAX);
        // What the input has read ahead goes first.
        while (left > 0) {
            const auto buffered = in.takeBuffered(static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk)));
            if (buffered.empty()) break;
            if (!write(buffered.data(), buffered.size())) return false;
            left -= buffered.size();
            if (copied) *copied += buffered.size();
            if (pump_) pump_();
        }
        if (!flush()) return false;
        while (left > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kernelCopy_ ? kKernelChunk : kChunk));
            ssize_t got = -1;
            if (kernelCopy_) {
                const KernelCopy copy = CopyInKernel(in.file(), file_, want);
                if (copy.unsupported) {
                    kernelCopy_ = false;  // this pair of files needs the buffer
                    continue;
                }
                if (copy.error != 0) {  // a write the system refused
                    error_ = copy.error;
                    return false;
                }
                got = static_cast<ssize_t>(copy.copied);
            }
            if (got < 0) {
                const auto read = in.file().read(std::span(buffer_).first(want));
                got = read ? static_cast<ssize_t>(*read) : -1;
                if (got > 0 && !file_.write(std::span(buffer_).first(static_cast<std::size_t>(got)))) return false;
            }
            if (got <= 0) break;
            left -= static_cast<std::uint64_t>(got);
            if (copied) *copied += static_cast<std::uint64_t>(got);
            if (pump_) pump_();
            if (static_cast<std::size_t>(got) < want && !kernelCopy_) break;
        }
        return true;
    }

    std::optional<std::uint64_t> length() {
        if (!flush()) return std::nullopt;
        return file_.size();
    }

private:
    File& file_;
    const std::function<void()>& pump_;
    std::vector<std::byte> pending_;
    std::byte buffer_[kChunk];
    bool kernelCopy_ = CopiesInKernel();
    int error_ = 0;
};

// The path as it is on disk when only its letter case differs.
fs::path FindIgnoringCase(const fs::path& path) {
    if (path.empty()) return path;
    const fs::path base = path.is_absolute() ? path.root_path() : fs::current_path();
    return ResolveUnder(base, path.relative_path().string(), false);
}

// The last extension of the file name, dot included ("" when none). A name
// that is all extension (".zip") has one here, unlike in the standard
// library's rule, so the test and the rename must both use this.
std::string LastExtension(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

fs::path WithLastExtension(const fs::path& path, const std::string& extension) {
    const std::string name = path.filename().string();
    return path.parent_path() / (name.substr(0, name.size() - LastExtension(path).size()) + extension);
}

// The state of one conversion.
class SfxWriter {
public:
    SfxWriter(const ConversionJob& job, const ZipRun& run, ConversionResult& result)
        : job_(job), settings_(job.settings), run_(run), result_(result), emptyForm_(job.emptyForm) {}
    int run();

private:
    std::optional<fs::path> findStub();
    int putIcon(OutputFile& out, std::uint64_t stubLength);
    int appendArchive(OutputFile& out, std::uint64_t shift, std::uint64_t& logicalLength);

    void fail(int number, const std::string& additional = {}) {
        run_.fail(result_.failure, number, job_.archive, additional);
    }
    // Nothing when the file is gone; else why it is still there.
    std::optional<std::string> remove(const fs::path& file);
    // What went wrong with the new program, and what became of the files.
    void tellWriteFailure(const std::string& what, const fs::path& where, int error);
    // Waits for the check (events handled meanwhile), then moves an older
    // program out of the way: kOk, or why nothing may be put in place.
    // Runs once; later calls give the same answer.
    int settle();

    const ConversionJob& job_;
    const ConversionSettings& settings_;
    const ZipRun& run_;
    ConversionResult& result_;
    bool emptyForm_;
    fs::path output_;
    bool olderTrashed_ = false;
    StubReading read_;  // before check_, which reads it and must end first
    std::future<std::optional<std::string>> check_;
    std::optional<int> settled_;
};

int SfxWriter::settle() {
    using namespace sfx_result;
    if (settled_) return *settled_;
    settled_ = kOk;
    if (!check_.valid()) return kOk;  // the empty form checks no archive
    while (check_.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout)
        if (run_.pump) run_.pump();
    if (const auto refusal = check_.get()) {
        run_.tell(*refusal, job_.archive);
        return *(settled_ = kCannotRead);
    }
    if (IsRegularFile(output_)) {
        // An older program that cannot go stays, and nothing replaces it.
        if (const auto kept = remove(output_)) {
            run_.tell(output_.string() + " cannot go to the trash (" + *kept +
                          "), so it is not replaced and nothing was converted. The archive " +
                          job_.archive.string() + " is left as it was.",
                      job_.archive);
            return *(settled_ = kCannotCreateOutput);
        }
        olderTrashed_ = true;
    }
    return kOk;
}

std::optional<std::string> SfxWriter::remove(const fs::path& file) {
    // With undo allowed a file goes to the trash or stays: never deleted
    // for good because no safe trash could be had.
    if (settings_.howToDelete == HowToDelete::AllowUndo && settings_.trash) {
        TrashOutcome trashed = settings_.trash(file);
        if (trashed) return std::nullopt;
        return trashed.reason.empty() ? std::string("no trash could take it") : trashed.reason;
    }
    std::error_code ec;
    if (fs::remove(file, ec) || !fs::exists(fs::symlink_status(file, ec))) return std::nullopt;
    return ec.message();
}

void SfxWriter::tellWriteFailure(const std::string& what, const fs::path& where, int error) {
    std::string text = what + " " + where.string();
    if (error != 0) text += std::string(": ") + std::strerror(error);
    text += ".";
    if (olderTrashed_) text += " The older " + output_.string() + " is in the trash.";
    if (!emptyForm_) text += " The archive " + job_.archive.string() + " is left as it was.";
    run_.tell(text, job_.archive);
}

std::optional<fs::path> SfxWriter::findStub() {
    std::vector<fs::path> candidates = {fs::path(settings_.sfx.path), fs::path("ZIPSFX.BIN")};
    // On Linux the program's own folder and its installed data folder stand
    // in for Windows' system folders; there is no engine library folder to try.
    if (!settings_.programFolder.empty()) candidates.push_back(settings_.programFolder / "ZIPSFX.BIN");
    if (!settings_.dataFolder.empty()) candidates.push_back(settings_.dataFolder / "ZIPSFX.BIN");
    for (const fs::path& folder : SystemFolders()) candidates.push_back(folder / "ZIPSFX.BIN");
    for (const auto& candidate : candidates) {
        result_.stubPath = candidate.string();
        const fs::path found = FindIgnoringCase(candidate);
        if (IsRegularFile(found)) {
            result_.stubPath = found.string();
            return found;
        }
    }
    return std::nullopt;
}

int SfxWriter::putIcon(OutputFile& out, std::uint64_t stubLength) {
    using namespace sfx_result;
    // Reads and writes at given positions, so writing goes on at the end.
    try {
        std::vector<std::byte> stub(static_cast<std::size_t>(stubLength));
        if (!out.flush() || !out.file().readAt(0, stub)) return kIconStepFailed;
        const auto image = FindStubIconImage(stub);
        if (!image) return kStubNotProgram;
        if (settings_.sfx.icon->size() != kIconFileSize) return kIconWrongSize;
        if (*image + kIconImageSize > stubLength) return kIconStepFailed;  // the image would lie outside the stub
        const auto icon = std::as_bytes(std::span(*settings_.sfx.icon)).subspan(kIconImageOffset, kIconImageSize);
        if (!out.file().writeAt(*image, icon)) return kIconStepFailed;
    } catch (const std::exception&) {
        return kIconStepFailed;
    }
    return kOk;
}

int SfxWriter::appendArchive(OutputFile& out, std::uint64_t shift, std::uint64_t& logicalLength) {
    using namespace sfx_result;
    if (!read_.archive) return kCannotRead;  // the check tells why
    const zip::ZipArchive& archive = *read_.archive;
    InputFile in(job_.archive);
    if (!in.ok()) return kCannotRead;
    if (read_.dataAfterEnd) fail(zip_failure::kDataAfterEnd);
    logicalLength = archive.end.logicalLength;

    // When the directory starts later than the archive says, data was put
    // in front of an archive whose offsets were never moved (a plain
    // concatenation); the stub reads such an archive, and so does the
    // check, so every offset moves by that data too (the entries' offsets
    // have moved already). The data itself is copied as it is.
    const std::uint64_t directory = archive.centralDirectory;

    // Local headers and file data, unchanged.
    if (!in.seek(0)) return kCannotRead;
    if (!out.copy(in, directory)) return kShortWrite;

    // Every directory record with its local-header offset moved; the rest
    // of each record is copied as it is.
    if (!in.seek(directory)) return kShortWrite;
    for (const zip::ZipEntry& entry : archive.entries) {
        std::byte record[zip::kDirectoryRecordSize];
        if (in.read(record, sizeof record) != sizeof record) return kShortWrite;
        // The file changed since it was read: what follows is no longer
        // the record the check passed.
        zip::ZipEntry reread;
        if (!zip::ReadDirectoryRecord(record, reread) || reread.variableLength() != entry.variableLength())
            return kShortWrite;
        const std::uint64_t moved = entry.localOffset + shift;
        if (moved > UINT32_MAX) return kShortWrite;  // would need zip64 records
        PutU32(record + zip::directory_field::kLocalHeaderOffset, static_cast<std::uint32_t>(moved));
        if (!out.write(record, sizeof record)) return kShortWrite;
        if (!out.copy(in, entry.variableLength())) return kShortWrite;
    }

    // The archive's own end record, moved, then its comment.
    std::byte skipped[zip::kEndRecordSize];
    in.read(skipped, sizeof skipped);
    auto record = archive.end.bytes;
    const std::uint64_t movedDirectory = directory + shift;
    if (movedDirectory > UINT32_MAX) return kShortWrite;
    PutU32(record.data() + zip::end_field::kDirectoryOffset, static_cast<std::uint32_t>(movedDirectory));
    if (!out.write(record.data(), record.size())) return kShortWrite;
    if (!out.copy(in, archive.end.record.commentLength)) return kShortWrite;
    return kOk;
}

int SfxWriter::run() {
    using namespace sfx_result;
    using namespace zip_failure;
    const SfxParameters& p = settings_.sfx;
    const fs::path& archive = job_.archive;

    if (!emptyForm_ && !IsRegularFile(archive)) {
        fail(kArchiveMissing);
        return kFailure;
    }
    const std::size_t headerLength = SfxHeaderLength(p.caption, p.defaultDir, p.commandLine, p.message);
    for (const std::string* text : {&p.caption, &p.defaultDir, &p.commandLine, &p.message}) {
        if (text->size() > kMaxSfxTextBytes) {
            fail(kSfxTextTooLong, "\r\nSFXCaption + SFXDefaultDir + SFXCommandLine + SFXMessage = " +
                                           std::to_string(headerLength + 1));
            return kFailure;
        }
    }
    const auto stub = findStub();
    if (!stub) {
        fail(kStubNotFound);
        return kFailure;
    }
    std::vector<std::byte> header;
    try {
        header = BuildSfxHeader(p.caption, p.defaultDir, p.commandLine, p.message, SfxFlags(p.options, p.overwriteMode));
    } catch (const std::bad_alloc&) {
        fail(kNoHeaderMemory);
        return kFailure;
    }

    if (run_.busyBegin) run_.busyBegin();
    struct RestoreCursor {
        const std::function<void()>& end;
        ~RestoreCursor() {
            if (end) end();
        }
    } restore{run_.busyEnd};

    fs::path output = archive;
    if (!emptyForm_) {
        if (!EqualsIgnoreCase(LastExtension(archive), ".zip")) {
            fail(kNotZipExtension);
            return kFailure;
        }
        // An archive the stub would refuse must not become a program, nor
        // leave for the trash; the check reads every entry, and the copy
        // into the staging folder, which nobody sees, goes on meanwhile.
        // The directory is read once, here, for both the check and the copy.
        read_ = ReadAsStub(archive);
        if (read_.archive)
            check_ = std::async(std::launch::async | std::launch::deferred,
                                [this] { return StubRefusal(job_.archive, *read_.archive); });
        else
            check_ = std::async(std::launch::deferred, [this] { return std::optional<std::string>(read_.refusal); });
        output = WithLastExtension(archive, ".exe");
    }
    output_ = output;

    // In a staging folder of its own: an existing file, or a link planted
    // under a name known in advance, is never opened. What a conversion
    // killed here before left behind goes first.
    RemoveDeadStaging(output.parent_path());
    std::string stagingError;
    auto staged = StagedFile::Begin(output, stagingError);
    if (!staged) {
        const int why = errno;  // the staging folder's, which stagingError also names
        if (const int settled = settle(); settled != kOk) return settled;
        tellWriteFailure("The self-extracting program cannot be created in the folder",
                         output.has_parent_path() ? output.parent_path() : fs::path("."), why);
        return kCannotCreateOutput;
    }
    // The program takes the place of the archive, and its permissions (an
    // archive kept private stays private).
    File program = staged->create(emptyForm_ ? output : archive, 0644);
    if (!program.isOpen()) {
        const int why = errno;
        if (const int settled = settle(); settled != kOk) return settled;
        tellWriteFailure("The self-extracting program cannot be created in the folder", staged->path().parent_path(),
                         why);
        return kCannotCreateOutput;
    }
    OutputFile out(program, run_.pump);

    int result = kOk;
    std::uint64_t stubLength = 0;
    std::uint64_t logicalLength = 0;
    {
        InputFile stubFile(*stub);
        if (!stubFile.ok()) result = kCannotRead;
        if (result == kOk && !out.copy(stubFile, std::nullopt, &stubLength)) result = kShortWrite;
    }
    if (result == kOk && p.icon) result = putIcon(out, stubLength);
    if (result == kOk && !out.write(header.data(), header.size())) result = kShortWrite;
    const std::uint64_t shift = stubLength + header.size();
    if (result == kOk && emptyForm_) {
        // An archive with no entries whose directory starts right here.
        std::byte end[zip::kEndRecordSize] = {};
        PutU32(end, zip::kEndRecordSignature);
        PutU32(end + zip::end_field::kDirectoryOffset, static_cast<std::uint32_t>(shift));
        if (!out.write(end, sizeof end)) result = kShortWrite;
    } else if (result == kOk) {
        result = appendArchive(out, shift, logicalLength);
    }

    const auto outputLength = out.length();
    const bool closed = program.close();
    if (const int settled = settle(); settled != kOk) return settled;  // the new file goes with its staging folder
    if (result == kShortWrite && out.error() != 0)
        tellWriteFailure("The self-extracting program could not be written:", output, out.error());
    if (result == kOk && (!closed || !outputLength)) {
        result = kShortWrite;
        tellWriteFailure("The self-extracting program could not be written:", output, closed ? out.error() : program.error());
    }
    if (result == kOk && !emptyForm_ && *outputLength != stubLength + header.size() + logicalLength)
        result = kFailure;
    std::string commitError;
    if (result == kOk && !staged->commit(commitError)) {
        run_.tell(commitError, archive);
        result = kCannotCreateOutput;
    }
    if (result != kOk) return result;  // the new file goes with its staging folder
    if (!emptyForm_) {
        // The program is complete; an archive that cannot go to the trash
        // stays beside it, and the user is told.
        if (const auto kept = remove(archive))
            run_.warn("The archive " + archive.string() + " stays beside the self-extracting program: it "
                        "cannot go to the trash (" + *kept + ").", archive);
        result_.program = output;
    }
    return kOk;
}

}  // namespace

ConversionResult ConvertToSfx(const ConversionJob& job, const ZipRun& run) {
    ConversionResult result;
    result.result = SfxWriter(job, run, result).run();
    return result;
}

}  // namespace orbx
