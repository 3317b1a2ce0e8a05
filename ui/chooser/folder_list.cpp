/*
 * Lets a user walk the folder tree: a list shows the path from the root down to the current folder
 * and then its subfolders, and a box offers known places to jump to. Choosing a row, going up or
 * picking a place all end in SetFolder, which stores the folder, refills the list and then emits
 * FolderChanged. The box listens to that signal to show the place nearest the folder. Paths are
 * brought to one form before they are compared, and rows carry raw bytes beside their shown text.
 * Whether hidden folders appear is one setting for the whole process, read at each fill.
 */
#include "common/file.h"
#include "ui/chooser/folder_list.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QToolTip>

#include "app/game_places.h"
#include "platform/path_bytes.h"
#include "ui/shared/file_names.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

constexpr int kIndentPixels = 10;

QByteArray PathBytes(const fs::path& path) { return QByteArray::fromStdString(BytesOfPath(path)); }

fs::path PathOf(const QByteArray& bytes) { return PathFromBytes(bytes.toStdString()); }

fs::path Normal(const fs::path& folder) { return NormalFolder(folder); }

QString EntryText(const fs::path& folder) {
    // A root has no file name, so its row shows the whole path, such as "/".
    if (folder == folder.root_path()) return NameToText(BytesOfPath(folder));
    return NameToText(FileNameBytes(folder));
}

// The subfolders of folder: the visible ones, then the hidden ones (a game
// in a Wine prefix or a Steam library sits below a hidden folder of the
// home) unless they are switched off, each group ordered by name ignoring
// letter case. Runs on a reading thread.
FolderListing ReadSubfolders(const fs::path& folder, bool withHidden, const BackgroundListing::Stop& stop) {
    struct Found {
        ListedEntry entry;
        bool hidden;
    };
    std::vector<Found> found;
    FolderListing listing;
    // A folder that cannot be opened sets listing.error here and skips the loop. An error while
    // stepping ends the loop too, but the entries found until then are still returned.
    fs::directory_iterator it(folder, listing.error), end;
    for (; !listing.error && it != end && !stop(); it.increment(listing.error)) {
        std::string name = FileNameBytes(it->path());
        // The packer's staging folders are its own business, never a place to go.
        if (name.empty() || IsStagingName(name)) continue;
        const bool hidden = IsHiddenEntry(it->path());
        if (!withHidden && hidden) continue;
        // Kept apart from listing.error: an entry whose type cannot be told is left out without
        // ending the reading. A link to a folder counts as a folder, since is_directory follows
        // it.
        std::error_code typeError;
        if (!it->is_directory(typeError)) continue;
        QString text = NameToText(name);  // made once: a folder of many thousand is sorted quickly
        found.push_back({{std::move(name), std::move(text)}, hidden});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.hidden != b.hidden) return b.hidden;
        const int order = QString::compare(a.entry.text, b.entry.text, Qt::CaseInsensitive);
        // Names that differ only in case, such as "Maps" and "maps", compare equal above, so their
        // bytes decide. Without this their order could change from one reading to the next.
        return order != 0 ? order < 0 : a.entry.bytes < b.entry.bytes;
    });
    listing.entries.reserve(found.size());
    for (Found& f : found) listing.entries.push_back(std::move(f.entry));
    return listing;
}

// Compares name by name, not character by character: "/mnt/c" contains "/mnt/c/games" and itself,
// but not "/mnt/cd". An empty place contains everything, so callers have to rule it out.
bool Contains(const fs::path& place, const fs::path& folder) {
    auto p = place.begin();
    auto f = folder.begin();
    for (; p != place.end(); ++p, ++f) {
        if (p->empty()) continue;  // the empty name after a trailing separator
        if (f == folder.end() || *p != *f) return false;
    }
    return true;
}

// Shared by every chooser in the process, so a change made in one holds for the next one opened.
// Lists already filled keep their rows until they are read again.
HiddenEntries shownHidden = HiddenEntries::FoldersOnly;

}  // namespace

// Gives one spelling per path, so that SetFolder can tell by comparison that a folder is already
// shown: "/games/./dravik/" becomes "/games/dravik". Links are not resolved. Taking the parent
// only strips the trailing separator, and a root, which needs its own, is left alone.
fs::path NormalFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path path = fs::absolute(folder, ec);
    if (ec) path = folder;
    path = path.lexically_normal();
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
    return path;
}

