#pragma once
// The folder list and the drive list that every folder-choosing dialog uses.
// The folder list shows the current folder's ancestors from the root down,
// each indented one step further, then the current folder's subfolders;
// double-click or Enter opens an entry, which makes it the current folder.
// Every change of the current folder is reported. Hidden folders are
// listed after the others until Ctrl+H hides them (every list shares that
// switch). Backspace and Alt+Up go up a folder; a folder that cannot be
// read says so; a name cut short shows whole in a tooltip. The drive list
// offers the places a user knows (on Linux the file-system root, Home, the
// XDG user folders, the GTK bookmarks, removable media; on Windows the
// machine's drives) and the places where the game may live (on Linux Wine
// and Proton prefixes and Steam libraries; on Windows Steam libraries and
// program folders), each labelled; choosing one moves the folder list there.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <QComboBox>
#include <QListWidget>
#include <QStyledItemDelegate>

#include "platform/file.h"  // IsHiddenEntry
#include "ui/folder_listing.h"


namespace orbx::ui {

// Whether hidden entries are shown: in the beginning the folder lists show
// hidden folders (a game in a Wine prefix sits below one) and the file lists
// leave hidden files out; Ctrl+H in any chooser then hides them everywhere,
// and once more shows them everywhere, files too.
enum class HiddenEntries { FoldersOnly, None, All };
HiddenEntries ShownHiddenEntries();
void SetShownHiddenEntries(HiddenEntries shown);
// What Ctrl+H turns the switch to.
HiddenEntries NextHiddenEntries(HiddenEntries shown);


// Draws entries indented by the depth stored in an item role (none for a
// flat list) and shows a name that the list cuts short whole in a tooltip.
class NameDelegate final : public QStyledItemDelegate {
public:
    explicit NameDelegate(int depthRole, QObject* parent) : QStyledItemDelegate(parent), depthRole_(depthRole) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Whether the entry at index runs past the list's visible width.
    bool CutShort(const QAbstractItemView& view, const QModelIndex& index) const;

private:
    int Indent(const QModelIndex& index) const;
    int depthRole_;
};

// Backspace (in the lists) and Alt+Up (anywhere in the dialog) go up a
// folder; Ctrl+H turns the hidden entries' switch and rereads the lists.
// reread runs after the switch turned.
class TFolderList;
void AddChooserKeys(QWidget& dialog, TFolderList& folders, const std::vector<QWidget*>& lists,
                    std::function<void()> reread);

// A place of the drive list.
struct UserPlace {
    std::filesystem::path folder;
    std::string label;
};

// The places a user knows. On Linux, in this order: the file-system root,
// Home, the XDG user folders Documents, Downloads and Desktop (those that
// exist and are not the home folder), the GTK bookmarks of local folders
// that exist, and the volumes OffersMount offers. Other mounts (/boot,
// snaps, containers, a data disk under /mnt) are left out. On Windows:
// the machine's drives in letter order, each labelled with its letter and,
// when it has one, its volume label ("C: [System]").
std::vector<UserPlace> UserPlaces();

// The local folders a GTK bookmarks file names, with their labels: lines
// "file:///path label" ("%xx" escapes decoded to bytes, the label optional,
// control characters dropped from it). Other lines are skipped.
std::vector<UserPlace> GtkBookmarks(const std::string& text);

// Whether the drive list offers a mounted volume: one the desktop mounted
// for a user (under /media or /run/media, as udisks does), or one on a
// removable device (its sysfs flag, below sysBlock, usually
// /sys/class/block) under /mnt. The system's own mounts are left out.
bool OffersMount(const std::filesystem::path& mountPoint, const std::string& device,
                 const std::filesystem::path& sysBlock);

// An absolute folder path without "." or ".." and without a trailing
// separator (except the root's own).
std::filesystem::path NormalFolder(const std::filesystem::path& folder);

// A label read from a place someone else may write: no control characters,
// and not longer than a label needs.
std::string PlainLabel(std::string label);

class TFolderList final : public QListWidget {
    Q_OBJECT
public:
    // Starts in the process's current directory.
    explicit TFolderList(QWidget* parent = nullptr);
    ~TFolderList() override;

    const std::filesystem::path& Folder() const { return folder_; }

    // Makes folder the current folder; false (and no change) when it is not
    // an existing folder. Setting the folder already shown changes nothing.
    bool SetFolder(const std::filesystem::path& folder);

    // Reads the current folder's subfolders again (after one was created).
    void Reread();

    // Opens the entry in row: it becomes the current folder.
    void OpenEntry(int row);

    // Goes to the current folder's parent (nothing at the root).
    void GoUp();

    // Why the current folder's subfolders could not be read; empty when
    // they were.
    const QString& ReadError() const { return filler_->ReadError(); }
    // Whether the subfolders are still being read or added.
    bool Listing() const { return filler_->Busy(); }
    // The line at the foot of the list (empty when none shows).
    QString Notice() const { return filler_->Notice(); }

signals:
    // The current folder changed; read it with Folder().
    void FolderChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill();
    std::filesystem::path folder_;
    ListFiller* filler_;
};

class TDriveList final : public QComboBox {
    Q_OBJECT
public:
    // Lists the places and follows the folder list: the place that holds
    // its current folder is the one shown.
    explicit TDriveList(TFolderList* folders, QWidget* parent = nullptr);

    // The place shown at each row, for the opener and for tests.
    std::filesystem::path Place(int row) const;

    // Lists the game's install folders found on this machine first, as
    // "Dravik: ~/.wine/drive_c/Games/Dravik".
    void OfferInstalls(const std::vector<std::filesystem::path>& installs);

private:
    void ShowPlaceOf(const std::filesystem::path& folder);
    void FitPopup();
    TFolderList* folders_;
    std::filesystem::path home_;
};

}  // namespace orbx::ui
