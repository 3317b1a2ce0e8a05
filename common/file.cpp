#include "common/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace orbx {

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

File File::OpenForReading(const std::filesystem::path& path) {
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // errno is saved at once, before another call can change it.
    if (!file.isOpen()) file.error_ = errno;
    return file;
}

// O_EXCL makes the call fail when the name exists, even as a dangling link, so an existing file is
// never opened or emptied. The umask still takes bits away from mode.
File File::CreateNew(const std::filesystem::path& path, unsigned mode) {
    File file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!file.isOpen()) file.error_ = errno;
    return file;
}

std::optional<std::filesystem::path> MakeUniqueFolder(const std::filesystem::path& parent, std::string_view prefix,
                                                      int& error) {
    // mkdtemp makes the folder under a name nobody had, with mode 700.
    std::string pattern = (parent / prefix).native() + "XXXXXX";
    // mkdtemp writes its chosen characters over the six X in pattern, which is why pattern holds
    // the final path afterwards.
    if (!::mkdtemp(pattern.data())) {
        error = errno;
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

File File::OpenForReadingNoLink(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a link in the last part of the path only; links in parent folders are
    // followed. O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.isOpen()) file.error_ = errno;
    return file;
}

namespace {

FileFacts FactsFrom(const struct stat& st) {
    FileFacts facts;
    facts.regular = S_ISREG(st.st_mode);
    facts.folder = S_ISDIR(st.st_mode);
    facts.link = S_ISLNK(st.st_mode);
    facts.size = static_cast<std::uint64_t>(st.st_size);
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes. A sparse file can therefore have onDisk below size.
    facts.onDisk = static_cast<std::uint64_t>(st.st_blocks) * 512;
    const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    facts.modified = std::filesystem::file_time_type::clock::from_sys(
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since)));
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100644
    // becomes 0644.
    facts.mode = st.st_mode & 07777;
    facts.ownedByUs = st.st_uid == ::geteuid();
    facts.ownedBySuperuser = st.st_uid == 0;
    return facts;
}

}  // namespace

std::optional<FileFacts> File::facts() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail();
        return std::nullopt;
    }
    return FactsFrom(st);
}

bool File::setMode(unsigned mode) { return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0 || fail(); }

bool File::touch() {
    // The first entry is the access time, left alone, and the second the modification time, set to
    // now.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    return ::futimens(fd_, times) == 0 || fail();
}

bool File::tryLock() {
    for (;;) {
        // LOCK_NB returns at once when another holder has the lock, so that case ends in fail()
        // too; only an interrupted call is tried again.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return fail();
    }
}

// With followLink the facts are those of the target, so link is never true; without it a link is
// reported as itself.
std::optional<FileFacts> FactsOf(const std::filesystem::path& path, bool followLink) {
    struct stat st {};
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
    return FactsFrom(st);
}

unsigned CurrentUmask() {
    // Linux tells it in /proc; umask() itself would have to change it to
    // read it, under the feet of every other thread.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) != 0) continue;
        // Skips the six characters of the label; strtoul passes over the blank space and reads
        // octal, so "0022" gives 022.
        return static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    }
    return 022;
}

bool File::fail() {
    error_ = errno;
    return false;
}

std::optional<std::uint64_t> File::size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

