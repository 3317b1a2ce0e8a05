#pragma once
// A list of names kept in case-insensitive order that drops a name equal,
// ignoring letter case, to one already present: the spelling added first
// stays. The package list, MapSounds and MapTextures are of this kind.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orbx {

class NameList {
    // Keyed by the lower-cased name. A scan adds mostly names that are
    // already there, so additions are hash lookups; the order is made when
    // somebody walks the list.
    using Items = std::unordered_map<std::string, std::string>;
    using Sorted = std::vector<const std::string*>;

public:
    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        const_iterator() = default;
        explicit const_iterator(Sorted::const_iterator it) : it_(it) {}
        reference operator*() const { return **it_; }
        pointer operator->() const { return *it_; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(it_++); }
        const_iterator& operator--() {
            --it_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return it_ == other.it_; }

    private:
        Sorted::const_iterator it_;
    };

    // True when the name was added; false when an equal name was there.
    bool add(std::string_view name);
    bool contains(std::string_view name) const;
    // Deletes the entry equal to name ignoring case; true when there was one.
    bool erase(std::string_view name);
    void clear();
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // Walking the list sees it in order; adding or erasing ends a walk.
    const_iterator begin() const { return const_iterator(sorted().begin()); }
    const_iterator end() const { return const_iterator(sorted().end()); }
    // Visits every name in no particular order, which costs no sorting.
    template <typename Visit>
    void forEachInAnyOrder(Visit&& visit) const {
        for (const auto& item : items_) visit(item.second);
    }

private:
    const Sorted& sorted() const;

    Items items_;
    mutable Sorted sorted_;
    mutable bool sortedValid_ = true;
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
