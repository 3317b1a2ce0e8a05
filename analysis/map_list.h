#pragma once
// The map list's order, shared by the window's list and orbx so that both
// report missing maps, and keep the first spelling of a path, alike.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orbx {

// Case-insensitive alphabetical order: bytes compared as unsigned with the
// letters A to Z folded, so "dm1.bsp" sorts before "dm_canyon.bsp" whatever
// the user's language. Names are bytes and need no decoding to be ordered.
bool MapListLess(std::string_view a, std::string_view b);

// Where a new name goes in a list in that order: after every item that
// sorts before it or with it.
std::size_t MapListPlace(const std::vector<std::string>& items, std::string_view name);

// True when items, in that order, hold a name equal to name ignoring letter
// case (A to Z), the way Add tells that a map is listed already.
bool MapListHas(const std::vector<std::string>& items, std::string_view name);

// Puts names in map list order; names that compare equal keep their order,
// as adding them one at a time would.
void SortMapList(std::vector<std::string>& names);

}  // namespace orbx
