#pragma once
// The marker "ORBX_RUNNING" that keeps a second instance from running. On
// Linux a file in the user's runtime folder held with an operating-system
// lock; on Windows a named mutex in the user's session. Either dies with its
// process, so a crashed instance never blocks later starts.

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orbx {

inline constexpr const char* kRunningMarkerName = "ORBX_RUNNING";

class RunningMarker;

// The folder the marker is kept in, and the entries passed over on the way
// to it: each says whose it is or what it is instead, for the user.
struct MarkerFolder {
    std::filesystem::path folder;
    std::vector<std::string> passedOver;
};

// What registering the marker came to. Only HeldByAnother means another
// instance runs; a marker that cannot be made at all turns the guard off
// rather than keeping every instance from starting.
struct MarkerRegistration {
    enum class Outcome { Registered, HeldByAnother, Unavailable };
    Outcome outcome = Outcome::Unavailable;
    std::unique_ptr<RunningMarker> marker;  // set when Registered
    std::string reason;                     // why, when Unavailable
};

class RunningMarker {
public:
    // Registers the marker in folder (default: the user's runtime folder; on
    // Windows the folder only tells markers apart, and the default is the
    // session's one marker).
    // The folder must be a real folder of the user's own. beforeLock runs
    // between opening the marker file and locking it, each time that is
    // tried: a test holds a process there to replay a rival's timing.
    static MarkerRegistration Register(const std::filesystem::path& folder = DefaultFolder(),
                                       const std::function<void()>& beforeLock = {});
    static std::filesystem::path DefaultFolder() { return ChooseDefaultFolder().folder; }
    // The user's runtime folder; without one (XDG_RUNTIME_DIR unset), a
    // folder of the user's own in the temporary folder (see PrivateFolderIn).
    static MarkerFolder ChooseDefaultFolder();
    // "<parent>/<stem>", or the first of "<stem>-1", "<stem>-2", ... when an
    // entry of that name is someone else's, a link, not a folder, or open
    // to others. Each is made exclusively when missing, and judged through
    // its open handle, never by following a name; every instance of the
    // user walks the same names, so they all meet in the same folder. An
    // empty folder when none of them will do. Linux only.
    static MarkerFolder PrivateFolderIn(const std::filesystem::path& parent, const std::string& stem);

    RunningMarker(const RunningMarker&) = delete;
    RunningMarker& operator=(const RunningMarker&) = delete;
    // Removes the marker; only the instance that registered it gets here.
    ~RunningMarker();

private:
    RunningMarker(std::intptr_t held, std::filesystem::path path) : held_(held), path_(std::move(path)) {}
    std::intptr_t held_;  // the locked file's descriptor, or the mutex's handle
    std::filesystem::path path_;
};

}  // namespace orbx
