#pragma once
// The map list's names: file names' bytes, kept in the map list's one order
// (analysis/map_list.h). A list view that shows them hears of each change
// before and after it is made, so it can keep its selection on the rows
// that stay.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orbx {

class MapNamesWatcher {
public:
    virtual ~MapNamesWatcher() = default;
    virtual void Inserting(std::size_t row) = 0;
    virtual void Inserted() = 0;
    virtual void Removing(std::size_t first, std::size_t last) = 0;
    virtual void Removed() = 0;
    virtual void Resetting() = 0;
    virtual void Reset() = 0;
    // Many rows went in one pass; newRow gives each old row's new row, or
    // -1 for a row that went.
    virtual void Reordering() = 0;
    virtual void Reordered(const std::vector<int>& newRow) = 0;
};

class MapNames {
public:
    const std::vector<std::string>& Names() const { return names_; }
    std::size_t Size() const { return names_.size(); }

    // True when a name equal to this one ignoring letter case is listed.
    bool Has(std::string_view name) const;
    // Adds a name at its sorted place, after any name equal to it.
    void Add(std::string name);
    // Replaces the list by these names, repeats kept, in the list's order.
    void Replace(std::vector<std::string> names);
    // Removes the items at these rows (ascending, each once).
    void RemoveRows(const std::vector<std::size_t>& rows);
    void Clear();

    // One watcher at a time; null for none.
    void Watch(MapNamesWatcher* watcher) { watcher_ = watcher ? watcher : &none_; }

private:
    class NoWatcher final : public MapNamesWatcher {
        void Inserting(std::size_t) override {}
        void Inserted() override {}
        void Removing(std::size_t, std::size_t) override {}
        void Removed() override {}
        void Resetting() override {}
        void Reset() override {}
        void Reordering() override {}
        void Reordered(const std::vector<int>&) override {}
    };

    std::vector<std::string> names_;
    NoWatcher none_;
    MapNamesWatcher* watcher_ = &none_;
};

}  // namespace orbx
