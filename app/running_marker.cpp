#include "app/running_marker.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbx {

namespace {

MarkerRegistration Unavailable(std::string reason) {
    MarkerRegistration result;
    result.outcome = MarkerRegistration::Outcome::Unavailable;
    result.reason = std::move(reason);
    return result;
}

std::string SystemReason(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

// Empty when folder may hold the marker. A folder that is a link, or that
// another user owns, could let that user hold or swap the marker.
std::string FolderProblem(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return SystemReason("cannot use the folder", folder, errno);
    if (!S_ISDIR(info.st_mode)) return "the runtime folder " + folder.string() + " is not a folder";
    if (info.st_uid != ::geteuid()) return "the runtime folder " + folder.string() + " belongs to another user";
    return {};
}

}  // namespace

std::filesystem::path RunningMarker::DefaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    std::filesystem::path fallback = std::filesystem::temp_directory_path() / ("orbx-" + std::to_string(::getuid()));
    std::error_code ec;
    std::filesystem::create_directories(fallback, ec);
    std::filesystem::permissions(fallback, std::filesystem::perms::owner_all, ec);
    return fallback;
}

MarkerRegistration RunningMarker::Register(const std::filesystem::path& folder,
                                           const std::function<void()>& beforeLock) {
    if (std::string problem = FolderProblem(folder); !problem.empty()) return Unavailable(std::move(problem));
    std::filesystem::path path = folder / kRunningMarkerName;
    // Each round ends with a lock on the file at the path, a clear answer, or
    // a file removed under us; a rival that keeps removing it is no guard.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return Unavailable(SystemReason("cannot create", path, errno));
        if (beforeLock) beforeLock();
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) return {MarkerRegistration::Outcome::HeldByAnother, nullptr, {}};
            return Unavailable(SystemReason("cannot lock", path, error));
        }
        // The holder before us may have removed the file between our open
        // and our lock: then we hold a file without a name, and the next
        // instance would make and lock a new one. Only the file that is at
        // the path now counts.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            MarkerRegistration result;
            result.outcome = MarkerRegistration::Outcome::Registered;
            result.marker.reset(new RunningMarker(fd, std::move(path)));
            return result;
        }
        ::close(fd);
    }
    return Unavailable("the marker " + path.string() + " keeps being replaced");
}

RunningMarker::~RunningMarker() {
    // Unlink while still holding the lock: an instance that opened this file
    // meanwhile finds, once it gets the lock, that it is no longer the marker.
    ::unlink(path_.c_str());
    ::close(static_cast<int>(held_));
}

}  // namespace orbx
