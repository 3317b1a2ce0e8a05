#include "ui/start/start_up.h"

#include "analysis/stock_lists.h"
#include "app/workspace.h"
#include "platform/path_bytes.h"
#include "ui/shared/file_names.h"
#include "ui/make_zip/form_file_id.h"
#include "ui/dialogs/form_update.h"
#include "ui/dialogs/open_map_dialog.h"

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
    windows.endRequested = mainForm.EndRequested() || dialogs.endRequested();
    return windows;
}

void OpenListFiles(TMainForm& form, UserDialogs& dialogs, const std::vector<std::filesystem::path>& listFiles,
                   const std::vector<std::string>& otherFiles) {
    if (!otherFiles.empty()) {
        QStringList names;
        for (const std::string& name : otherFiles) names << NameToText(name);
        dialogs.showMessage(MessageKind::Warning,
                            QStringLiteral("Only map lists (.dml) and include lists (.dil) can be opened:\r\n%1")
                                .arg(names.join(QStringLiteral("\r\n"))));
    }
    for (const std::filesystem::path& file : listFiles) {
        // Each as its Load would, so a file that cannot be read is told in
        // the error box and the next one still loads.
        const ChosenFile chosen{NameToText(BytesOfPath(file)), false};
        if (IsMapListFile(file))
            RunHandler(dialogs, [&] { form.LoadMapListFile(chosen); });
        else if (IsIncludeListFile(file))
            RunHandler(dialogs, [&] { form.LoadIncludeListFile(chosen); });
    }
}

}  // namespace orbx::ui
