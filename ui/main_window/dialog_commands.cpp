// The small dialogs opened from the main window: Setup Directories, About,
// and the File_Id.diz editor.

#include "ui/dialogs/about_form.h"
#include "ui/make_zip/form_file_id.h"
#include "ui/dialogs/form_path.h"
#include "ui/main_window/main_form.h"

namespace orbx::ui {

// New directories take effect where they are next used: nothing is scanned
// or refreshed here.
void TMainForm::MMOptionDirClick() {
    TFormPath dialog(State(), context_.dialogs, this);
    context_.dialogs.runModal(dialog);
}

void TMainForm::MMHelpAboutClick() {
    TAboutForm about(this);
    context_.dialogs.runModal(about);
}

void TMainForm::BtnEditClick() {
    if (fileIdEditor_) context_.dialogs.runModal(*fileIdEditor_);
}

std::string TMainForm::DescriptionBytes() const {
    return fileIdEditor_ ? fileIdEditor_->TextBytes() : BuiltInDescription();
}

}  // namespace orbx::ui
