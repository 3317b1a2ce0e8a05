#pragma once
// TFormFileId, "File_ID.diz Editor": the description text that Make Zip
// packs as "File_Id.diz". Made once at start-up, so the text lives for the
// whole run; it starts from "File_Id.def" in the working folder, or from
// the built-in ten lines. "OK" is its only way out.

#include <filesystem>
#include <string>
#include <string_view>

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orbx::ui {

class TLinkLabel;
class UserDialogs;

// The text used when there is no default description file.
std::string BuiltInDescription();

// A text file's bytes as the editor takes them: every line break (CR LF, a
// lone CR, a lone LF) becomes CR LF. Other bytes stay as they are.
std::string WithCrLfBreaks(std::string_view bytes);

class TFormFileId final : public QDialog {
    Q_OBJECT
public:
    // Reads the default description file of workingFolder; an unreadable one
    // is reported and the built-in text stays.
    TFormFileId(std::filesystem::path workingFolder, UserDialogs& dialogs, QWidget* parent = nullptr);

    // The text as the bytes written to a file: lines joined with CR LF,
    // nothing added after the last.
    std::string TextBytes() const;
    void SetTextBytes(std::string_view bytes);

    void BtnLoadClick();
    void BtnSaveClick();
    void BtnClearClick();
    void BtnOKClick();
    void LabelWhatClick();

    QLabel* LabelRuler1;
    QLabel* LabelRuler2;
    QPlainTextEdit* MemoEdit;
    QLabel* Label1;
    TLinkLabel* LabelWhat;
    QPushButton* BtnLoad;
    QPushButton* BtnSave;
    QPushButton* BtnClear;
    QCheckBox* CBDefault;
    QPushButton* BtnOK;

protected:
    void reject() override {}
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    // Keeps the ruler's characters over the text's columns, also when the
    // text is scrolled sideways.
    void AlignRuler();

    std::filesystem::path workingFolder_;
    UserDialogs& dialogs_;
    QString saveFileName_;  // offered again by the next "Save"
};

}  // namespace orbx::ui
