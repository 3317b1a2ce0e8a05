// Make Zip from the window.

#include "ui/main_form.h"
#include "ui/make_zip.h"
#include "ui/progress_form.h"

namespace orbx::ui {

void TMainForm::MMFileZipClick() {
    // Events run while files are packed, so the menu can be used again; a
    // second Make Zip would start by deleting the archive being written.
    if (makeZipRunning_) return;
    makeZipRunning_ = true;
    struct Finished {
        bool& running;
        ~Finished() { running = false; }
    } finished{makeZipRunning_};
    MakeZipFromWindow(*this, State(), context_.dialogs);
}

void TMainForm::ZipMasterProgress(ProgressKind kind, const std::string& fileName, std::int64_t value) {
    ZipProgress.onProgress(kind, fileName, value);
    if (ProgressForm) ProgressForm->ShowProgress(ZipProgress.state());
}

}  // namespace orbx::ui