std::string PlainLabel(std::string label) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, count as
    // below 0x20, and every letter outside ASCII would vanish.
    std::erase_if(label, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (label.size() > 200) label.resize(200);
    return label;
}

HiddenEntries ShownHiddenEntries() { return shownHidden; }

void SetShownHiddenEntries(HiddenEntries shown) { shownHidden = shown; }

// Leads from FoldersOnly, the starting value, to None, and from then on between All and None;
// FoldersOnly is not reached again this way.
HiddenEntries NextHiddenEntries(HiddenEntries shown) {
    return shown == HiddenEntries::None ? HiddenEntries::All : HiddenEntries::None;
}

// A negative role marks a list without indentation. With the role set, a row at depth 3 moves 30
// pixels to the right.
int NameDelegate::Indent(const QModelIndex& index) const {
    return depthRole_ < 0 ? 0 : kIndentPixels * index.data(depthRole_).toInt();
}

void NameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem indented(option);
    indented.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize NameDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Has to add the same shift as paint, or the view would reserve too little width and CutShort
    // would miss deep rows that run past the edge.
    size.rwidth() += Indent(index);
    return size;
}

bool NameDelegate::CutShort(const QAbstractItemView& view, const QModelIndex& index) const {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
    const QRect shown = view.visualRect(index);
    // A row is cut when scrolled off to the left or when it needs more than the viewport gives:
    // starting at 0 and needing 230 pixels in a viewport of 200, it is. The width comes from
    // sizeHint, so indentation counts.
    return shown.left() < 0 || shown.left() + sizeHint(option, index).width() > view.viewport()->width();
}

bool NameDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !view || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Only a name that does not show whole gets a tip. Otherwise the tip of a row pointed at
    // earlier is taken away.
    if (CutShort(*view, index))
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(),
                           view->visualRect(index));
    else
        QToolTip::hideText();
    return true;
}

void AddChooserKeys(QWidget& dialog, TFolderList& folders, const std::vector<QWidget*>& lists,
                    std::function<void()> reread) {
    auto* up = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), &dialog);
    up->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(up, &QShortcut::activated, &folders, &TFolderList::GoUp);
    for (QWidget* list : lists) {
        auto* back = new QShortcut(QKeySequence(Qt::Key_Backspace), list);
        // Bound to the list alone, unlike Alt+Up and Ctrl+H, which work throughout the dialog: in
        // a text field Backspace must go on deleting.
        back->setContext(Qt::WidgetShortcut);
        QObject::connect(back, &QShortcut::activated, &folders, &TFolderList::GoUp);
    }
    auto* hidden = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), &dialog);
    hidden->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(hidden, &QShortcut::activated, &folders, [&folders, reread = std::move(reread)] {
        // The setting changes before the lists are read again, because each fill takes its value
        // as it starts.
        SetShownHiddenEntries(NextHiddenEntries(ShownHiddenEntries()));
        folders.Reread();
        if (reread) reread();
    });
}

TFolderList::TFolderList(QWidget* parent)
    : ListedView(
          [open = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon),
           closed = QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon)](
              const ListedEntry&, bool ancestor) { return ancestor ? open : closed; },
          parent) {
    setObjectName(QStringLiteral("DirectoryListBox"));
    setItemDelegate(new NameDelegate(ListedRows::kDepthRole, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { OpenEntry(index.row()); });
    std::error_code ec;
    const fs::path start = fs::current_path(ec);
    // The working folder may have been deleted or be out of reach; the list then starts at the
    // root. Fill is called directly, so no FolderChanged goes out for this first folder and owners
    // have to ask for it.
    folder_ = Normal(ec ? fs::path("/") : start);
    Fill();
}

// Returns false, leaving the list as it was, when folder is empty or no directory. The folder
// already shown gives true with neither a new reading nor a signal; Reread is there for that.
bool TFolderList::SetFolder(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return false;
    const fs::path normal = Normal(folder);
    if (normal == folder_) return true;
    // Stored before Fill and the signal, since both Fill and the listeners read the current
    // folder. The subfolders may still be on their way when FolderChanged goes out.
    folder_ = normal;
    Fill();
    emit FolderChanged();
    return true;
}

void TFolderList::Reread() { Fill(); }

void TFolderList::OpenEntry(int row) {
    const ListedEntry* entry = Rows().Entry(row);
    if (!entry) return;
    // An ancestor keeps its whole path; a subfolder its name.
    SetFolder(Rows().IsHead(row) ? PathFromBytes(entry->bytes) : folder_ / PathFromBytes(entry->bytes));
}

void TFolderList::GoUp() {
    // At a root there is no relative part, so nothing happens.
    if (folder_.has_relative_path()) SetFolder(folder_.parent_path());
}

void TFolderList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
        OpenEntry(currentRow());
        // Accepted so that Enter opens the row and does not travel on to the dialog, where it
        // would press the default button.
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) ||
        (event->key() == Qt::Key_Up && event->modifiers() == Qt::AltModifier)) {
        GoUp();
        event->accept();
        return;
    }
    ListedView::keyPressEvent(event);
}

