// The small dialogs opened from the main window: Setup Directories, About,
// and the File_Id.diz editor.

#include "ui/main_form.h"

namespace orbx::ui {

void TMainForm::MMOptionDirClick() {}
void TMainForm::MMHelpAboutClick() {}
void TMainForm::BtnEditClick() {}

// Until the editor exists, the text it starts with.
std::string TMainForm::DescriptionBytes() const {
    std::string text = "MAP PACK NAME Version 1.0 -\r\n";
    for (int i = 0; i < 8; ++i) text += "Enter you description here\r\n";
    text += "https://www.example.org/\r\n";
    return text;
}

}  // namespace orbx::ui
