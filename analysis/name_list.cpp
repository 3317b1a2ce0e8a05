#include "analysis/name_list.h"

#include <algorithm>

#include "common/text.h"

namespace orbx {

namespace {

// Folding into one reused buffer keeps repeated additions free of allocations.
const std::string& Folded(std::string_view name) {
    thread_local std::string key;
    FoldInto(name, key);
    return key;
}

}  // namespace

bool NameList::add(std::string_view name) {
    const std::string& key = Folded(name);
    if (items_.find(key) != items_.end()) return false;
    items_.emplace(key, std::string(name));
    sortedValid_ = false;
    return true;
}

bool NameList::contains(std::string_view name) const { return items_.find(Folded(name)) != items_.end(); }

bool NameList::erase(std::string_view name) {
    auto it = items_.find(Folded(name));
    if (it == items_.end()) return false;
    items_.erase(it);
    sortedValid_ = false;
    return true;
}

void NameList::clear() {
    items_.clear();
    sorted_.clear();
    sortedValid_ = true;
}

const NameList::Sorted& NameList::sorted() const {
    if (sortedValid_) return sorted_;
    // Order by the folded key: the same as comparing the names ignoring case.
    std::vector<const Items::value_type*> pairs;
    pairs.reserve(items_.size());
    for (const auto& item : items_) pairs.push_back(&item);
    std::sort(pairs.begin(), pairs.end(), [](auto* a, auto* b) { return a->first < b->first; });
    sorted_.clear();
    for (const auto* pair : pairs) sorted_.push_back(&pair->second);
    sortedValid_ = true;
    return sorted_;
}

}  // namespace orbx
