#include "platform/running_marker.h"

#include <cerrno>
#include <cstdio>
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

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & 0777));
    return text;
}

// Empty when folder may hold the marker. A folder that is a link, that
// another user owns, or that others may write in could let someone else
// hold or swap the marker.
std::string FolderProblem(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return SystemReason("cannot use the folder", folder, errno);
    if (!S_ISDIR(info.st_mode)) return "the runtime folder " + folder.string() + " is not a folder";
    if (info.st_uid != ::geteuid()) return "the runtime folder " + folder.string() + " belongs to another user";
    if ((info.st_mode & 022) != 0)
        return "the runtime folder " + folder.string() + " is open to other users (mode " + ModeText(info.st_mode) + ")";
    return {};
}

// How many names the fallback folder may take: the first one, and as many
// again with a number, for entries others planted before us.
constexpr int kFallbackNames = 100;

// Empty when the entry name in parent is, or has now been made, a folder of
// this user's own that nobody else may enter; else what it is instead. The
// folder is looked at only through a handle that did not follow a link.
std::string PrivateFolderProblem(int parent, const std::string& name, const std::filesystem::path& shown) {
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        return SystemReason("cannot make", shown, errno);
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        const int error = errno;
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            const std::string whose = " (of user " + std::to_string(info.st_uid) + ")";
            if (S_ISLNK(info.st_mode)) return shown.string() + " is a link" + whose + ", which is not followed";
            if (!S_ISDIR(info.st_mode)) return shown.string() + " is not a folder" + whose;
        }
        return SystemReason("cannot use", shown, error);
    }
    const bool looked = ::fstat(fd, &info) == 0;
    const int error = errno;
    ::close(fd);
    if (!looked) return SystemReason("cannot use", shown, error);
    if (info.st_uid != ::geteuid())
        return shown.string() + " belongs to another user (user " + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & 077) != 0)
        return shown.string() + " is open to other users (mode " + ModeText(info.st_mode) + ")";
    return {};
}

}  // namespace

MarkerFolder RunningMarker::PrivateFolderIn(const std::filesystem::path& parent, const std::string& stem) {
    MarkerFolder result;
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        result.passedOver.push_back(SystemReason("cannot use the folder", parent, errno));
        return result;
    }
    for (int number = 0; number < kFallbackNames; ++number) {
        const std::string name = number == 0 ? stem : stem + "-" + std::to_string(number);
        std::string problem = PrivateFolderProblem(parentFd, name, parent / name);
        if (problem.empty()) {
            result.folder = parent / name;
            break;
        }
        result.passedOver.push_back(std::move(problem));
    }
    ::close(parentFd);
    return result;
}

MarkerFolder RunningMarker::ChooseDefaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return {runtime, {}};
    std::error_code ec;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec) temporary = "/tmp";
    return PrivateFolderIn(temporary, "orbx-" + std::to_string(::geteuid()));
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
