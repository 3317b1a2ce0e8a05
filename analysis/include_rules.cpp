/*
 * Turns include list entries into changes of the package list. A rule is expanded once per map,
 * with that map's base name, and each result is added or erased; a plain entry goes to the list as
 * it stands. Testing and replacing search for the same constant, so whatever counts as a rule also
 * gets expanded.
 */
#include "analysis/include_rules.h"

#include "common/text.h"

namespace orbx {

namespace {
constexpr std::string_view kPlaceholder = "<MAP>";
}

std::string BaseName(std::string_view mapEntry) {
    // Only the last dot cuts: "dm1.v2.bsp" gives "dm1.v2".
    const auto dot = mapEntry.rfind('.');
    return std::string(dot == std::string_view::npos ? mapEntry : mapEntry.substr(0, dot));
}

bool IsIncludeRule(std::string_view entry) { return ContainsIgnoreCase(entry, kPlaceholder); }

std::string ExpandIncludeRule(std::string_view entry, std::string_view baseName) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = FindIgnoreCase(entry, kPlaceholder); at != std::string_view::npos;
         at = FindIgnoreCase(entry, kPlaceholder, from)) {
        out += entry.substr(from, at - from);
        out += baseName;
        // Goes on in entry, not in out, so a base name that holds the placeholder itself is not
        // expanded again.
        from = at + kPlaceholder.size();
    }
    out += entry.substr(from);
    return out;
}

void ApplyIncludeRule(std::string_view entry, IncludeMode mode, const std::vector<std::string>& mapList,
                      PackageList& packageList) {
    for (const auto& map : mapList) {
        std::string expansion = ExpandIncludeRule(entry, BaseName(map));
        if (mode == IncludeMode::Add)
            packageList.add(std::move(expansion));
        else
            packageList.erase(expansion);
    }
}

void RemoveIncludeEntry(std::string_view entry, const std::vector<std::string>& mapList, PackageList& packageList) {
    if (IsIncludeRule(entry))
        ApplyIncludeRule(entry, IncludeMode::Remove, mapList, packageList);
    else
        packageList.erase(entry);
}

void AddIncludeEntry(std::string_view entry, const std::vector<std::string>& mapList, PackageList& packageList) {
    if (IsIncludeRule(entry))
        ApplyIncludeRule(entry, IncludeMode::Add, mapList, packageList);
    else
        packageList.add(std::string(entry));
}

}  // namespace orbx
