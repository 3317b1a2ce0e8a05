#pragma once
// The rows of a chooser's list, kept as the plain vector the reading thread
// handed over: nothing is made for a row until the view paints it, so a
// folder of 300,000 entries costs the window thread next to nothing beyond
// the reading. A few fixed rows may come first (the folder list's path down
// from the root, each one step deeper than the one before); the folder's
// entries follow, one step below the last of them.

#include <functional>
#include <vector>

#include <QAbstractListModel>
#include <QIcon>

#include "ui/chooser/folder_listing.h"

namespace orbx::ui {

class ListedRows final : public QAbstractListModel {
public:
    // The role that holds a row's indentation depth.
    static constexpr int kDepthRole = Qt::UserRole + 1;
    // A row's icon, asked for the rows painted only; head tells a fixed row.
    using IconOf = std::function<QIcon(const ListedEntry& entry, bool head)>;

    ListedRows(IconOf icon, QObject* parent);
    // A large list is freed off the window thread, so closing a dialog that
    // holds one never holds the window.
    ~ListedRows() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Drops every row; the fixed rows head show at once.
    void Reset(std::vector<ListedEntry> head);
    // Shows entries after the rows shown, all in one change: the view lays
    // out rows of one height in one pass, which costs it less than the
    // turns of the event loop a slice at a time would.
    void Receive(std::vector<ListedEntry> entries);

    int HeadRows() const { return static_cast<int>(head_.size()); }
    bool IsHead(int row) const { return row >= 0 && row < HeadRows(); }
    // The entry at a row shown, or nothing.
    const ListedEntry* Entry(int row) const;

private:
    IconOf icon_;
    std::vector<ListedEntry> head_;
    std::vector<ListedEntry> body_;
};

}  // namespace orbx::ui
