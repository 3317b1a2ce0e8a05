// The file class and the calls under the file layer on Linux.
#include "platform/file.h"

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

File File::OpenForReading(const std::filesystem::path& path) {
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) file.error_ = errno;
    return file;
}

File File::CreateNew(const std::filesystem::path& path, unsigned mode) {
    File file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!file.isOpen()) file.error_ = errno;
    return file;
}

std::optional<std::filesystem::path> MakeUniqueFolder(const std::filesystem::path& parent, std::string_view prefix,
                                                      int& error) {
    // mkdtemp makes the folder under a name nobody had, with mode 700.
    std::string pattern = (parent / prefix).native() + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = errno;
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

File File::OpenForReadingNoLink(const std::filesystem::path& path) {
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
    facts.onDisk = static_cast<std::uint64_t>(st.st_blocks) * 512;
    const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    facts.modified = std::filesystem::file_time_type::clock::from_sys(
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since)));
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
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    return ::futimens(fd_, times) == 0 || fail();
}

bool File::tryLock() {
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return fail();
    }
}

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
        return static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    }
    return 022;
}

std::optional<std::uint64_t> File::size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

bool File::readAt(std::uint64_t offset, std::span<std::byte> out) {
    while (!out.empty()) {
        const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail();
        if (n == 0) {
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
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// At the file's position, or at *offset (moved along) without touching it.
bool File::writeAll(std::span<const std::byte> bytes, std::uint64_t* offset) {
    while (!bytes.empty()) {
        const ssize_t n = offset ? ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(*offset))
                                 : ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail();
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
    if (fd_ < 0) return true;
    // Linux releases the descriptor even when close reports an error, so it
    // is never retried.
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    return closed || fail();
}

File CreateBeside(const std::filesystem::path& target, std::filesystem::path& made) {
    std::string pattern = target.string() + ".orbx-tmp-XXXXXX";
    File file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file.isOpen()) made = pattern;
    return file;
}

namespace {

// The regular file of this user's own at path, looked at without following
// a link (O_PATH needs no right to read it).
std::optional<struct stat> OwnRegularFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    const bool looked = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!looked || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
    return st;
}

}  // namespace

std::optional<unsigned> ModeToKeep(const std::filesystem::path& path) {
    const auto old = OwnRegularFile(path);
    if (!old) return std::nullopt;
    return old->st_mode & 07777;
}

bool TakePermissionsOf(File& file, const std::filesystem::path& like, unsigned newFileMode) {
    const auto old = like.empty() ? std::nullopt : OwnRegularFile(like);
    if (!old) return file.setMode(static_cast<mode_t>(newFileMode & ~CurrentUmask()));
    if (::fchown(file.fd(), static_cast<uid_t>(-1), old->st_gid) != 0) {
        // A group the user is not in: the file keeps the user's own.
    }
    return file.setMode(old->st_mode & 07777);
}

bool SetModeOf(const std::filesystem::path& path, unsigned mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool UserMayWrite(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool) {
    // The rename itself is atomic; what durable asks of it is the caller's
    // sync before, which is all ext4 and its kin need.
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

bool IsHiddenEntry(const std::filesystem::path& entry) {
    const std::string name = entry.filename().native();
    return !name.empty() && name.front() == '.';
}

bool CopiesInKernel() { return true; }

KernelCopy CopyInKernel(File& from, File& to, std::size_t want) {
    for (;;) {
        const ssize_t got = ::copy_file_range(from.fd(), nullptr, to.fd(), nullptr, want, 0);
        if (got >= 0) return {.copied = static_cast<std::size_t>(got)};
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
            return {.unsupported = true};
        if (errno != EINTR) return {.error = errno};
    }
}

}  // namespace orbx
