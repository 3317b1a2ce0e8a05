#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace orbx {

namespace fs = std::filesystem;

namespace {

// An XDG variable counts only when it holds an absolute path; a relative
// one would name another folder from every working folder.
std::optional<fs::path> AbsoluteFolderIn(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || *value != '/') return std::nullopt;
    return fs::path(value);
}

}  // namespace

fs::path UserHomeFolder() {
    if (auto home = AbsoluteFolderIn("HOME")) return *home;
    const struct passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path("/");
}

fs::path UserDataFolder() { return AbsoluteFolderIn("XDG_DATA_HOME").value_or(UserHomeFolder() / ".local" / "share"); }

fs::path UserConfigFolder() { return AbsoluteFolderIn("XDG_CONFIG_HOME").value_or(UserHomeFolder() / ".config"); }

fs::path ProgramDataFolder() { return UserDataFolder() / "orbanex"; }

std::optional<fs::path> ProgramCacheFolder(std::string* whyNone) {
    // No fallback to the password file: a cache nobody asked for is better
    // left out than put in a home the environment does not name.
    if (auto cache = AbsoluteFolderIn("XDG_CACHE_HOME")) return *cache / "orbanex";
    if (auto home = AbsoluteFolderIn("HOME")) return *home / ".cache" / "orbanex";
    if (whyNone) {
        const auto why = [](const char* variable) {
            const char* value = std::getenv(variable);
            return std::string(variable) + (!value ? " is not set" : !*value ? " is empty" : " is not an absolute path");
        };
        *whyNone = why("XDG_CACHE_HOME") + " and " + why("HOME");
    }
    return std::nullopt;
}

std::string_view WorkspaceOptionHelp() {
    return "  --workspace [DIR]  work in DIR (default $XDG_DATA_HOME/orbanex, seeded with\n"
           "                     the shipped stock lists) instead of the current folder\n";
}

std::string_view CacheFolderHelp() {
    return "Deflated files are kept in a cache, $XDG_CACHE_HOME/orbanex (by default\n"
           "~/.cache/orbanex, made readable by you alone), keyed by their bytes and the\n";
}

}  // namespace orbx
