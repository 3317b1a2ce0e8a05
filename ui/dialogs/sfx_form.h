#pragma once
// TSfxForm, "SFX Options": edits the [SFX] section of "orbx.ini" that every
// conversion to a self-extracting program reads: caption, a message with its
// buttons, the command run after extracting, the overwrite mode and the
// icon. Created per use and shown modally; only "OK" writes.

#include <filesystem>
#include <string>

#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QPushButton;
class QRadioButton;

namespace orbx::ui {

class UserDialogs;

class TSfxForm final : public QDialog {
    Q_OBJECT
public:
    // customIconPath is the icon chosen for "Other"; it outlives the dialog
    // and is kept for the whole run.
    TSfxForm(const std::filesystem::path& workingFolder, std::string& customIconPath, UserDialogs& dialogs,
             QWidget* parent = nullptr);

    // The dialog's opening: every control from the settings file.
    void FormCreate();

    void RBorbxClick();
    void RBSfxClick();
    void RBCustomClick();
    void BtnCustomClick();
    void BtnOKClick();
    void BtnCancelClick();

    // The preview holds a picture and is shown.
    bool PreviewShown() const;

    QLabel* LabelCaption;
    QLineEdit* EditCaption;
    QGroupBox* GBMessage;
    QLineEdit* EditPop;
    QLabel* LabelStyle;
    QRadioButton* RBOk;
    QRadioButton* RBOkCancel;
    QRadioButton* RBYesNo;
    QGroupBox* GBCommand;
    QLineEdit* EditCommand;
    QTextEdit* Memo1;
    QGroupBox* GBOverwrite;
    QRadioButton* RBConfirm;
    QRadioButton* RBAlways;
    QRadioButton* RBNever;
    QGroupBox* GBIcon;
    QRadioButton* RBOrbx;
    QRadioButton* RBSfx;
    QRadioButton* RBCustom;
    QPushButton* BtnCustom;
    QFrame* PanelIcon;
    QLabel* ImgIcon;
    QLabel* LabelIconNote;
    QPushButton* BtnCancel;
    QPushButton* BtnOK;

private:
    void BuildWindow();
    void ConnectHandlers();
    // Loads an icon file into the preview; on failure says so and leaves
    // the preview as it was.
    bool LoadPreview(const std::filesystem::path& file);
    std::filesystem::path WorkingFolderFile(const char* name) const;

    std::filesystem::path workingFolder_;
    std::string& customIconPath_;
    UserDialogs& dialogs_;
};

}  // namespace orbx::ui
