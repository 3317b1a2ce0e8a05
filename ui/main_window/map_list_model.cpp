/*
 * Turns each change of the map names into the signals Qt's views expect, and answers their
 * questions straight from those names without a second copy. Changes come in pairs: the first call
 * must come before the names change and its partner after, or the views' rows and selection fall
 * out of step.
 */
#include "ui/main_window/map_list_model.h"

#include "ui/shared/file_names.h"

namespace orbx::ui {

MapListModel::MapListModel(MapNames& names, QObject* parent) : QAbstractListModel(parent), names_(names) {
    names_.Watch(this);
}

// Uses the names reference once more, so the names must outlive this model.
MapListModel::~MapListModel() { names_.Watch(nullptr); }

void MapListModel::Inserting(std::size_t row) {
    beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
}

void MapListModel::Inserted() { endInsertRows(); }

void MapListModel::Removing(std::size_t first, std::size_t last) {
    beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
}

void MapListModel::Removed() { endRemoveRows(); }

void MapListModel::Resetting() { beginResetModel(); }

void MapListModel::Reset() { endResetModel(); }

// Told to the views as a new layout in which the rows left move up and the
// rows removed are gone, so the selection of the rows left stays.
void MapListModel::Reordering() { emit layoutAboutToBeChanged(); }

// newRow is indexed by old row and gives the new one, negative for a removed row. With row 1 of
// four removed it is {0, -1, 1, 2}: an index at row 2 moves to 1, one at row 1 becomes invalid.
void MapListModel::Reordered(const std::vector<int>& newRow) {
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const int row = index.row() >= 0 && static_cast<std::size_t>(index.row()) < newRow.size()
                            ? newRow[static_cast<std::size_t>(index.row())]
                            : -1;
        // Removed rows still get an entry, because the two lists are matched by position.
        after << (row >= 0 ? createIndex(row, 0) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

int MapListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.Size());
}

QVariant MapListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || static_cast<std::size_t>(index.row()) >= names_.Size())
        return {};
    return NameToText(names_.Names()[static_cast<std::size_t>(index.row())]);
}

Qt::ItemFlags MapListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace orbx::ui
