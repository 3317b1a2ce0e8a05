/*
 * Shows the path from the root to the current folder with that folder's subfolders below it,
 * beside a combo box of starting places, and keeps the two in step. Opening an entry or choosing a
 * place ends in SetFolder, which normalises the path, rebuilds the rows through Fill and emits
 * FolderChanged. The combo box answers that signal by selecting the place that holds the new
 * folder. Rows in both widgets carry their path as bytes in item data, so a label is free to
 * differ from the path it opens. The folder list must exist first, because the drive list reads it
 * while being built.
 */
#include "ui/folder_list.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include <QDir>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

#include "app/game_places.h"
#include "ui/file_names.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 10;

// Draws each entry indented by its depth in the tree.
class IndentDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem indented(option);
        // Only the left edge moves: at depth 3 the entry starts 30 pixels further in and its right
        // edge stays put, so the row gets narrower.
        indented.rect.setLeft(option.rect.left() + kIndentPixels * index.data(kDepthRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += kIndentPixels * index.data(kDepthRole).toInt();
        return size;
    }
};

// Rows store the native bytes, not the label, so PathOf gives back the exact path even for a name
// that does not survive conversion to text.
QByteArray PathBytes(const fs::path& path) { return QByteArray::fromStdString(path.native()); }

fs::path PathOf(const QByteArray& bytes) { return fs::path(bytes.toStdString()); }

// An absolute folder path without "." or ".." and without a trailing
// separator (except the root's own).
fs::path Normal(const fs::path& folder) {
    std::error_code ec;
    fs::path path = fs::absolute(folder, ec);
    if (ec) path = folder;
    path = path.lexically_normal();
    // "/home/ann/../bob/" becomes "/home/bob/" above, which has no file name, and parent_path()
    // then drops the separator. "/" has no file name either, but equals its root path and stays.
    // The work is on the text alone, so symbolic links are not resolved.
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
    return path;
}

QString EntryText(const fs::path& folder) {
    // The root has no file name, so its whole path is the label; otherwise the row would be blank.
    if (folder == folder.root_path()) return NameToText(folder.native());
    return NameToText(folder.filename().native());
}

// The subfolders of folder: the visible ones, then the hidden ones (a game
// in a Wine prefix or a Steam library sits below a hidden folder of the
// home), each group ordered by name ignoring letter case. A folder that
// cannot be read has none.
std::vector<fs::path> Subfolders(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    // The error_code forms keep an unreadable folder from throwing. An error partway ends the
    // loop, and the entries found until then are still listed.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // The sort below calls front() on each name, which needs at least one character.
        if (it->path().filename().empty()) continue;
        std::error_code typeError;
        // This follows symbolic links, so a link to a folder is listed too. An entry whose type
        // cannot be read is left out without ending the loop.
        if (it->is_directory(typeError)) found.push_back(it->path());
    }
    const auto hidden = [](const fs::path& p) { return p.filename().native().front() == '.'; };
    std::sort(found.begin(), found.end(), [&](const fs::path& a, const fs::path& b) {
        if (hidden(a) != hidden(b)) return hidden(b);
        const int order = QString::compare(NameToText(a.filename().native()), NameToText(b.filename().native()),
                                           Qt::CaseInsensitive);
        // Names equal but for case are ordered by their bytes, so "Maps" comes before "maps" and
        // the order does not change between readings.
        return order != 0 ? order < 0 : a.filename().native() < b.filename().native();
    });
    return found;
}

// Compares name by name, not as a string prefix: "/home/ann" holds "/home/ann/maps" but not
// "/home/anna". A folder also holds itself.
bool Contains(const fs::path& place, const fs::path& folder) {
    auto p = place.begin();
    auto f = folder.begin();
    for (; p != place.end(); ++p, ++f) {
        if (p->empty()) continue;  // the empty name after a trailing separator
        if (f == folder.end() || *p != *f) return false;
    }
    return true;
}

}  // namespace

TFolderList::TFolderList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("DirectoryListBox"));
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OpenEntry(row(item)); });
    std::error_code ec;
    const fs::path start = fs::current_path(ec);
    folder_ = Normal(ec ? fs::path("/") : start);
    // No FolderChanged is emitted for the starting folder, so whoever connects later must read
    // Folder() once itself.
    Fill();
}

bool TFolderList::SetFolder(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return false;
    const fs::path normal = Normal(folder);
    // Compared after normalising, so another spelling of the current folder, such as one with a
    // trailing separator, causes no rebuild and no signal.
    if (normal == folder_) return true;
    folder_ = normal;
    Fill();
    emit FolderChanged();
    return true;
}

