// The self-extracting options: the "SFX Options" dialog and Auto Convert.

#include <QAction>

#include "ui/main_window/main_form.h"
#include "ui/dialogs/sfx_form.h"

namespace orbx::ui {

void TMainForm::MMOptionSfxClick() {
    TSfxForm dialog(State().workingFolder, State().customIconPath, context_.dialogs, this);
    context_.dialogs.runModal(dialog);
}

void TMainForm::MMOptionAutoSfxClick() { MMOptionAutoSfx->setChecked(!MMOptionAutoSfx->isChecked()); }

}  // namespace orbx::ui