// A short pread is continued from where it stopped: 4 of 10 bytes read at offset 100 leave 6 to
// read at 104. The file's own position does not move.
bool File::readAt(std::uint64_t offset, std::span<std::byte> out) {
    while (!out.empty()) {
        const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail();
        if (n == 0) {
            // Zero lets a caller tell a file that is too short from a failed read.
            error_ = 0;
            return false;  // the file ends first
        }
        out = out.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::optional<std::size_t> File::read(std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail();
            return std::nullopt;
        }
        // The end of the file is no error here: the count returned is then smaller than out, down
        // to 0.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool File::write(std::span<const std::byte> bytes) { return writeAll(bytes, nullptr); }

bool File::writeAt(std::uint64_t offset, std::span<const std::byte> bytes) { return writeAll(bytes, &offset); }

// At the file's position, or at *offset (moved along) without touching it.
bool File::writeAll(std::span<const std::byte> bytes, std::uint64_t* offset) {
    while (!bytes.empty()) {
        const ssize_t n = offset ? ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(*offset))
                                 : ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail();
        // A write that makes no progress is reported as a full disk; trying again could loop
        // forever.
        if (n == 0) {
            error_ = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        if (offset) *offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool File::seek(std::uint64_t offset) {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0 || fail();
}

std::optional<std::uint64_t> File::tell() {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) {
        fail();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(at);
}

bool File::sync() { return ::fsync(fd_) == 0 || fail(); }

bool File::close() {
    // fd_ is -1 after the first close, so a second one succeeds without touching a descriptor
    // number that may be in use again.
    if (fd_ < 0) return true;
    // Linux releases the descriptor even when close reports an error, so it
    // is never retried.
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    return closed || fail();
}

namespace {

std::uint64_t SizeOf(File& file) { return file.isOpen() ? file.size().value_or(0) : 0; }

}  // namespace

FileSource::FileSource(const std::filesystem::path& path, std::size_t window)
    : FileSource(File::OpenForReading(path), window) {}

FileSource::FileSource(File file, std::size_t window) : WindowSource(SizeOf(file), window), file_(std::move(file)) {}

ReplacingFile::ReplacingFile(const std::filesystem::path& target) : target_(target) {
    // The temporary file lies in the target's own folder, because a rename cannot cross from one
    // file system to another.
    std::string pattern = target.string() + ".orbx-tmp-XXXXXX";
    File file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file.isOpen()) temp_ = pattern;
    file_ = std::move(file);
}

bool ReplacingFile::takePermissionsOf(const std::filesystem::path& like, unsigned newFileMode) {
    struct stat old {};
    mode_t mode = 0;
    if (::stat(like.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        if (::fchown(file_.fd(), old.st_uid, old.st_gid) != 0) {
            // Not ours to give away: the file becomes the writer's own.
        }
    } else {
        mode = static_cast<mode_t>(newFileMode & ~CurrentUmask());
    }
    return file_.setMode(mode);
}

bool ReplacingFile::commit(bool durable) {
    if (temp_.empty() || committed_) return false;
    bool ok = !durable || file_.sync();
    ok = file_.close() && ok;
    ok = ok && ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        const int error = errno;  // why it failed, not what the clean-up said
        ::unlink(temp_.c_str());
        temp_.clear();
        errno = error;
        return false;
    }
    committed_ = true;
    return true;
}

void ReplacingFile::discard() {
    if (committed_ || temp_.empty()) return;
    file_.close();
    ::unlink(temp_.c_str());
    temp_.clear();
}

namespace {

// Where a write to path lands: path itself, or the end of the links of
// ours that start there. Nothing for a loop of links.
std::optional<std::filesystem::path> LandingPlace(const std::filesystem::path& path, AtALink links) {
    namespace fs = std::filesystem;
    fs::path target = path;
    if (links == AtALink::Replace) return target;
    for (int hops = 0; hops < 40; ++hops) {
        const auto facts = FactsOf(target, false);
        if (!facts || !facts->link) return target;
        // A stranger's link is not a way to anywhere: our file takes its place.
        if (!facts->ownedByUs && !facts->ownedBySuperuser) return target;
        std::error_code ec;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) return std::nullopt;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    errno = ELOOP;
    return std::nullopt;
}

}  // namespace

bool WriteReplacing(const std::filesystem::path& path, std::span<const std::string_view> parts, AtALink links,
                    bool durable) {
    const auto target = LandingPlace(path, links);
    if (!target) return false;
    // A file the user may not write is refused, as writing it in place would
    // be. The look goes no further than a link at the name.
    const auto old = FactsOf(*target, false);
    if (old && old->regular) {
        if ((old->mode & 0222) == 0) {
            errno = EACCES;
            return false;
        }
        if (::access(target->c_str(), W_OK) != 0) return false;
    }

    // The result keeps the old file's permissions and owner, or gets what a
    // new file would.
    ReplacingFile out(*target);
    if (!out.isOpen()) return false;  // errno is mkostemp's
    const bool written = [&] {
        if (!out.takePermissionsOf(old && old->regular ? *target : std::filesystem::path())) return false;
        for (const std::string_view part : parts)
            if (!out.file().write(part)) return false;
        return true;
    }();
    if (!written) {
        const int error = out.file().error();
        out.discard();
        errno = error ? error : EIO;
        return false;
    }
    if (!out.commit(durable)) {
        if (errno == 0) errno = EIO;
        return false;
    }
    return true;
}

// ---- Staging

namespace {

constexpr std::string_view kStagingPrefix = ".orbx-staging-";
constexpr const char* kStagingLock = "writer.lock";
// The staged file's name, before the target's extension.
constexpr std::string_view kStagedStem = "new";
// A longer extension is no extension the rest of the program looks at.
constexpr std::size_t kLongestKeptExtension = 16;

std::string Reason(int error) { return std::strerror(error); }

// The target's last extension, dot included, when it is short enough to keep.
std::string KeptExtension(const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot > kLongestKeptExtension) return {};
    return name.substr(dot);
}

mode_t ModeLike(const std::filesystem::path& like, unsigned newFileMode, struct stat* old) {
    if (::stat(like.c_str(), old) == 0) return old->st_mode & 07777;
    return static_cast<mode_t>(newFileMode & ~CurrentUmask());
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::Make(const std::filesystem::path& parent, const std::string& prefix,
                                                 std::string& error) {
    const std::filesystem::path where = parent.empty() ? std::filesystem::path(".") : parent;
    int failure = 0;
    auto folder = MakeUniqueFolder(where, prefix, failure);
    if (!folder) {
        error = where.string() + ": " + Reason(failure);
        return std::nullopt;
    }
    return PrivateFolder(std::move(*folder));
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PrivateFolder::~PrivateFolder() {
    // Nobody else could enter the folder, so all it holds is ours; links
    // in it are removed, never followed.
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool IsStagingName(std::string_view name) { return name.substr(0, kStagingPrefix.size()) == kStagingPrefix; }

std::optional<StagedFile> StagedFile::Begin(const std::filesystem::path& target, std::string& error) {
    if (target.filename().empty()) {
        error = target.string() + ": no file name";
        return std::nullopt;
    }
    // Beside the target, so the rename stays within one file system.
    auto folder = PrivateFolder::Make(target.parent_path(), std::string(kStagingPrefix), error);
    if (!folder) return std::nullopt;
    // The lock goes with this process however it ends, so a folder whose
    // lock can be had is one whose writer is gone.
    const std::filesystem::path lockPath = folder->path() / kStagingLock;
    File lock = File::CreateNew(lockPath);
    if (!lock.isOpen() || ::flock(lock.fd(), LOCK_EX | LOCK_NB) != 0) {
        error = folder->path().string() + ": " + Reason(errno);
        return std::nullopt;
    }
    std::filesystem::path staged = folder->path() / (std::string(kStagedStem) + KeptExtension(target));
    return StagedFile(std::move(*folder), std::move(lock), target, std::move(staged));
}

File StagedFile::create(const std::filesystem::path& like, unsigned newFileMode) {
    struct stat old {};
    const mode_t mode = ModeLike(like, newFileMode, &old);
    File file = File::CreateNew(staged_);
    if (!file.isOpen()) return file;
    if (old.st_nlink > 0 && ::fchown(file.fd(), old.st_uid, old.st_gid) != 0) {
        // Not ours to give away: the file becomes the writer's own.
    }
    if (::fchmod(file.fd(), mode) != 0) {
        // The owner alone can read it still; nothing is lost.
    }
    return file;
}

bool StagedFile::commit(std::string& error) {
    // What it replaces may have been made private (600 stays 600).
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::chmod(staged_.c_str(), old.st_mode & 07777);
    if (::rename(staged_.c_str(), target_.c_str()) == 0) return true;
    error = target_.string() + ": " + Reason(errno);
    return false;
}

void RemoveDeadStaging(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) return;
    for (const auto& entry : entries) {
        if (!IsStagingName(entry.path().filename().string())) continue;
        // Only a real folder of this user's own, never a link to one.
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        const std::filesystem::path lockPath = entry.path() / kStagingLock;
        File lock(::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // A folder without its lock is one whose writer has only just made
        // it, or one not ours after all: left alone.
        if (!lock.isOpen() || ::flock(lock.fd(), LOCK_EX | LOCK_NB) != 0) continue;
        std::filesystem::remove_all(entry.path(), ec);
    }
}

}  // namespace orbx
