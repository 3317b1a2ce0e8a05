#include "sfx/win/in_use.h"

#include <windows.h>

#include "sfx/core/entry_plan.h"
#include "sfx/win/winutil.h"

namespace orbx::sfx {

bool FileInUse(const std::wstring& path) {
    // Opening with no sharing at all fails while any other handle, or the
    // image of a running program, is on the file.
    HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    const DWORD code = GetLastError();
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

std::wstring FirstReplacedFileInUse(const ZipArchive& archive, const std::vector<bool>& selected,
                                    const std::wstring& folder) {
    const std::vector<PlannedEntry> plan = PlanEntries(archive.entries);
    for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        const CheckedName& checked = plan[i].name;
        if (!selected[i] || checked.verdict != NameVerdict::File) continue;
        const std::wstring target = folder + L'\\' + FromEntryName(checked.relative, archive.entries[i].utf8);
        if (FileInUse(target)) return target;
    }
    return {};
}

}  // namespace orbx::sfx
