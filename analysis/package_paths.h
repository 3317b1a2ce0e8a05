#pragma once
// Where a package list entry lives: the install directory followed by the
// entry, with "\" counting as a folder separator, found ignoring letter case.

#include <filesystem>
#include <string_view>

namespace orbx {

std::filesystem::path PackageEntryPath(std::string_view installDir, std::string_view entry);

// The "Exists" test: a file (not a folder) is there. A name holding "*" or
// "?" counts as existing when its first match, in name order, is a file.
bool PackageEntryExists(std::string_view installDir, std::string_view entry);

// Matches name against a pattern of "*" and "?" ignoring letter case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace orbx
