#pragma once
// A working folder for a program started from the desktop menu, whose
// current folder is the home folder: the files the program reads from its
// working folder are seeded there from the shipped copies.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orbx {

// The files that ship beside the programs and are read from the working
// folder: the three stock lists and the two icons.
const std::vector<std::string>& ShippedWorkspaceFiles();

// Where the shipped files are looked for, in this order: the running
// program's own folder (a build tree), then <prefix>/share/orbanex beside
// its bin folder, as the stub search does.
std::vector<std::filesystem::path> ShippedFileFolders();

// Whether the working folder's three stock lists are still the shipped ones,
// byte for byte: example lists that know nothing of the user's install.
bool HoldsShippedStockLists(const std::filesystem::path& workingFolder,
                            const std::vector<std::filesystem::path>& shippedFolders = ShippedFileFolders());

// The per-user workspace: $XDG_DATA_HOME/orbanex, by default
// ~/.local/share/orbanex.
std::filesystem::path DefaultWorkspaceFolder();

// What `orbanex [--workspace [DIR]] [FILE...]` asks for.
struct ProgramArguments {
    bool help = false;     // --help or -h: print the usage and end
    bool version = false;  // --version: print the version and end
    // The folder "--workspace DIR" or "--workspace=DIR" names, or the
    // per-user workspace for "--workspace" with no folder after it (the
    // desktop entry's form). Nothing when the option is not given.
    std::optional<std::filesystem::path> workspace;
    // The map list (".dml") and include list (".dil") files to load, in the
    // order given, each made absolute against the folder the program was
    // started in.
    std::vector<std::filesystem::path> listFiles;
    // Options not known, as given.
    std::vector<std::string> unknownOptions;
    // Files of another kind, as given.
    std::vector<std::string> refused;
};

// A file argument right after "--workspace" is a list file to load, not
// the folder, when its name ends in ".dml" or ".dil" (a desktop's "open
// with" passes files that way); "--" ends the options.
ProgramArguments ParseProgramArguments(const std::vector<std::string>& args,
                                       const std::filesystem::path& startFolder);

// Whether a file name ends in ".dml" or ".dil", in any letter case.
// The text `orbanex --help` prints.
std::string ProgramUsage();

bool IsMapListFile(const std::filesystem::path& file);
bool IsIncludeListFile(const std::filesystem::path& file);

// Creates folder, copies into it each shipped file it lacks (a file of that
// name in any letter case counts as there; nothing is overwritten) and makes
// it the current folder. Returns why it failed, or nothing.
std::optional<std::string> EnterWorkspace(const std::filesystem::path& folder,
                                          const std::vector<std::filesystem::path>& shippedFolders);

}  // namespace orbx
