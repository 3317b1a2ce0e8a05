#pragma once
// A list of names kept in case-insensitive order that drops a name equal,
// ignoring letter case, to one already present: the spelling added first
// stays. The package list, MapSounds and MapTextures are of this kind.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orbx {

class NameList {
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
    bool add(std::string_view name) { return add(name, {}, {}); }
    // Adds first + second + third as one name, made only when it is new:
    // a scan adds mostly names that are already there.
    bool add(std::string_view first, std::string_view second, std::string_view third = {});
    bool contains(std::string_view name) const;
    // Deletes the entry equal to name ignoring case; true when there was one.
    bool erase(std::string_view name);
    void clear();
    std::size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    // Walking the list sees it in order; adding or erasing ends a walk.
    const_iterator begin() const { return const_iterator(sorted().begin()); }
    const_iterator end() const { return const_iterator(sorted().end()); }
    // Visits every name in no particular order, which costs no sorting.
    template <typename Visit>
    void forEachInAnyOrder(Visit&& visit) const {
        for (const auto& name : names_) visit(name);
    }

private:
    // A name in up to three pieces, so a joined name is looked up unmade.
    struct Pieces {
        std::string_view first, second, third;
    };
    // Each name once, plus a table of positions found by a hash of the
    // name's lower-cased bytes: a list of millions of names costs little
    // more than their bytes. Positions are 1-based; 0 marks a free slot.
    struct Slot {
        std::uint32_t position = 0;
        std::uint32_t hash = 0;
    };
    static std::uint32_t Hash(const Pieces& name);
    static bool Equal(const std::string& stored, const Pieces& name);
    // The slot holding name, or the free slot where it would go.
    std::size_t find(const Pieces& name, std::uint32_t hash) const;
    void grow();
    const Sorted& sorted() const;

    std::deque<std::string> names_;  // stays put as it grows
    std::vector<Slot> slots_;        // a power of two in size, at most 3/4 full
    mutable Sorted sorted_;
    mutable bool sortedValid_ = true;
};

using PackageList = NameList;

// Where in its map each texture and sound was first found ("texture
// information record 3", "line 12"), kept only when a scan tells each
// package entry's sources: most scans need none of it.
struct ResourcePlaces {
    bool wanted = false;
    // How the readers name a line of the text they read: "entity text line "
    // in a compiled map, "line " in a map source.
    std::string linePrefix = "line ";
    std::unordered_map<std::string, std::string> textures;  // lower-cased name -> place
    std::unordered_map<std::string, std::string> sounds;

    // Records name's place the first time, when places are wanted.
    void note(std::unordered_map<std::string, std::string>& table, std::string_view name, std::string place) {
        if (wanted) table.try_emplace(Folded(name), std::move(place));
    }
    void noteLine(std::unordered_map<std::string, std::string>& table, std::string_view name, std::size_t line) {
        if (wanted) note(table, name, linePrefix + std::to_string(line));
    }
    std::string placeOf(const std::unordered_map<std::string, std::string>& table, std::string_view name) const {
        const auto it = table.find(Folded(name));
        return it == table.end() ? std::string() : it->second;
    }
    void clear() {
        textures.clear();
        sounds.clear();
    }
    static std::string Folded(std::string_view name);
};

// What the map readers find in one map: its sky, the sounds its entities
// play and the texture files its surfaces use. Every read replaces it.
struct MapResourceSet {
    std::string sky;
    NameList sounds;
    NameList textures;
    ResourcePlaces places;

    void clear() {
        sky.clear();
        sounds.clear();
        textures.clear();
        places.clear();
    }
};

}  // namespace orbx
