#include "sfx/win/in_use.h"

#include <windows.h>

#include "zip/entry_plan.h"
#include "sfx/win/winutil.h"

namespace orbx::sfx {

bool FileInUse(const std::wstring& path) {
    const std::wstring system = LongPath(path);
    // Another program's open handle: an open without any sharing fails.
    // The image of a running program (an .exe, its DLLs) is no handle, but
    // it refuses to be written, and so to be replaced.
    const struct {
        DWORD access;
        DWORD share;
    } opens[] = {{GENERIC_READ, 0}, {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}};
    for (const auto& open : opens) {
        HANDLE file = CreateFileW(system.c_str(), open.access, open.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            continue;
        }
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
    }
    return false;
}

std::wstring FirstReplacedFileInUse(const zip::ZipArchive& archive, const std::vector<bool>& selected,
                                    const std::wstring& folder) {
    const std::vector<zip::PlannedEntry> plan = zip::PlanEntries(archive.entries);
    for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        const zip::CheckedName& checked = plan[i].name;
        if (!selected[i] || checked.verdict != zip::NameVerdict::File) continue;
        const std::wstring target = folder + L'\\' + FromEntryName(checked.relative, archive.entries[i].utf8);
        if (FileInUse(target)) return target;
    }
    return {};
}

}  // namespace orbx::sfx
