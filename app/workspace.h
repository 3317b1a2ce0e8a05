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

// The per-user workspace: $XDG_DATA_HOME/orbanex, by default
// ~/.local/share/orbanex.
std::filesystem::path DefaultWorkspaceFolder();

// The folder that "--workspace DIR" among args asks for, or the per-user
// workspace for "--workspace" with no folder after it (the desktop entry's
// form). Nothing when the option is not given.
std::optional<std::filesystem::path> WorkspaceOption(const std::vector<std::string>& args);

// Creates folder, copies into it each shipped file it lacks (a file of that
// name in any letter case counts as there; nothing is overwritten) and makes
// it the current folder. Returns why it failed, or nothing.
std::optional<std::string> EnterWorkspace(const std::filesystem::path& folder,
                                          const std::vector<std::filesystem::path>& shippedFolders);

}  // namespace orbx
