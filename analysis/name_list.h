#pragma once
// A list of names kept in case-insensitive order that drops a name equal,
// ignoring letter case, to one already present: the spelling added first
// stays. The package list, MapSounds and MapTextures are of this kind.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "common/text.h"

namespace orbx {

class NameList {
public:
    using const_iterator = std::set<std::string, LessIgnoreCase>::const_iterator;

    // True when the name was added; false when an equal name was there.
    bool add(std::string name) { return items_.insert(std::move(name)).second; }
    bool contains(std::string_view name) const { return items_.find(name) != items_.end(); }
    // Deletes the entry equal to name ignoring case; true when there was one.
    bool erase(std::string_view name) {
        auto it = items_.find(name);
        if (it == items_.end()) return false;
        items_.erase(it);
        return true;
    }
    void clear() { items_.clear(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::set<std::string, LessIgnoreCase> items_;
};

using PackageList = NameList;

// What the map readers find in one map: its sky, the sounds its entities
// play and the texture files its surfaces use. Every read replaces it.
struct MapResourceSet {
    std::string sky;
    NameList sounds;
    NameList textures;

    void clear() {
        sky.clear();
        sounds.clear();
        textures.clear();
    }
};

}  // namespace orbx
