// orbx find-install: the game's install folders in the places where Windows
// games live on Linux, found as a first start of the windows program finds
// them.

#include <cstdio>
#include <string>

#include "platform/path_bytes.h"
#include "app/game_places.h"
#include "cli/commands.h"
#include "cli/options.h"

namespace orbx::cli {

namespace {

const char* kHelpHead =
    "usage: orbx find-install [--places]\n"
    "\n"
    "Prints each folder that holds Dravik.exe (in any letter case), one a\n"
    "line, found in the places where Windows games live on Linux: up to four\n"
    "folder levels below the drive_c of each Wine prefix ($WINEPREFIX, ~/.wine,\n"
    "and the prefixes of winetricks, Bottles, PlayOnLinux, CrossOver, Lutris\n"
    "and Heroic) and of each Proton prefix, and up to two below the\n"
    "steamapps/common of each Steam library named in Steam's\n"
    "libraryfolders.vdf (native, Flatpak and Snap Steam). Exit status: 0 when\n"
    "at least one folder was found, 1 when none was.\n"
    "\n";

// Either character counts, so a carriage return alone is enough: a script reading the output by
// lines could split on it as well.
bool HoldsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// Collects the candidate places from the process environment, searches them, and keeps standard
// output to bare paths, with every remark on standard error.
int RunFindInstallCommand(const std::vector<std::string>& args) {
    bool placesOnly = false;
    // The table keeps a reference to placesOnly, so the flag must outlive the parsing.
    CommandSyntax syntax{"find-install", kHelpHead,
                         {{{"--places"}, "",
                           "print the places that are searched instead, one a line:\n"
                           "what a user knows it by, a tab, then the folder",
                           SetFlag(placesOnly)}},
                         ""};
    // The one option, two spaces in, ends at column 10, so the texts can start well left of the
    // default 23.
    syntax.helpColumn = 13;
    if (const auto status = ParseCommandLine(syntax, args)) return *status;

    const std::vector<GamePlace> places = WindowsGamePlaces(PlaceEnvironment::FromProcess());
    // Listing the places succeeds even when there are none, and no folder is searched for the
    // game.
    if (placesOnly) {
        for (const GamePlace& place : places)
            std::printf("%s\t%s\n", place.label.c_str(), BytesOfPath(place.folder).c_str());
        return kExitOk;
    }
    // Counts the lines that reached standard output, which can be fewer than the folders found.
    int printed = 0;
    const std::vector<std::filesystem::path> found = FindGameInstalls(places);
    for (const auto& folder : found) {
        // One folder a line is what scripts read: a name that would split
        // into two lines is told, not printed.
        const std::string name = BytesOfPath(folder);
        if (HoldsLineBreak(name)) {
            std::fprintf(stderr, "orbx find-install: left out a folder whose name holds a line break\n");
            continue;
        }
        std::printf("%s\n", name.c_str());
        ++printed;
    }
    // Tests found, not printed. If the only install is in a folder named "a\nb", found holds 1 and
    // printed stays 0: the user sees the left-out message, not this one, and the status is still
    // 1.
    if (found.empty())
        std::fprintf(stderr,
                     "orbx find-install: no %s found in %zu place%s (Wine prefixes, Steam libraries, Proton "
                     "prefixes; --places lists them)\n",
                     kGameProgram, places.size(), places.size() == 1 ? "" : "s");
    return printed > 0 ? kExitOk : kExitFailure;
}

}  // namespace orbx::cli
