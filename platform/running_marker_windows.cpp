/*
 * Guards with a named mutex whose existence, not its ownership, is the signal. Register makes the
 * mutex or finds it already there, and the handle kept in the marker holds the name until the
 * destructor or the end of the process closes it.
 */
#include "platform/running_marker.h"

#include <windows.h>

#include <functional>
#include <string>

#include "platform/path_bytes.h"

namespace orbx {

namespace {

// "Local\" keeps the marker to the user's own session, as the runtime folder
// does on Linux. A marker for another folder (a test's) gets a name of its own.
std::wstring MutexName(const std::filesystem::path& folder) {
    std::wstring name = L"Local\\" + std::wstring(kRunningMarkerName, kRunningMarkerName + std::char_traits<char>::length(kRunningMarkerName));
    // The path is normalized first, so C:\a\.\b and C:\a\b give one name; the empty default folder
    // adds no suffix.
    if (!folder.empty()) name += L"-" + std::to_wstring(std::hash<std::wstring>()(folder.lexically_normal().native()));
    return name;
}

}  // namespace

MarkerFolder RunningMarker::ChooseDefaultFolder() { return {}; }

MarkerRegistration RunningMarker::Register(const std::filesystem::path& folder,
                                           const std::function<void()>& beforeLock) {
    if (beforeLock) beforeLock();
    const std::wstring name = MutexName(folder);
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    // Read before any other call can change it: CreateMutexW also returns a valid handle when the
    // mutex already existed, and only this code tells the two apart.
    const DWORD error = ::GetLastError();
    MarkerRegistration result;
    if (!mutex) {
        result.outcome = MarkerRegistration::Outcome::Unavailable;
        result.reason = "cannot create the marker " + BytesOfPath(std::filesystem::path(name)) + ": error " +
                        std::to_string(error);
        return result;
    }
    // Our handle would keep the name alive after the holder has gone, so it is closed.
    if (error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        result.outcome = MarkerRegistration::Outcome::HeldByAnother;
        return result;
    }
    result.outcome = MarkerRegistration::Outcome::Registered;
    result.marker.reset(new RunningMarker(reinterpret_cast<std::intptr_t>(mutex), folder));
    return result;
}

RunningMarker::~RunningMarker() { ::CloseHandle(reinterpret_cast<HANDLE>(held_)); }

}  // namespace orbx
