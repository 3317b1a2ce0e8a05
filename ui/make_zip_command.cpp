// Make Zip from the window.

#include "ui/main_form.h"

namespace orbx::ui {

void TMainForm::MMFileZipClick() {}

}  // namespace orbx::ui
