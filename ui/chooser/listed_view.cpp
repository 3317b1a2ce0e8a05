/*
 * Shows fixed rows at once and adds a folder's entries when a background read delivers them. Fill
 * starts a round and Show ends it; both keep the rows, the notice and readError_ in step.
 */
#include "ui/chooser/listed_view.h"

#include <QItemSelectionModel>

namespace orbx::ui {

// The notice makes room for itself through the callback, as setViewportMargins is protected in Qt.
ListedView::ListedView(ListedRows::IconOf icon, QWidget* parent)
    : QListView(parent),
      rows_(new ListedRows(std::move(icon), this)),
      listing_(new BackgroundListing(this)),
      notice_(new NoticeLine(*this, [this](int bottom) { setViewportMargins(0, 0, 0, bottom); })) {
    setModel(rows_);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int ListedView::count() const { return rows_->rowCount(); }

QString ListedView::Text(int row) const {
    const ListedEntry* entry = rows_->Entry(row);
    return entry ? entry->text : QString();
}

int ListedView::RowOf(const QString& text) const {
    for (int row = 0; row < count(); ++row)
        if (rows_->Entry(row)->text == text) return row;
    return -1;
}

int ListedView::currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void ListedView::setCurrentRow(int row) {
    selectionModel()->setCurrentIndex(rows_->index(row), QItemSelectionModel::ClearAndSelect);
}

void ListedView::Fill(std::vector<ListedEntry> head, BackgroundListing::Reader read) {
    readError_.clear();
    rows_->Reset(std::move(head));
    notice_->Show(QString());
    listing_->Start(std::move(read), [this](FolderListing listing) { Show(std::move(listing)); });
    // Asked only after Start, so the reading notice appears only while a read is still under way.
    if (listing_->Busy()) notice_->Show(ReadingNotice());
}

void ListedView::Show(FolderListing listing) {
    // Empty is not the same as unreadable: say which.
    readError_ = ReadErrorNotice(listing.error);
    rows_->Receive(std::move(listing.entries));
    notice_->Show(readError_);
}

}  // namespace orbx::ui
