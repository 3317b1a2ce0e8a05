// orbanex: the windows program. Start-up in its fixed order, the event loop,
// then shutdown: closing the main window releases the lists, its
// destruction removes the running marker.

#include "app/state.h"
#include "app/workspace.h"
#include "ui/application.h"
#include "ui/file_names.h"
#include "ui/preview.h"
#include "ui/start_up.h"
#include "ui/user_dialogs.h"

int main(int argc, char** argv) {
    orbx::ui::OrbxApplication application(argc, argv);
    orbx::ui::QtUserDialogs dialogs;
    application.setErrorDialogs(&dialogs);
    orbx::ui::QtSoundPlayer sound;

    // Started from the desktop menu, the current folder is the home folder;
    // --workspace gives the program a working folder with its files in it.
    if (const auto workspace = orbx::WorkspaceOption({argv + 1, argv + argc})) {
        if (const auto error = orbx::EnterWorkspace(*workspace, orbx::ShippedFileFolders())) {
            dialogs.showMessage(orbx::MessageKind::Error, orbx::ui::NameToText(*error));
            return 1;
        }
    }

    const orbx::ui::StartedWindows windows =
        orbx::ui::StartUp({orbx::State(), dialogs, sound, orbx::RunningMarker::DefaultFolder(), {}});

    // A second instance ends here, without waiting for anyone.
    if (windows.mainForm->EndRequested()) return 0;

    windows.mainForm->show();
    return application.exec();
}
