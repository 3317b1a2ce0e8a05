// ConvertToSfx: stub, optional icon, header, then the archive with every
// stored offset moved by what now stands in front of it. Stub and archive
// are copied by the kernel 64 KiB at a time (through one 8,192-byte buffer
// where it cannot copy between the two files) and the directory is
// rewritten record by record; the new program is written beside its final
// name and renamed into place only when complete.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <span>
#include <system_error>
#include <vector>

#include "common/byte_reader.h"
#include "common/files.h"
#include "common/text.h"
#include "packaging/sfx_settings.h"
#include "packaging/stub_check.h"
#include "packaging/zip_component.h"
#include "packaging/zip_errors.h"
#include "packaging/zip_records.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 8192;
// A copy the kernel makes moves eight chunks per step: at 8,192 bytes a
// step, the system calls alone took longer than `cat` does for the whole
// file. Events are still handled after every step (well under a
// millisecond each).
constexpr std::size_t kKernelChunk = 8 * kChunk;

// A file opened for reading, buffered for the small records of the
// directory; large runs go from file to file in the kernel (OutputFile).
class InputFile {
public:
    explicit InputFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~InputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    std::optional<std::uint64_t> length() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

    // Positions both the buffer and the kernel's offset.
    bool seek(std::uint64_t position) {
        begin_ = end_ = 0;
        return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
    }

    // Up to count bytes; fewer only at the end of the file or on an error.
    std::size_t read(void* into, std::size_t count) {
        auto* out = static_cast<unsigned char*>(into);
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
    std::span<const unsigned char> takeBuffered(std::size_t most) {
        const std::size_t n = std::min(most, end_ - begin_);
        std::span<const unsigned char> taken(buffer_.data() + begin_, n);
        begin_ += n;
        return taken;
    }

private:
    bool fill() {
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data(), buffer_.size());
        } while (n < 0 && errno == EINTR);
        begin_ = 0;
        end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n > 0;
    }

    int fd_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(64 * 1024);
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
    // Takes over fd, an open descriptor of the new file (or -1).
    OutputFile(int fd, const std::function<void()>& pump) : fd_(fd), pump_(pump) {}
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool write(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        if (pending_.size() + size > 64 * 1024 && !flush()) return false;
        if (size > 64 * 1024) return writeAll(p, size);
        pending_.insert(pending_.end(), p, p + size);
        return true;
    }

    bool flush() {
        const bool written = writeAll(pending_.data(), pending_.size());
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
#ifdef __linux__
            if (kernelCopy_) {
                got = ::copy_file_range(in.fd(), nullptr, fd_, nullptr, want, 0);
                if (got < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                                errno == EBADF)) {
                    kernelCopy_ = false;  // this pair of files needs the buffer
                    continue;
                }
                if (got < 0 && errno != EINTR) return false;  // a write the system refused
                if (got < 0) continue;
            }
