// The machine's drives, with their volume labels.

#include <windows.h>

#include <cwchar>
#include <utility>
#include <vector>

#include "platform/drives.h"
#include "platform/path_bytes.h"

namespace orbx {

namespace fs = std::filesystem;

std::optional<std::vector<Drive>> MachineDrives() {
    std::vector<Drive> drives;
    // "A:\", "C:\", ... each ended by a NUL, the list by one more.
    std::vector<wchar_t> roots(4 * 26 + 2);
    const DWORD length = ::GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
    if (length == 0 || length > roots.size()) return drives;
    // A drive without a medium (an empty card reader, a disc drive) must not
    // make the system ask for one.
    DWORD oldMode = 0;
    const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &oldMode);
    for (const wchar_t* root = roots.data(); *root; root += std::wcslen(root) + 1) {
        const UINT type = ::GetDriveTypeW(root);
        if (type == DRIVE_NO_ROOT_DIR) continue;
        Drive drive{fs::path(root), BytesOfPath(fs::path(root).root_name()), {}};
        wchar_t volume[MAX_PATH + 1] = {};
        // A network drive that is gone would hold the dialog up: it is
        // listed by its letter alone.
        if (type != DRIVE_REMOTE &&
            ::GetVolumeInformationW(root, volume, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) && *volume)
            drive.volumeLabel = BytesOfPath(fs::path(volume));
        drives.push_back(std::move(drive));
    }
    if (quiet) ::SetThreadErrorMode(oldMode, nullptr);
    return drives;
}

}  // namespace orbx
