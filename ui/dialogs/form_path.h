#pragma once
// TFormPath, "Setup Directories": the install, map and output folders, each
// chosen in the folder picker, checked for emptiness and stored in orbx.ini
// and in the run-time state at "OK". It starts from the settings file every
// time it opens, not from the run-time state. Closed any other way it
// writes nothing; at the first start, when start-up opens it before the
// main window shows, that ends the program. A first start also looks for
// the game: it fills in the one install it finds, offers several as a
// choice, or says where it looked; and it offers a default output folder.

#include <filesystem>
#include <optional>
#include <vector>

#include <QDialog>

#include "app/state.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orbx::ui {

class TFormPathDlg;
class UserDialogs;

class TFormPath final : public QDialog {
    Q_OBJECT
public:
    TFormPath(RunTimeState& state, UserDialogs& dialogs, QWidget* parent = nullptr);

    void BtnInstallClick();
    void BtnMapClick();
    void BtnOutputClick();
    void BtnOKClick();

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* EditInstall;
    QLineEdit* EditMap;
    QLineEdit* EditOutput;
    QPushButton* BtnInstall;
    QPushButton* BtnMap;
    QPushButton* BtnOutput;
    QPushButton* BtnOK;
    // At a first start: what the search for the game found, and a choice
    // between the installs when it found several.
    QLabel* LabelFound;
    QComboBox* ComboBoxFound;

    // Opened by start-up: no settings file yet and the main window not shown.
    bool IsFirstStart() const { return firstStart_; }
    // The install folders the first start found.
    const std::vector<std::filesystem::path>& FoundInstalls() const { return foundInstalls_; }

    // Escape and the window's close: nothing is written; at the first start
    // the program then ends.
    void reject() override;

private:
    void FormCreate();
    void FindGame();
    // A pick in ComboBoxFound: fills the install and map fields.
    void ComboBoxFoundChange(int row);
    // Makes a picker start in folder, in the opener's start folder when
    // there is none.
    void StartPicker(TFormPathDlg& picker, const std::optional<std::filesystem::path>& folder) const;
    // Runs the picker for the map or output field.
    void ChooseFolder(const char* caption, QLineEdit* field);

    RunTimeState& state_;
    UserDialogs& dialogs_;
    bool firstStart_ = false;
    std::vector<std::filesystem::path> foundInstalls_;
};

}  // namespace orbx::ui
