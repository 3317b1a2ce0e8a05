#pragma once
// Where Windows games live (on Linux: Wine and Steam's folders; on Windows:
// Steam libraries, the program folders and the drives' Games folders), and
// the search for the game's install
// folder in those places. A Windows game sits in a Wine prefix's drive_c, in
// a Steam library's steamapps/common, or in a Proton prefix's drive_c; most
// of these folders are hidden in the home folder, so a user browsing for
// the game seldom finds them alone. The folder pickers offer the places and
// a first start fills in the game it finds; `orbx find-install` prints the
// same finds for scripts.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orbx {

// What the places are derived from. FromProcess() reads the environment;
// tests make fake homes of their own.
struct PlaceEnvironment {
    std::filesystem::path home;
    std::filesystem::path winePrefix;  // $WINEPREFIX; empty when unset
    std::filesystem::path dataHome;    // $XDG_DATA_HOME, else home/.local/share
    // On Windows: Steam's own folders (from the registry), the program
    // folders, and the roots of the fixed drives.
    std::vector<std::filesystem::path> steamInstallations;
    std::vector<std::filesystem::path> programFolders;
    std::vector<std::filesystem::path> driveRoots;

    static PlaceEnvironment FromProcess();
    static PlaceEnvironment ForHome(const std::filesystem::path& home);
};

// ProgramFolder: on Windows, Program Files and a drive's Games folder.
enum class PlaceKind { WinePrefix, SteamLibrary, ProtonPrefix, ProgramFolder };

struct GamePlace {
    PlaceKind kind;
    // The folder a game lives under: a prefix's drive_c, or a library's
    // steamapps/common.
    std::filesystem::path folder;
    // What a user knows it by: "Wine: ~/.wine", "Steam library:
    // /mnt/games/SteamLibrary", "Proton: ~/.local/share/Steam/steamapps/compatdata/228980".
    std::string label;
};

// The places that exist, each once (a folder reached by two ways counts
// once), in this order: the Wine prefixes ($WINEPREFIX, ~/.wine, then those
// under the prefix managers' folders), the Steam libraries of native, Flatpak
// and Snap Steam, then the Proton prefixes of those libraries. Missing places
// are left out without a word.
std::vector<GamePlace> WindowsGamePlaces(const PlaceEnvironment& environment);

// The library folders that a Steam libraryfolders.vdf names, in file order:
// the "path" of each numbered entry, or, in the older form, the value of
// each numbered key. Text that is not such a file yields what could be read
// before it went wrong.
std::vector<std::string> SteamLibraryPaths(std::string_view vdf);

// A path for people: the home folder written as "~".
std::string ShortPath(const std::filesystem::path& path, const std::filesystem::path& home);

// The game's program, looked for in any letter case.
inline constexpr const char* kGameProgram = "Dravik.exe";

struct InstallSearchLimits {
    // How many folder levels below a drive_c an install may be: 4 finds
    // Program Files (x86)/Maker/Dravik/bin and users/me/AppData/Local/Dravik.
    int prefixDepth = 4;
    // The same below a Steam library's steamapps/common, where each game has
    // a folder of its own: 2 finds Dravik/bin.
    int libraryDepth = 2;
    // How many folders the whole search lists at most.
    std::size_t folders = 100000;
};

// The folders, at most the limits' levels below one of the places, that
// hold the game's program, each once, in the order of the places and then of
// their names. A folder found is not searched further; a Wine prefix's own
// "windows" folder and links to folders are not entered. A few places are
// searched at a time, each on a thread of its own.
std::vector<std::filesystem::path> FindGameInstalls(const std::vector<GamePlace>& places,
                                                    const InstallSearchLimits& limits = {});

}  // namespace orbx
