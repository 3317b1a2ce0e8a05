#pragma once
// What the file list and the folder list have in common: a list over the
// rows of a folder read on a thread of its own, with a line at its foot
// that says when the folder is still being read or cannot be read. Every
// row has the same height, so the view measures one and lays out a folder
// of 300,000 entries at once.

#include <vector>

#include <QListView>

#include "ui/chooser/folder_listing.h"
#include "ui/chooser/listed_rows.h"

namespace orbx::ui {

class ListedView : public QListView {
    Q_OBJECT
public:
    // The rows shown, as a list widget counts them.
    int count() const;
    // The text of a row shown; empty for no such row.
    QString Text(int row) const;
    // The first row that shows text, or -1.
    int RowOf(const QString& text) const;
    int currentRow() const;
    // Makes row the current row and the only one selected.
    void setCurrentRow(int row);

    // Why the folder could not be read (in full); empty when it could.
    const QString& ReadError() const { return readError_; }
    // Whether the folder is still being read.
    bool Listing() const { return listing_->Busy(); }
    // The line at the foot of the list (empty when none shows).
    QString Notice() const { return notice_->Text(); }

protected:
    ListedView(ListedRows::IconOf icon, QWidget* parent);

    // Shows the fixed rows head at once, then the entries read finds, after
    // them; a filling under way is dropped.
    void Fill(std::vector<ListedEntry> head, BackgroundListing::Reader read);
    const ListedRows& Rows() const { return *rows_; }

private:
    void Show(FolderListing listing);

    ListedRows* rows_;
    BackgroundListing* listing_;
    NoticeLine* notice_;
    QString readError_;
};

}  // namespace orbx::ui