void TFolderList::Reread() { Fill(); }

void TFolderList::OpenEntry(int row) {
    const QListWidgetItem* entry = item(row);
    if (!entry) return;
    // PathOf makes a separate path before SetFolder runs; Fill deletes the entry itself.
    SetFolder(PathOf(entry->data(kPathRole).toByteArray()));
}

void TFolderList::keyPressEvent(QKeyEvent* event) {
    // Enter is handled and accepted here so that it opens the folder and does not go on to the
    // dialog, where it would press the default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
        OpenEntry(currentRow());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TFolderList::Fill() {
    clear();
    std::vector<fs::path> ancestors;
    // For "/home/ann" this collects "/home/ann", "/home" and "/", then stops because "/" has no
    // relative part. The reversal below puts the root first.
    for (fs::path step = folder_;; step = step.parent_path()) {
        ancestors.push_back(step);
        if (step == step.parent_path() || !step.has_relative_path()) break;
    }
    std::reverse(ancestors.begin(), ancestors.end());

    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [&](const fs::path& folder, int depth, const QIcon& icon) {
        auto* entry = new QListWidgetItem(icon, EntryText(folder), this);
        entry->setData(kPathRole, PathBytes(folder));
        entry->setData(kDepthRole, depth);
        return entry;
    };
    int depth = 0;
    QListWidgetItem* current = nullptr;
    // The loop leaves current at the last ancestor, which is folder_ itself, and depth one past
    // it. For "/home/ann" the ancestors get depths 0 to 2 and the subfolders 3.
    for (const fs::path& ancestor : ancestors) current = add(ancestor, depth++, open);
    for (const fs::path& subfolder : Subfolders(folder_)) add(subfolder, depth, closed);
    setCurrentItem(current);
    scrollToItem(current);
}

TDriveList::TDriveList(TFolderList* folders, QWidget* parent) : QComboBox(parent), folders_(folders) {
    setObjectName(QStringLiteral("DriveComboBox"));
    // The labels of the game places are longer than the pickers are wide.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(10);
    const PlaceEnvironment environment = PlaceEnvironment::FromProcess();
    home_ = environment.home;
    std::vector<fs::path> places{fs::path("/"), Normal(fs::path(TextToName(QDir::homePath())))};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const fs::path root = Normal(fs::path(TextToName(volume.rootPath())));
        // A mounted volume already listed, such as the root, is not added again. Both sides went
        // through Normal or are "/", so equal folders compare equal.
        if (std::find(places.begin(), places.end(), root) == places.end()) places.push_back(root);
    }
    for (const fs::path& place : places) addItem(NameToText(place.native()), PathBytes(place));
    for (const GamePlace& place : WindowsGamePlaces(environment))
        addItem(NameToText(place.label), PathBytes(Normal(place.folder)));
    FitPopup();

    // activated comes only from the user's choice, not from setCurrentIndex, so ShowPlaceOf can
    // change the row without moving the folder list.
    connect(this, &QComboBox::activated, this, [this](int row) { folders_->SetFolder(Place(row)); });
    connect(folders_, &TFolderList::FolderChanged, this, [this] { ShowPlaceOf(folders_->Folder()); });
    ShowPlaceOf(folders_->Folder());
}

void TDriveList::OfferInstalls(const std::vector<fs::path>& installs) {
    int row = 0;
    for (const fs::path& install : installs) {
        const std::string label = std::string("Dravik: ") + ShortPath(install, home_);
        // The rising row keeps the installs in their given order above the existing rows.
        insertItem(row++, NameToText(label), PathBytes(Normal(install)));
    }
    FitPopup();
    // A new row may be a closer match for the current folder than the one selected so far.
    ShowPlaceOf(folders_->Folder());
}

// Widens only the popup, to its widest label plus the frame on both sides. It measures the rows
// present, so it must run again after rows are added.
void TDriveList::FitPopup() { view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth()); }

// A row that does not exist yields an empty path, which SetFolder refuses.
fs::path TDriveList::Place(int row) const { return PathOf(itemData(row).toByteArray()); }

void TDriveList::ShowPlaceOf(const fs::path& folder) {
    int best = 0;
    std::size_t bestLength = 0;
    for (int row = 0; row < count(); ++row) {
        const fs::path place = Place(row);
        const std::size_t length = place.native().size();
        // The longest holding place wins: for "/home/ann/maps", "/home/ann" beats "/". The strict
        // comparison lets the earlier row win when a folder is listed twice.
        if (length > bestLength && Contains(place, folder)) best = row, bestLength = length;
    }
    setCurrentIndex(best);
}

}  // namespace orbx::ui
