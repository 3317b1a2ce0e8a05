#pragma once
// The marker "ORBX_RUNNING" that keeps a second instance from running: a file
// in the user's runtime folder held with an operating-system lock. The lock
// dies with its process, so a crashed instance never blocks later starts.

#include <filesystem>
#include <memory>

namespace orbx {

inline constexpr const char* kRunningMarkerName = "ORBX_RUNNING";

class RunningMarker {
public:
    // Registers the marker in folder (default: the user's runtime folder).
    // Returns nothing when another live instance holds it.
    static std::unique_ptr<RunningMarker> Register(const std::filesystem::path& folder = DefaultFolder());
    static std::filesystem::path DefaultFolder();

    RunningMarker(const RunningMarker&) = delete;
    RunningMarker& operator=(const RunningMarker&) = delete;
    // Removes the marker; only the instance that registered it gets here.
    ~RunningMarker();

private:
    RunningMarker(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::filesystem::path path_;
};

}  // namespace orbx
