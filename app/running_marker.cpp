#include "app/running_marker.h"

#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orbx {

std::filesystem::path RunningMarker::DefaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    std::filesystem::path fallback = std::filesystem::temp_directory_path() / ("orbx-" + std::to_string(::getuid()));
    std::error_code ec;
    std::filesystem::create_directories(fallback, ec);
    std::filesystem::permissions(fallback, std::filesystem::perms::owner_all, ec);
    return fallback;
}

std::unique_ptr<RunningMarker> RunningMarker::Register(const std::filesystem::path& folder) {
    std::filesystem::path path = folder / kRunningMarkerName;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RunningMarker>(new RunningMarker(fd, std::move(path)));
}

RunningMarker::~RunningMarker() {
    // Unlink while still holding the lock, so no other instance can have
    // locked this very file in between.
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace orbx
