/*
 * Keeps a set of names that ignores letter case, as an open-addressed hash table over a deque of
 * strings. Adding, looking up and erasing all go through Hash and find, which gives the slot of an
 * equal name or the free slot ending its probe run. find needs a table with slots: add grows one
 * first, the others return early without one. Sorted order is built only when a walk asks for it,
 * from a pointer cache that add and erase mark stale.
 */
#include "analysis/name_list.h"

#include <algorithm>
#include <stdexcept>

#include "common/text.h"

namespace orbx {

std::string ResourcePlaces::Folded(std::string_view name) { return ToLowerAscii(name); }

// The pieces are hashed as one run of bytes, so "/main/maps/" + "dm1" + ".bsp" hashes like the
// joined name. Letters are folded because Equal ignores case: equal names must start at the same
// slot or both would be kept.
std::uint32_t NameList::Hash(const Pieces& name) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::string_view piece : {name.first, name.second, name.third})
        for (char c : piece) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 0x100000001b3ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

bool NameList::Equal(const std::string& stored, const Pieces& name) {
    const std::string_view s = stored;
    const std::size_t a = name.first.size(), b = name.second.size();
    return s.size() == a + b + name.third.size() && EqualsIgnoreCase(s.substr(0, a), name.first) &&
           EqualsIgnoreCase(s.substr(a, b), name.second) && EqualsIgnoreCase(s.substr(a + b), name.third);
}

std::size_t NameList::find(const Pieces& name, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    // At most 3/4 of the slots are in use, so a free one always ends the loop.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.position == 0) return i;
        if (slot.hash == hash && Equal(names_[slot.position - 1], name)) return i;
    }
}

void NameList::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.position == 0) continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].position != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

bool NameList::add(std::string_view first, std::string_view second, std::string_view third) {
    if (names_.size() >= UINT32_MAX - 1) throw std::length_error("name list full");
    // With 16 slots the 12th name still fits (48 > 48 is false) and the 13th doubles the table (52
    // > 48). Growing after find would make its slot index stale.
    if ((names_.size() + 1) * 4 > slots_.size() * 3) grow();
    const Pieces name{first, second, third};
    const std::uint32_t hash = Hash(name);
    const std::size_t at = find(name, hash);
    if (slots_[at].position != 0) return false;
    std::string& stored = names_.emplace_back();
    stored.reserve(first.size() + second.size() + third.size());
    stored.append(first).append(second).append(third);
    slots_[at] = Slot{static_cast<std::uint32_t>(names_.size()), hash};
    sortedValid_ = false;
    return true;
}

bool NameList::contains(std::string_view name) const {
    if (slots_.empty()) return false;
    const Pieces pieces{name, {}, {}};
    return slots_[find(pieces, Hash(pieces))].position != 0;
}

bool NameList::erase(std::string_view name) {
    if (slots_.empty()) return false;
    const Pieces pieces{name, {}, {}};
    std::size_t hole = find(pieces, Hash(pieces));
    const std::uint32_t position = slots_[hole].position;
    if (position == 0) return false;

    // The last name moves into the erased one's place.
    const std::uint32_t last = static_cast<std::uint32_t>(names_.size());
    if (position != last) {
        const std::string& moving = names_.back();
        const Pieces movingPieces{moving, {}, {}};
        // This lookup compares stored names, so it must come before the last name is moved from.
        // Erasing the first of three names changes the third's position from 3 to 1.
        slots_[find(movingPieces, Hash(movingPieces))].position = position;
        names_[position - 1] = std::move(names_.back());
    }
    names_.pop_back();

    // Close the gap, so every name stays reachable from its home slot.
    const std::size_t mask = slots_.size() - 1;
    slots_[hole] = Slot{};
    for (std::size_t next = (hole + 1) & mask; slots_[next].position != 0; next = (next + 1) & mask) {
        const std::size_t home = slots_[next].hash & mask;
        // An entry stays when its home lies after the hole and no further than next, counting
        // around the table's end. With 16 slots, hole 15 and next 1, home 0 stays but home 15
        // moves; otherwise find would stop at the hole and miss it.
        const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (!movable) continue;
        slots_[hole] = slots_[next];
        slots_[next] = Slot{};
        hole = next;
    }
    sortedValid_ = false;
    return true;
}

void NameList::clear() {
    names_.clear();
    slots_.clear();
    sorted_.clear();
    sortedValid_ = true;
}

const NameList::Sorted& NameList::sorted() const {
    if (sortedValid_) return sorted_;
    sorted_.clear();
    sorted_.reserve(names_.size());
    for (const auto& name : names_) sorted_.push_back(&name);
    std::sort(sorted_.begin(), sorted_.end(),
              [](const std::string* a, const std::string* b) { return CompareIgnoreCase(*a, *b) < 0; });
    sortedValid_ = true;
    return sorted_;
}

}  // namespace orbx
