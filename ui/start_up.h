#pragma once
// Start-up: the main window (whose creation step takes the running marker,
// fixes the working folder, reads or asks for the directories and loads
// the stock lists), then the windows that live for the whole run, in their
// order. The program and the tests start the same way through StartUp.

#include <memory>

#include "ui/main_form.h"

namespace orbx::ui {

class TFormFileId;
class TFormUpdate;
class TOpenMapDialog;

struct StartedWindows {
    std::unique_ptr<TMainForm> mainForm;
    // Owned by the main window.
    TOpenMapDialog* openMapDialog = nullptr;
    TFormUpdate* busyWindow = nullptr;
    TFormFileId* fileIdEditor = nullptr;
};

// Everything before the main window is shown. A second instance still runs
// every step; its boxes and dialogs close at once (EndRequested()).
StartedWindows StartUp(MainFormContext context);

}  // namespace orbx::ui
