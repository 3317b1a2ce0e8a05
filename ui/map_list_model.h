#pragma once
// The map list as the window holds it: the map file names' bytes, in the
// map list's one order (analysis/map_list.h), shown by the list box
// `ListBoxMaps`. A name is decoded only when the list box draws it, so
// adding to a long list costs a search and an insert, not a pass over
// every item.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractListModel>

namespace orbx::ui {

class MapListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit MapListModel(QObject* parent = nullptr);

    const std::vector<std::string>& Names() const { return names_; }
    std::size_t Size() const { return names_.size(); }

    // True when a name equal to this one ignoring letter case is listed.
    bool Has(std::string_view name) const;
    // Adds a name at its sorted place, after any name equal to it.
    void Add(std::string name);
    // Replaces the list by these names, repeats kept, in the list's order.
    void Replace(std::vector<std::string> names);
    // Removes the items at these rows (ascending, each once); the items
    // left keep their selection.
    void RemoveRows(const std::vector<std::size_t>& rows);
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<std::string> names_;
};

}  // namespace orbx::ui
