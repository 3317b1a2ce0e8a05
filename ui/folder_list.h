#pragma once
// The folder list and the drive list that every folder-choosing dialog uses.
// The folder list shows the current folder's ancestors from the root down,
// each indented one step further, then the current folder's subfolders;
// double-click or Enter opens an entry, which makes it the current folder.
// Every change of the current folder is reported. Hidden folders are
// listed after the others. The drive list offers the file-system root, the
// home folder, the mounted volumes and the places where Windows games live
// on Linux (Wine and Proton prefixes, Steam libraries), each labelled;
// choosing one moves the folder list there.

#include <filesystem>
#include <vector>

#include <QComboBox>
#include <QListWidget>

namespace orbx::ui {

class TFolderList final : public QListWidget {
    Q_OBJECT
public:
    // Starts in the process's current directory.
    explicit TFolderList(QWidget* parent = nullptr);

    const std::filesystem::path& Folder() const { return folder_; }

    // Makes folder the current folder; false (and no change) when it is not
    // an existing folder. Setting the folder already shown changes nothing.
    bool SetFolder(const std::filesystem::path& folder);

    // Reads the current folder's subfolders again (after one was created).
    void Reread();

    // Opens the entry in row: it becomes the current folder.
    void OpenEntry(int row);

signals:
    // The current folder changed; read it with Folder().
    void FolderChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill();
    std::filesystem::path folder_;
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
