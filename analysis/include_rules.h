#pragma once
// Include list entries: plain install-relative paths, or rules holding the
// placeholder "<MAP>" (any letter case) that yield one path per map.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/name_list.h"

namespace orbx {

// A map list entry without its extension (everything from its last "." on).
std::string BaseName(std::string_view mapEntry);

bool IsIncludeRule(std::string_view entry);

// The rule with every "<MAP>" (any case) replaced by baseName, left to right.
std::string ExpandIncludeRule(std::string_view entry, std::string_view baseName);

enum class IncludeMode { Add, Remove };

// For every map in mapList: adds the expansion to, or removes it from, the
// package list. Does not test whether entry is a rule.
void ApplyIncludeRule(std::string_view entry, IncludeMode mode, const std::vector<std::string>& mapList,
                      PackageList& packageList);

// The include list's Delete for one entry: a rule is removed for every map,
// a plain entry is deleted from the package list.
void RemoveIncludeEntry(std::string_view entry, const std::vector<std::string>& mapList, PackageList& packageList);

// The scan's and the include list Load's treatment of one entry: a rule is
// added for every map, a plain entry is added unchanged.
void AddIncludeEntry(std::string_view entry, const std::vector<std::string>& mapList, PackageList& packageList);

}  // namespace orbx
