// The drive list's places on Windows: the machine's drives.

#include <windows.h>

#include <cwchar>
#include <vector>

#include "common/path_bytes.h"
#include "ui/folder_list.h"

namespace orbx::ui {

namespace fs = std::filesystem;

bool IsHiddenEntry(const fs::path& entry) {
    const DWORD attributes = ::GetFileAttributesW(entry.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

std::vector<UserPlace> UserPlaces() {
    std::vector<UserPlace> places;
    // "A:\", "C:\", ... each ended by a NUL, the list by one more.
    std::vector<wchar_t> roots(4 * 26 + 2);
    const DWORD length = ::GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
    if (length == 0 || length > roots.size()) return places;
    // A drive without a medium (an empty card reader, a disc drive) must not
    // make the system ask for one.
    DWORD oldMode = 0;
    const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &oldMode);
    for (const wchar_t* root = roots.data(); *root; root += std::wcslen(root) + 1) {
        const UINT type = ::GetDriveTypeW(root);
        if (type == DRIVE_NO_ROOT_DIR) continue;
        std::string label = BytesOfPath(fs::path(root).root_name());  // "C:"
        wchar_t volume[MAX_PATH + 1] = {};
        // A network drive that is gone would hold the dialog up: it is
        // listed by its letter alone.
        if (type != DRIVE_REMOTE &&
            ::GetVolumeInformationW(root, volume, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) && *volume)
            label += " [" + PlainLabel(BytesOfPath(fs::path(volume))) + "]";
        places.push_back({fs::path(root), label});
    }
    if (quiet) ::SetThreadErrorMode(oldMode, nullptr);
    return places;
}

}  // namespace orbx::ui
