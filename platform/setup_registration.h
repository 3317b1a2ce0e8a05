#pragma once
// What the Windows setup makes for the user, and nothing else: the
// Start-menu entry "Orbanex", the .dml and .dil file types under
// HKCU\Software\Classes, and the Apps entry under HKCU\...\Uninstall\Orbanex.
// Each step returns why it failed, or nothing.

#include <filesystem>
#include <optional>
#include <string>

namespace orbx {

struct Installation {
    std::filesystem::path folder;     // where Orbanex.exe and orbx.exe are
    std::filesystem::path workspace;  // the per-user working folder (%APPDATA%\Orbanex)
};

inline constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orbanex";

// The Start-menu entry's file, in the user's own Programs folder.
std::optional<std::filesystem::path> StartMenuEntry(std::string& error);

std::optional<std::string> MakeStartMenuEntry(const Installation& installation);
std::optional<std::string> RegisterFileTypes(const Installation& installation);
std::optional<std::string> RegisterUninstallEntry(const Installation& installation);

// Each removes only what the steps above made and still point at this
// installation's folder; a file type another program has taken over since
// keeps its new owner.
std::optional<std::string> RemoveStartMenuEntry();
std::optional<std::string> UnregisterFileTypes(const Installation& installation);
std::optional<std::string> UnregisterUninstallEntry();

}  // namespace orbx
