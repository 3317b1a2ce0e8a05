// Make Zip from the window.

#include "ui/main_form.h"
#include "ui/make_zip.h"
#include "ui/progress_form.h"

namespace orbx::ui {

void TMainForm::MMFileZipClick() { MakeZipFromWindow(*this, State(), context_.dialogs); }

// The report goes into ZipProgress before anything is drawn, so the window shows this report's
// state; without a progress window the state still moves on.
void TMainForm::ZipMasterProgress(ProgressKind kind, const std::string& fileName, std::int64_t value) {
    ZipProgress.onProgress(kind, fileName, value);
    if (progressForm_) progressForm_->ShowProgress(ZipProgress.state());
}

}  // namespace orbx::ui
