#pragma once
// Start-up: the main window (whose creation step takes the running marker,
// fixes the working folder, reads or asks for the directories and loads
// the stock lists), then the windows that live for the whole run, in their
// order. The program and the tests start the same way through StartUp.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/main_window/main_form.h"
#include "ui/start/stock_lists_at_start.h"

namespace orbx::ui {

class TFormFileId;
class TFormUpdate;
class TOpenMapDialog;

struct StartedWindows {
    std::unique_ptr<TMainForm> mainForm;
    // The program is to end without showing its window: another instance
    // runs, or the user closed Setup Directories at the first start.
    bool endRequested = false;
    // Owned by the main window.
    TOpenMapDialog* openMapDialog = nullptr;
    TFormUpdate* busyWindow = nullptr;
    TFormFileId* fileIdEditor = nullptr;
};

// Everything before the main window is shown. A second instance still runs
// every step; its boxes and dialogs close at once (EndRequested()).
StartedWindows StartUp(MainFormContext context);

// Loads the list files named on the command line, in order, as the map
// list's and the include list's Load do with a chosen file, with the same
// messages; a list of the same kind given later replaces an earlier one, as
// a second Load would. Files of another kind are named in one warning.
void OpenListFiles(TMainForm& form, UserDialogs& dialogs, const std::vector<std::filesystem::path>& listFiles,
                   const std::vector<std::string>& otherFiles);

}  // namespace orbx::ui
