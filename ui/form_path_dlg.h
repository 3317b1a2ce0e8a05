#pragma once
// TFormPathDlg, the folder picker behind each "..." of Setup Directories: a
// drive list, the folder list, the current folder, and a field and button
// that make a new folder. Its caption says which folder is being chosen;
// the install folder must hold the game's program.

#include <filesystem>

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace orbx::ui {

class TDriveList;
class TFolderList;
class UserDialogs;

// The caption that makes the picker insist on the game's program.
inline constexpr const char* kInstallPickerCaption = "Select Dravik Install Directory";

class TFormPathDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TFormPathDlg(UserDialogs& dialogs, QWidget* parent = nullptr);

    // The folder list's current folder, which the opener reads on closing.
    const std::filesystem::path& Folder() const;

    // Hides the new-folder field and "Create" (the install picker).
    void HideCreate();

    void DirectoryListBoxChange();
    void BtnCreateClick();
    void BtnOKClick();

    TDriveList* DriveComboBox;
    TFolderList* DirectoryListBox;
    QLineEdit* EditCurrDir;
    QLineEdit* EditDir;
    QPushButton* BtnCreate;
    QPushButton* BtnOK;

protected:
    // "OK" is the only way out: Escape and the window manager's close do nothing.
    void reject() override {}

private:
    void FormCreate();
    UserDialogs& dialogs_;
};

}  // namespace orbx::ui
