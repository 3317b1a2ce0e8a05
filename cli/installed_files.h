#pragma once
// The list of what the Windows setup installed: "setup-files.txt" in the
// installed folder, one path a line relative to that folder, made when
// the setup is built. Uninstalling removes these files and nothing else,
// so a file the user put beside them stays.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbx::cli {

inline constexpr const char* kInstalledFilesName = "setup-files.txt";

// The paths, with "/" between names, or why the text is not such a list.
// A line must name a file below the folder: no drive, no colon, no root,
// no empty, "." or ".." name, no control character.
std::optional<std::vector<std::string>> ParseInstalledFiles(std::string_view text, std::string& error);

// The folders on the way to the files, each once, deepest first: the order
// in which they can be removed once empty.
std::vector<std::string> FoldersOfInstalledFiles(const std::vector<std::string>& files);

}  // namespace orbx::cli