#endif
            if (got < 0) {
                do {
                    got = ::read(in.fd(), buffer_, want);
                } while (got < 0 && errno == EINTR);
                if (got > 0 && !writeAll(buffer_, static_cast<std::size_t>(got))) return false;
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
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

    bool close() {
        if (fd_ < 0) return true;
        const bool flushed = flush();
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return flushed && closed;
    }

private:
    bool writeAll(const unsigned char* p, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
    const std::function<void()>& pump_;
    std::vector<unsigned char> pending_;
    unsigned char buffer_[kChunk];
    bool kernelCopy_ = true;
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

// A new file beside output, under a name nobody else has: an existing file,
// or a link planted under a name known in advance, is never opened. Returns
// the descriptor (-1 on failure) and sets temp to the name.
int CreateTemporaryBeside(const fs::path& output, fs::path& temp) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.orbx-tmp", static_cast<unsigned long long>(random()));
        temp = output;
        temp += suffix;
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

// The state of one conversion; the component's settings are read through it.
class SfxWriter {
public:
    SfxWriter(ZipComponent& zip, bool emptyForm) : zip_(zip), emptyForm_(emptyForm) {}
    int run();

private:
    std::optional<fs::path> findStub();
    int putIcon(OutputFile& out, std::uint64_t stubLength);
    int appendArchive(OutputFile& out, std::uint64_t shift, std::uint64_t& logicalLength);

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

int SfxWriter::putIcon(OutputFile& out, std::uint64_t stubLength) {
    using namespace sfx_result;
    // Reads and writes at given positions, so writing goes on at the end.
    try {
        std::vector<std::byte> stub(static_cast<std::size_t>(stubLength));
        if (!out.flush() || ::pread(out.fd(), stub.data(), stub.size(), 0) != static_cast<ssize_t>(stub.size()))
            return kIconStepFailed;
        const auto image = FindStubIconImage(stub);
        if (!image) return kStubNotProgram;
        if (zip_.sfx.icon->size() != kIconFileSize) return kIconWrongSize;
        if (*image + kIconImageSize > stubLength) return kIconStepFailed;  // the image would lie outside the stub
        if (::pwrite(out.fd(), zip_.sfx.icon->data() + kIconImageOffset, kIconImageSize, static_cast<off_t>(*image)) !=
            static_cast<ssize_t>(kIconImageSize))
            return kIconStepFailed;
    } catch (const std::exception&) {
        return kIconStepFailed;
    }
    return kOk;
}

int SfxWriter::appendArchive(OutputFile& out, std::uint64_t shift, std::uint64_t& logicalLength) {
    using namespace sfx_result;
    InputFile in(zip_.zipFileName_);
    if (!in.ok()) return kCannotRead;
    const auto length = in.length();
    if (!length) return kCannotRead;

    // The end record: the last 22 bytes, or searched for within the last
    // 65,557 bytes.
    std::vector<std::byte> tail(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kEndRecordSearchSpan)));
    if (!in.seek(*length - tail.size()) || in.read(tail.data(), tail.size()) != tail.size()) return kCannotRead;
    const auto end = FindEndRecord(tail, *length);
    if (!end) return kCannotRead;
    if (end->dataAfterEnd) zip_.fail(zip_failure::kDataAfterEnd);
    logicalLength = end->logicalLength;

    // The directory ends where the end record starts. When it starts later
    // than the archive says, data was put in front of an archive whose
    // offsets were never moved (a plain concatenation); the stub reads
    // such an archive, and so does the check before this, so every offset
    // moves by that data too. The data itself is copied as it is.
    const std::uint64_t directoryOffset = end->record.directoryOffset;
    const std::uint32_t directorySize = GetU32(end->bytes.data() + 12);
    const std::uint64_t front = end->position >= directorySize && end->position - directorySize > directoryOffset
                                    ? end->position - directorySize - directoryOffset
                                    : 0;
    const std::uint64_t directory = directoryOffset + front;

    // Local headers and file data, unchanged.
    if (!in.seek(0)) return kCannotRead;
    if (!out.copy(in, directory)) return kShortWrite;

    // Every directory record with its local-header offset moved.
    if (!in.seek(directory)) return kShortWrite;
    for (unsigned i = 0; i < end->record.entryCount; ++i) {
        std::byte record[kDirectoryRecordSize];
        if (in.read(record, sizeof record) != sizeof record) return kShortWrite;
        const auto entry = ReadDirectoryRecord(record);
        if (!entry) return kShortWrite;
        const std::uint64_t moved = std::uint64_t{entry->localHeaderOffset} + front + shift;
        if (moved > UINT32_MAX) return kShortWrite;  // would need zip64 records
        PutU32(record + 42, static_cast<std::uint32_t>(moved));
        if (!out.write(record, sizeof record)) return kShortWrite;
        const std::uint64_t rest = std::uint64_t{entry->nameLength} + entry->extraLength + entry->commentLength;
        if (!out.copy(in, rest)) return kShortWrite;
    }

    // The archive's own end record, moved, then its comment.
    std::byte skipped[kEndRecordSize];
    in.read(skipped, sizeof skipped);
    auto record = end->bytes;
    const std::uint64_t movedDirectory = directory + shift;
    if (movedDirectory > UINT32_MAX) return kShortWrite;
    PutU32(record.data() + 16, static_cast<std::uint32_t>(movedDirectory));
    if (!out.write(record.data(), record.size())) return kShortWrite;
    if (!out.copy(in, end->record.commentLength)) return kShortWrite;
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
        if (text->size() > kMaxSfxTextBytes) {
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
        // Before anything is written or deleted: an archive the stub would
        // refuse must not become a program, nor leave for the trash.
        if (const auto refusal = StubRefusal(archive)) {
            if (!zip_.unattended && zip_.messages_)
                zip_.messages_->showMessage(MessageKind::Error, *refusal, archive.string());
            return kCannotRead;
        }
        output = WithLastExtension(archive, ".exe");
        if (IsRegularFile(output)) zip_.deleteWithUndo(output);
    }

    fs::path temp;
    OutputFile out(CreateTemporaryBeside(output, temp), zip_.pump_);
    if (!out.ok()) return kCannotCreateOutput;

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
        std::byte end[kEndRecordSize] = {};
        PutU32(end, kEndRecordSignature);
        PutU32(end + 16, static_cast<std::uint32_t>(shift));
        if (!out.write(end, sizeof end)) result = kShortWrite;
    } else if (result == kOk) {
        result = appendArchive(out, shift, logicalLength);
    }

    const auto outputLength = out.length();
    const bool closed = out.close();
    if (result == kOk && (!closed || !outputLength)) result = kShortWrite;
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

int ZipComponent::convertToSfx() {
    // A failure recorded by an earlier use must not stand for this one's.
    lastErrorNumber_ = 0;
    lastErrorText_.clear();
    return SfxWriter(*this, false).run();
}

int ZipComponent::writeEmptySfx() { return SfxWriter(*this, true).run(); }

}  // namespace orbx
