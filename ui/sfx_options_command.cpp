// The self-extracting options: the "SFX Options" dialog and Auto Convert.

#include <QAction>

#include "ui/main_form.h"

namespace orbx::ui {

void TMainForm::MMOptionSfxClick() {}

void TMainForm::MMOptionAutoSfxClick() { MMOptionAutoSfx->toggle(); }

}  // namespace orbx::ui
