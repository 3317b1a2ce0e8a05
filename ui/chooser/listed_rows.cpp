#include "ui/chooser/listed_rows.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace orbx::ui {

namespace {

constexpr std::size_t kFewRows = 10000;

// Freeing a few hundred thousand names takes the window tens of
// milliseconds; a thread of its own frees them instead. A small list is
// freed here, where a thread would cost more than it saves.
void FreeAside(std::vector<ListedEntry> rows) {
    if (rows.size() < kFewRows) return;
    try {
        std::thread([rows = std::move(rows)]() mutable { rows = {}; }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the rows go with the failed thread's function, here.
    }
}

}  // namespace

ListedRows::ListedRows(IconOf icon, QObject* parent) : QAbstractListModel(parent), icon_(std::move(icon)) {}

ListedRows::~ListedRows() { FreeAside(std::move(body_)); }

int ListedRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : HeadRows() + static_cast<int>(body_.size());
}

const ListedEntry* ListedRows::Entry(int row) const {
    if (row < 0) return nullptr;
    if (IsHead(row)) return &head_[static_cast<std::size_t>(row)];
    const auto inBody = static_cast<std::size_t>(row - HeadRows());
    return inBody < body_.size() ? &body_[inBody] : nullptr;
}

QVariant ListedRows::data(const QModelIndex& index, int role) const {
    const ListedEntry* entry = index.isValid() ? Entry(index.row()) : nullptr;
    if (!entry) return {};
    switch (role) {
        case Qt::DisplayRole:
            return entry->text;
        case Qt::DecorationRole:
            return icon_ ? icon_(*entry, IsHead(index.row())) : QIcon();
        case kDepthRole:
            return IsHead(index.row()) ? index.row() : HeadRows();
        default:
            return {};
    }
}

void ListedRows::Reset(std::vector<ListedEntry> head) {
    beginResetModel();
    std::vector<ListedEntry> old = std::move(body_);
    body_ = {};
    head_ = std::move(head);
    endResetModel();
    FreeAside(std::move(old));
}

void ListedRows::Receive(std::vector<ListedEntry> entries) {
    if (entries.empty()) return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(entries.size()) - 1);
    if (body_.empty())
        body_ = std::move(entries);
    else
        body_.insert(body_.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    endInsertRows();
}

}  // namespace orbx::ui
