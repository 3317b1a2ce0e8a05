#include "analysis/map_list.h"

#include <algorithm>

#include "common/text.h"

namespace orbx {

bool MapListLess(std::string_view a, std::string_view b) { return CompareIgnoreCase(a, b) < 0; }

std::size_t MapListPlace(const std::vector<std::string>& items, std::string_view name) {
    const auto place = std::upper_bound(items.begin(), items.end(), name,
                                        [](std::string_view n, const std::string& item) { return MapListLess(n, item); });
    return static_cast<std::size_t>(place - items.begin());
}

bool MapListHas(const std::vector<std::string>& items, std::string_view name) {
    // Equal ignoring letter case is equal in the order, so the one that
    // would be listed sits right before name's place.
    const std::size_t place = MapListPlace(items, name);
    return place > 0 && !MapListLess(items[place - 1], name);
}

void SortMapList(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return MapListLess(a, b); });
}

}  // namespace orbx
