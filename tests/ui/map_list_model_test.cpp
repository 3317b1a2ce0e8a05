// The map list as its list box shows it: the workspace's names, kept as
// bytes in the map list's order, shown decoded, and removals that leave the
// other items' selection alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QItemSelectionModel>
#include <QListView>

#include "ui/shared/file_names.h"
#include "ui/main_window/map_list_model.h"

namespace orbx::uitest {
namespace {

using Names = std::vector<std::string>;

// The names of the selected items, top down.
Names Selected(const QListView& view, const MapNames& list) {
    Names names;
    for (std::size_t row = 0; row < list.Size(); ++row)
        if (view.selectionModel()->isRowSelected(static_cast<int>(row), QModelIndex()))
            names.push_back(list.Names()[row]);
    return names;
}

void SelectRows(QListView& view, const std::vector<int>& rows) {
    QItemSelection selection;
    for (const int row : rows) selection.select(view.model()->index(row, 0), view.model()->index(row, 0));
    view.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

TEST(MapListModel, AddsInTheMapListOrderAndShowsTheBytesDecoded) {
    MapNames list;
    ui::MapListModel model(list);
    for (const char* name : {"dm_canyon.bsp", "DM1.bsp", "caf\xe9.bsp", "dm1.bsp", "a.map"}) list.Add(name);
    EXPECT_EQ(list.Names(), (Names{"a.map", "caf\xe9.bsp", "DM1.bsp", "dm1.bsp", "dm_canyon.bsp"}));
    EXPECT_TRUE(list.Has("CAF\xe9.BSP"));
    EXPECT_FALSE(list.Has("caf\xc9.bsp"));

    ASSERT_EQ(model.rowCount(), 5);
    const QString shown = model.index(1, 0).data().toString();
    EXPECT_EQ(shown, ui::NameToText("caf\xe9.bsp"));
    EXPECT_EQ(ui::TextToName(shown), "caf\xe9.bsp");

    list.Replace({"b.bsp", "A.bsp", "b.bsp"});
    EXPECT_EQ(list.Names(), (Names{"A.bsp", "b.bsp", "b.bsp"}));
    list.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}

// A few runs of rows go one run at a time; many scattered rows go in one
// pass. Either way the rows left keep their selection and their order.
TEST(MapListModel, RemovingRowsKeepsTheSelectionOfTheRowsLeft) {
    struct Case {
        int size;
        int every;  // every n-th row goes
    };
    for (const Case c : {Case{10, 4}, Case{200, 2}, Case{200, 3}}) {
        MapNames list;
        ui::MapListModel model(list);
        Names names;
        for (int i = 0; i < c.size; ++i) names.push_back("m" + std::to_string(1000 + i) + ".bsp");
        list.Replace(names);
        QListView view;
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setModel(&model);

        std::vector<int> selectedRows;
        std::vector<std::size_t> removed;
        Names left, leftSelected;
        for (int i = 0; i < c.size; ++i) {
            const bool goes = i % c.every == 0;
            const bool selected = i % 5 == 1 || i % 5 == 0;
            if (selected) selectedRows.push_back(i);
            if (goes)
                removed.push_back(static_cast<std::size_t>(i));
            else
                left.push_back(names[i]);
            if (!goes && selected) leftSelected.push_back(names[i]);
        }
        SelectRows(view, selectedRows);
        view.selectionModel()->setCurrentIndex(model.index(c.size - 1, 0), QItemSelectionModel::NoUpdate);

        list.RemoveRows(removed);
        EXPECT_EQ(list.Names(), left) << c.size << "/" << c.every;
        EXPECT_EQ(model.rowCount(), static_cast<int>(left.size()));
        EXPECT_EQ(Selected(view, list), leftSelected) << c.size << "/" << c.every;
        // The current item (the last, which stays in every case) is still
        // the current one.
        EXPECT_EQ(view.currentIndex().row(), model.rowCount() - 1);
    }
}

}  // namespace
}  // namespace orbx::uitest
