// Where a Windows user keeps games: Steam's folder as the registry names it,
// the program folders, and the fixed drives whose roots may hold "Games".
#include <windows.h>

#include <string>

#include "app/game_places.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

// Unset, empty and unreadable variables all give an empty string. The first call counts the
// terminating null and the second does not: an 8-character value gives size 9, then length 8. A
// length of size or more means the value grew between the calls, so it is dropped.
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
    // The size is in bytes and leaves out the last wchar_t, which stays zero as terminator. A
    // longer value fails the call and gives an empty string.
    DWORD size = sizeof value - sizeof(wchar_t);
    if (::RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return {};
    return value;
}

}  // namespace

PlaceEnvironment PlaceEnvironment::FromProcess() {
    PlaceEnvironment environment = ForHome(fs::path(Environment(L"USERPROFILE")));
    // The machine's install path first: it keeps the folder's own letter
    // case, where the user's SteamPath is written in lower case with slashes,
    // and the first spelling of a folder is the one shown.
    for (const std::wstring& steam : {RegistryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Valve\\Steam", L"InstallPath"),
                                      RegistryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Valve\\Steam", L"InstallPath"),
                                      RegistryText(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath")})
        if (!steam.empty()) environment.steamInstallations.push_back(fs::path(steam).lexically_normal());
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"})
        if (std::wstring folder = Environment(name); !folder.empty()) environment.programFolders.emplace_back(folder);
    const DWORD drives = ::GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter))) continue;
        const std::wstring root = {static_cast<wchar_t>(L'A' + letter), L':', L'\\'};
        if (::GetDriveTypeW(root.c_str()) == DRIVE_FIXED) environment.driveRoots.emplace_back(root);
    }
    return environment;
}

}  // namespace orbx
