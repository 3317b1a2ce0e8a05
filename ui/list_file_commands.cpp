// The map list's and the include list's Load and Save.

#include "ui/main_form.h"

namespace orbx::ui {

void TMainForm::SpdBtnLoadClick() {}
void TMainForm::SpdBtnSaveClick() {}
void TMainForm::BtnLoadClick() {}
void TMainForm::BtnSaveClick() {}

}  // namespace orbx::ui
