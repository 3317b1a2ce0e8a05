#pragma once
// TFormInclude, "Also Include...": adds files picked below the install
// directory, or one typed include rule, to the include list and the package
// list. Outside the install directory the file list gives way to a notice
// whose click leads back.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "analysis/name_list.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace orbx::ui {

class TFileList;
class TFolderList;
class UserDialogs;

// What the dialog reads and changes outside itself.
struct IncludeDialogContext {
    std::string installDir;
    std::vector<std::string> mapList;
    PackageList& packageList;
    // Appends an entry, as bytes, to the main window's include list.
    std::function<void(const std::string&)> appendToIncludeList;
    UserDialogs& dialogs;
};

// The folder's path relative to the install directory, with slashes, when
// the folder is the install directory or lies below it, by whole names and
// with letter case counting (on Windows, where names match in any letter
// case, it does not, and a backslash separates names as '/' does); nothing
// otherwise (and for an empty installDir).
std::optional<std::string> RelativeIncludeFolder(const std::string& folder, const std::string& installDir);

class TFormInclude final : public QDialog {
    Q_OBJECT
public:
    TFormInclude(IncludeDialogContext context, QWidget* parent = nullptr);

    // Sets the shown folder; the folder-change step runs when it changes.
    void ShowFolder(const std::string& folder);
    // The shown folder relative to the install directory ("" for the
    // install directory itself, "/main/maps" below it).
    const std::string& RelativeFolder() const { return relativeFolder_; }

    // ---- Handlers
    void DirectoryListBoxChange();
    void MemoSorryClick();
    void BtnOKClick();
    void BtnAddClick();
    void BtnCancelClick();

    // ---- Controls
    TFolderList* DirectoryListBox;
    TFileList* FileListBox;
    QComboBox* FilterComboBox;
    QTextEdit* MemoSorry;
    QGroupBox* GroupBox1;
    QLineEdit* EditRule;
    QPlainTextEdit* MemoUsage;
    QPushButton* BtnAdd;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IncludeDialogContext context_;
    std::string relativeFolder_;
};

}  // namespace orbx::ui
