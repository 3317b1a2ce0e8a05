#include "ui/start_up.h"

#include "ui/form_file_id.h"
#include "ui/form_update.h"
#include "ui/open_map_dialog.h"

namespace orbx::ui {

StartedWindows StartUp(MainFormContext context) {
    UserDialogs& dialogs = context.dialogs;
    RunTimeState& state = context.state;
    StartedWindows windows;
    windows.mainForm = std::make_unique<TMainForm>(std::move(context));
    TMainForm& mainForm = *windows.mainForm;

    windows.openMapDialog = new TOpenMapDialog(&mainForm);
    mainForm.SetOpenMapDialog(windows.openMapDialog);
    windows.busyWindow = new TFormUpdate(&mainForm);
    mainForm.SetBusyWindow(windows.busyWindow);
    // The editor reads the default description of the working folder that
    // the main window's creation step has just fixed.
    windows.fileIdEditor = new TFormFileId(state.workingFolder, dialogs, &mainForm);
    mainForm.SetFileIdEditor(windows.fileIdEditor);
    return windows;
}

}  // namespace orbx::ui
