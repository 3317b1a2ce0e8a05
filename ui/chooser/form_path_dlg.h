#pragma once
// TFormPathDlg, the folder picker behind each "..." of Setup Directories: a
// drive list, the current folder (a folder path typed or pasted there is
// gone to), the folder list, and a field and button that make a new folder.
// Its caption says which folder is being chosen; the install folder must
// hold the game's program. Escape or the window's close closes it; the
// opener reads the current folder either way.

#include <filesystem>
#include <vector>

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace orbx::ui {

class TDriveList;
class TFolderList;
class UserDialogs;

// The caption that makes the picker insist on the game's program.
inline constexpr const char* kInstallPickerCaption = "Select Dravik Install Directory";

// Whether folder holds the game's program, in any letter case.
bool HoldsGameProgram(const std::filesystem::path& folder);

class TFormPathDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TFormPathDlg(UserDialogs& dialogs, QWidget* parent = nullptr);

    // The folder list's current folder, which the opener reads on closing.
    const std::filesystem::path& Folder() const;

    // Hides the new-folder field and "Create" (the install picker).
    void HideCreate();

    // Lists the game's install folders found on this machine first in the
    // drive list.
    void OfferInstalls(const std::vector<std::filesystem::path>& installs);

    void DirectoryListBoxChange();
    // Enter in EditCurrDir: goes to the folder typed there.
    void EditCurrDirEnter();
    void BtnCreateClick();
    void BtnOKClick();

    TDriveList* DriveComboBox;
    TFolderList* DirectoryListBox;
    QLineEdit* EditCurrDir;
    QLineEdit* EditDir;
    QPushButton* BtnCreate;
    QPushButton* BtnOK;

private:
    void FormCreate();
    // Goes to the folder that EditCurrDir names when it has been edited;
    // false, after telling the user, when it names none.
    bool TakeTypedFolder();
    UserDialogs& dialogs_;
};

}  // namespace orbx::ui
