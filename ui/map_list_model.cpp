#include "ui/map_list_model.h"

#include <algorithm>
#include <utility>

#include "analysis/map_list.h"
#include "ui/file_names.h"

namespace orbx::ui {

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

MapListModel::MapListModel(QObject* parent) : QAbstractListModel(parent) {}

bool MapListModel::Has(std::string_view name) const { return MapListHas(names_, name); }

void MapListModel::Add(std::string name) {
    const int row = static_cast<int>(MapListPlace(names_, name));
    beginInsertRows(QModelIndex(), row, row);
    names_.insert(names_.begin() + row, std::move(name));
    endInsertRows();
}

void MapListModel::Replace(std::vector<std::string> names) {
    // Sorting once gives the order that adding the names one by one would:
    // each after every name that sorts before or with it.
    SortMapList(names);
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
}

void MapListModel::RemoveRows(const std::vector<std::size_t>& rows) {
    const std::vector<Run> runs = Runs(rows);
    if (runs.size() <= kMostRunsOneByOne) {
        // From the last run up, so the rows of the runs above stay valid.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            beginRemoveRows(QModelIndex(), static_cast<int>(run->first), static_cast<int>(run->last));
            names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(run->first),
                         names_.begin() + static_cast<std::ptrdiff_t>(run->last) + 1);
            endRemoveRows();
        }
        return;
    }

    // Many scattered rows (a long list with many missing maps): one pass,
    // told to the views as a new layout in which the rows left move up and
    // the rows removed are gone, so the selection of the rows left stays.
    emit layoutAboutToBeChanged();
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
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const int row = index.row() >= 0 && static_cast<std::size_t>(index.row()) < newRow.size()
                            ? newRow[static_cast<std::size_t>(index.row())]
                            : -1;
        after << (row >= 0 ? createIndex(row, 0) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void MapListModel::Clear() {
    beginResetModel();
    names_.clear();
    endResetModel();
}

int MapListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant MapListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || static_cast<std::size_t>(index.row()) >= names_.size())
        return {};
    return NameToText(names_[static_cast<std::size_t>(index.row())]);
}

Qt::ItemFlags MapListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace orbx::ui
