#pragma once
// The map list as the list box `ListBoxMaps` shows it: a view of the
// workspace's map names, which are bytes. A name is decoded only when the
// list box draws it, so adding to a long list costs a search and an
// insert, not a pass over every item; removals leave the selection of the
// rows that stay.

#include <QAbstractListModel>

#include "workspace/map_names.h"

namespace orbx::ui {

class MapListModel final : public QAbstractListModel, private MapNamesWatcher {
    Q_OBJECT
public:
    // Watches names from now until it is destroyed.
    explicit MapListModel(MapNames& names, QObject* parent = nullptr);
    ~MapListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void Inserting(std::size_t row) override;
    void Inserted() override;
    void Removing(std::size_t first, std::size_t last) override;
    void Removed() override;
    void Resetting() override;
    void Reset() override;
    void Reordering() override;
    void Reordered(const std::vector<int>& newRow) override;

    MapNames& names_;
};

}  // namespace orbx::ui
