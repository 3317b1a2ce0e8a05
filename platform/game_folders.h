#pragma once
// Where Windows programs, and so the game, live on this system, and the
// walk through folders that looks for the game's program: on Windows the
// registry's Steam folders, the program folders and the fixed drives; on
// Linux the Wine prefixes and Steam's folders in the home folder (which the
// search in app/game_places.cpp knows by name).

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace orbx {

// Whether Windows programs run here under Wine (Linux): the game is then
// looked for in Wine and Steam's folders under the home folder, and paths
// under the home folder are shown with "~". Else this is Windows itself.
bool WindowsProgramsRunUnderWine();

// What Windows says of where programs live; all empty under Wine's hosts.
struct MachineProgramFolders {
    // Steam's own folders, as the registry names them, the machine's
    // install path first.
    std::vector<std::filesystem::path> steamInstallations;
    std::vector<std::filesystem::path> programFolders;  // Program Files and its kin
    std::vector<std::filesystem::path> driveRoots;      // of the fixed drives
};
MachineProgramFolders ProgramFoldersOfThisMachine();

// One walk below one place.
struct ProgramSearch {
    std::string_view program;      // the file looked for, in any letter case
    int maxDepth = 0;              // how many levels below the place
    bool skipSystemFolder = false; // a prefix's drive_c: its "windows" folder is not entered
    std::function<bool()> spend;   // once for each folder listed; false ends the walk
};

// Adds to found the folders, at most maxDepth levels below place, that hold
// the program (on Linux a link to it counts too), in the order of their
// names. A folder found is not searched further, and a link (or junction)
// to a folder is never entered, though the place itself may be reached
// through one. False when spend ended the walk.
bool FindProgramBelow(const std::filesystem::path& place, const ProgramSearch& search,
                      std::vector<std::filesystem::path>& found);

}  // namespace orbx
