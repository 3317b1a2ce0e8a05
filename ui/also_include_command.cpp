// The include list's Add: the also-include dialog.

#include "ui/main_form.h"

namespace orbx::ui {

void TMainForm::BtnAddClick() {}

}  // namespace orbx::ui