void TFolderList::Fill() {
    std::vector<fs::path> ancestors;
    for (fs::path step = folder_;; step = step.parent_path()) {
        ancestors.push_back(step);
        // The parent of a root is the root itself, so the walk would never end without this.
        // "/games/dravik" gives "/games/dravik", "/games" and "/", which the next loop turns round
        // to put the root first.
        if (step == step.parent_path() || !step.has_relative_path()) break;
    }
    std::vector<ListedEntry> head;
    for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor)
        head.push_back({BytesOfPath(*ancestor), EntryText(*ancestor)});
    // The subfolders come from a thread of their own: a folder of many
    // thousand, or one on a server that is slow to answer, never keeps the
    // dialog from answering.
    ListedView::Fill(std::move(head), [folder = folder_, withHidden = ShownHiddenEntries() != HiddenEntries::None](
                                          const BackgroundListing::Stop& stop) {
        // Works on copies taken when the fill began: this runs on the reading thread while the
        // window may already have moved on to another folder or setting.
        return ReadSubfolders(folder, withHidden, stop);
    });
    // The last ancestor is the current folder: for "/games/dravik" there are three head rows and
    // row 2 is selected.
    const int current = Rows().HeadRows() - 1;
    setCurrentRow(current);
    scrollTo(Rows().index(current));
}

TDriveList::TDriveList(TFolderList* folders, QWidget* parent) : QComboBox(parent), folders_(folders) {
    setObjectName(QStringLiteral("DriveComboBox"));
    // The labels of the game places are longer than the pickers are wide.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(10);
    const PlaceEnvironment environment = PlaceEnvironment::FromProcess();
    home_ = environment.home;
    for (const UserPlace& place : UserPlaces()) {
        addItem(NameToText(place.label), PathBytes(place.folder));
        setItemData(count() - 1, NameToText(BytesOfPath(place.folder)), Qt::ToolTipRole);
    }
    for (const GamePlace& place : WindowsGamePlaces(environment))
        addItem(NameToText(place.label), PathBytes(Normal(place.folder)));
    FitPopup();

    // activated comes from a user's choice only, not from setCurrentIndex, so ShowPlaceOf can move
    // the selection without sending the folder list anywhere.
    connect(this, &QComboBox::activated, this, [this](int row) { folders_->SetFolder(Place(row)); });
    connect(folders_, &TFolderList::FolderChanged, this, [this] { ShowPlaceOf(folders_->Folder()); });
    ShowPlaceOf(folders_->Folder());
}

// Puts the installs above the places already listed, in the order given. The selection is worked
// out again afterwards, as an install may now be the closest match.
void TDriveList::OfferInstalls(const std::vector<fs::path>& installs) {
    int row = 0;
    for (const fs::path& install : installs) {
        const std::string label = std::string("Dravik: ") + ShortPath(install, home_);
        insertItem(row++, NameToText(label), PathBytes(Normal(install)));
    }
    FitPopup();
    ShowPlaceOf(folders_->Folder());
}

// Lets the opened list be wider than the box, enough for its longest label. Needed again whenever
// rows are added.
void TDriveList::FitPopup() { view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth()); }

fs::path TDriveList::Place(int row) const { return PathOf(itemData(row).toByteArray()); }

// The longest place containing the folder wins: for "/mnt/c/games", "/mnt/c" beats "/". Among
// equal lengths the upper row stays, an empty place never matches, and row 0 is shown when nothing
// does.
void TDriveList::ShowPlaceOf(const fs::path& folder) {
    int best = 0;
    std::size_t bestLength = 0;
    for (int row = 0; row < count(); ++row) {
        const fs::path place = Place(row);
        const std::size_t length = place.native().size();
        if (length > bestLength && Contains(place, folder)) best = row, bestLength = length;
    }
    setCurrentIndex(best);
}

}  // namespace orbx::ui
