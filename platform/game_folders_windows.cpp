// Where a Windows user keeps games: Steam's folder as the registry names it,
// the program folders, and the fixed drives whose roots may hold "Games";
// and the walk through them, by the find calls.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/game_folders.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

std::wstring Environment(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

std::wstring RegistryText(HKEY root, const wchar_t* key, const wchar_t* name) {
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (::RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return {};
    return value;
}

}  // namespace

bool WindowsProgramsRunUnderWine() { return false; }

MachineProgramFolders ProgramFoldersOfThisMachine() {
    MachineProgramFolders folders;
    // The machine's install path first: it keeps the folder's own letter
    // case, where the user's SteamPath is written in lower case with slashes,
    // and the first spelling of a folder is the one shown.
    for (const std::wstring& steam : {RegistryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Valve\\Steam", L"InstallPath"),
                                      RegistryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Valve\\Steam", L"InstallPath"),
                                      RegistryText(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath")})
        if (!steam.empty()) folders.steamInstallations.push_back(fs::path(steam).lexically_normal());
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"})
        if (std::wstring folder = Environment(name); !folder.empty()) folders.programFolders.emplace_back(folder);
    const DWORD drives = ::GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter))) continue;
        const std::wstring root = {static_cast<wchar_t>(L'A' + letter), L':', L'\\'};
        if (::GetDriveTypeW(root.c_str()) == DRIVE_FIXED) folders.driveRoots.emplace_back(root);
    }
    return folders;
}

namespace {

// The walk of one place, through the find calls, which give each entry's
// attributes with its name. A reparse point (a link or junction) is never
// entered.
bool Search(const fs::path& folder, int depth, const ProgramSearch& search, const std::wstring& program,
            std::vector<fs::path>& found) {
    if (!search.spend()) return false;
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = (folder / L"*").native();
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return true;
    std::vector<std::wstring> subfolders;
    bool holdsGame = false;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD attributes = entry.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) subfolders.push_back(name);
        } else if (::CompareStringOrdinal(name.c_str(), -1, program.c_str(), -1, TRUE) == CSTR_EQUAL) {
            holdsGame = true;
        }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    if (holdsGame) {
        found.push_back(folder);
        return true;
    }
    if (depth >= search.maxDepth) return true;
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::wstring& name : subfolders) {
        if (depth == 0 && search.skipSystemFolder &&
            ::CompareStringOrdinal(name.c_str(), -1, L"windows", -1, TRUE) == CSTR_EQUAL)
            continue;
        if (!Search(folder / name, depth + 1, search, program, found)) return false;
    }
    return true;
}

}  // namespace

bool FindProgramBelow(const fs::path& place, const ProgramSearch& search, std::vector<fs::path>& found) {
    const std::wstring program = fs::path(std::string(search.program)).native();
    return Search(place, 0, search, program, found);
}

}  // namespace orbx
