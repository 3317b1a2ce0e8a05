#pragma once
// TFormPath, "Setup Directories": the install, map and output folders, each
// chosen in the folder picker, checked for emptiness and stored in orbx.ini
// and in the run-time state at "OK", its only way out. It starts from the
// settings file every time it opens, not from the run-time state.

#include <QDialog>

#include "app/state.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orbx::ui {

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

protected:
    // "OK" is the only way out: Escape and the window manager's close do nothing.
    void reject() override {}

private:
    void FormCreate();
    // Runs the picker for the map or output field.
    void ChooseFolder(const char* caption, QLineEdit* field);

    RunTimeState& state_;
    UserDialogs& dialogs_;
};

}  // namespace orbx::ui
