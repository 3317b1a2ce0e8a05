#pragma once
// The folders the desktop keeps for this user, as each system names them:
// the XDG base directories on Linux, the profile's application data on
// Windows. Every other room asks here, so the rule is written once.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orbx {

// The user's home folder: $HOME when it is an absolute path, else the
// password file's (Linux); %USERPROFILE% (Windows).
std::filesystem::path UserHomeFolder();

// Where programs keep this user's data: $XDG_DATA_HOME when it is an
// absolute path, else <home>/.local/share (Linux); the roaming %APPDATA%
// (Windows).
std::filesystem::path UserDataFolder();

// Where programs keep this user's settings: $XDG_CONFIG_HOME when it is an
// absolute path, else <home>/.config (Linux); %APPDATA% (Windows).
std::filesystem::path UserConfigFolder();

// The program's own folder in the user's data folder: "orbanex" there on
// Linux, "Orbanex" on Windows.
std::filesystem::path ProgramDataFolder();

// The program's cache: $XDG_CACHE_HOME/orbanex, else ~/.cache/orbanex, each
// only from an absolute path (Linux); %LOCALAPPDATA%\Orbanex\cache, local
// and not roaming, since a cache has no place in a profile that travels
// (Windows). Nothing when the variables do not tell, with whyNone saying
// which and how.
std::optional<std::filesystem::path> ProgramCacheFolder(std::string* whyNone = nullptr);

// The help texts' lines that name those defaults as this system's users
// know them, wrapped to the help's width.
std::string_view WorkspaceOptionHelp();
std::string_view CacheFolderHelp();

}  // namespace orbx
