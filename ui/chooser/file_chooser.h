#pragma once
// The file choosers behind every Load and Save: the drive list, the current
// folder (a path typed there is gone to), the folder list with its hidden
// folders, the files that match the chosen filter, a name field and the
// filter list. Names are bytes from end to end, so a file whose name is not
// UTF-8 is listed and chosen like any other. There is no side pane.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "ui/chooser/chooser_setup.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orbx::ui {

class TDriveList;
class TFileList;
class TFolderList;

enum class ChooserMode { Open, Save };

// Whether a file name's extension (after its last dot) is not
// defaultExtension, letter case ignored; a name without one differs.
bool ExtensionDiffers(const std::string& fileName, const QString& defaultExtension);

class TFileChooser final : public QDialog {
    Q_OBJECT
public:
    TFileChooser(const FileChooserSetup& setup, ChooserMode mode, QWidget* parent = nullptr);

    // The file chosen, once the chooser has closed with OK.
    const std::optional<ChosenFile>& Chosen() const { return chosen_; }

    // Asked before an existing file is replaced, when the setup says so;
    // true replaces it. A yes/no box unless a test sets another.
    std::function<bool(const QString& text)> confirmReplace;

    // OK ("Open" or "Save"), or Enter in the name field: a folder typed is
    // gone to, a pattern becomes the list's mask, a file name is chosen.
    void BtnOKClick();
    void EditFolderEnter();

    TDriveList* DriveComboBox;
    QLineEdit* EditFolder;
    TFolderList* DirectoryListBox;
    TFileList* FileListBox;
    QLabel* LabelName;
    QLineEdit* EditName;
    QLabel* LabelType;
    QComboBox* FilterComboBox;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FolderChanged();
    void FileSelected();
    void Choose(const std::filesystem::path& file);

    FileChooserSetup setup_;
    ChooserMode mode_;
    std::optional<ChosenFile> chosen_;
    // The bytes of the file picked in the list while the name field shows
    // its text, so a name that is not UTF-8 is chosen as it is on disk.
    QString pickedText_;
    std::string pickedBytes_;
};

}  // namespace orbx::ui
