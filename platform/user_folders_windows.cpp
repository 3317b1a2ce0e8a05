/*
 * Builds the user's folders from the profile's environment variables, without checking that they
 * exist. UserDataFolder is the base: settings share it and the program's own folder lies inside
 * it, so a change there moves all three.
 */
#include "platform/user_folders.h"

#include "platform/path_bytes.h"
#include "platform/system_places.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

fs::path FolderIn(const char* variable) {
    const auto value = EnvironmentValue(variable);
    return value ? PathFromBytes(*value) : fs::path();
}

}  // namespace

fs::path UserHomeFolder() { return FolderIn("USERPROFILE"); }

fs::path UserDataFolder() {
    const fs::path data = FolderIn("APPDATA");
    return data.empty() ? UserHomeFolder() / "AppData" / "Roaming" : data;
}

fs::path UserConfigFolder() { return UserDataFolder(); }

fs::path ProgramDataFolder() { return UserDataFolder() / "Orbanex"; }

// Unlike the data folder, this has no fallback built from the home folder: without LOCALAPPDATA
// there is no cache. An empty variable is reported as not set too, since EnvironmentValue gives
// nothing for both.
std::optional<fs::path> ProgramCacheFolder(std::string* whyNone) {
    const fs::path local = FolderIn("LOCALAPPDATA");
    if (!local.empty()) return local / "Orbanex" / "cache";
    if (whyNone) *whyNone = "LOCALAPPDATA is not set";
    return std::nullopt;
}

std::string_view WorkspaceOptionHelp() {
    return "  --workspace [DIR]  work in DIR (default %APPDATA%\\Orbanex, seeded with the\n"
           "                     shipped stock lists) instead of the current folder\n";
}

std::string_view CacheFolderHelp() {
    return "Deflated files are kept in a cache, %LOCALAPPDATA%\\Orbanex\\cache (made\n"
           "readable by you alone), keyed by their bytes and the\n";
}

}  // namespace orbx
