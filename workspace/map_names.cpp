#include "workspace/map_names.h"

#include <utility>

#include "analysis/map_list.h"

namespace orbx {

namespace {

// Past this many separate runs of rows, removing run by run would move the
// items behind each run once per run; one pass moves each item once.
constexpr std::size_t kMostRunsOneByOne = 16;

struct Run {
    std::size_t first;
    std::size_t last;
};

std::vector<Run> Runs(const std::vector<std::size_t>& rows) {
    std::vector<Run> runs;
    for (const std::size_t row : rows) {
        if (!runs.empty() && runs.back().last + 1 == row)
            runs.back().last = row;
        else
            runs.push_back({row, row});
    }
    return runs;
}

}  // namespace

bool MapNames::Has(std::string_view name) const { return MapListHas(names_, name); }

void MapNames::Add(std::string name) {
    const std::size_t row = MapListPlace(names_, name);
    watcher_->Inserting(row);
    names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(row), std::move(name));
    watcher_->Inserted();
}

void MapNames::Replace(std::vector<std::string> names) {
    // Sorting once gives the order that adding the names one by one would:
    // each after every name that sorts before or with it.
    SortMapList(names);
    watcher_->Resetting();
    names_ = std::move(names);
    watcher_->Reset();
}

void MapNames::RemoveRows(const std::vector<std::size_t>& rows) {
    const std::vector<Run> runs = Runs(rows);
    if (runs.size() <= kMostRunsOneByOne) {
        // From the last run up, so the rows of the runs above stay valid.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            watcher_->Removing(run->first, run->last);
            names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(run->first),
                         names_.begin() + static_cast<std::ptrdiff_t>(run->last) + 1);
            watcher_->Removed();
        }
        return;
    }

    // Many scattered rows (a long list with many missing maps): one pass,
    // in which the rows left move up and the rows removed are gone.
    watcher_->Reordering();
    std::vector<int> newRow(names_.size(), -1);
    std::size_t kept = 0;
    auto removed = rows.begin();
    for (std::size_t row = 0; row < names_.size(); ++row) {
        if (removed != rows.end() && *removed == row) {
            ++removed;
            continue;
        }
        newRow[row] = static_cast<int>(kept);
        if (kept != row) names_[kept] = std::move(names_[row]);
        ++kept;
    }
    names_.resize(kept);
    watcher_->Reordered(newRow);
}

void MapNames::Clear() {
    watcher_->Resetting();
    names_.clear();
    watcher_->Reset();
}

}  // namespace orbx
