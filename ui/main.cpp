// orbanex [--workspace [DIR]] [FILE...]: the windows program. Start-up in its
// fixed order, the event loop, then shutdown: closing the main window
// releases the lists, its destruction removes the running marker. The map
// lists (.dml) and include lists (.dil) given load once the window shows.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <QTimer>

#include "app/game_places.h"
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

    // Relative list files name files where the program was started, before
    // --workspace moves the current folder.
    std::error_code ec;
    const orbx::ProgramArguments arguments =
        orbx::ParseProgramArguments({argv + 1, argv + argc}, std::filesystem::current_path(ec));
    std::vector<std::string> otherFiles;
    for (const std::string& refused : arguments.refused) {
        if (refused.starts_with("-"))
            std::fprintf(stderr, "orbanex: unknown option %s (usage: orbanex [--workspace [DIR]] [FILE...])\n",
                         refused.c_str());
        else
            otherFiles.push_back(refused);
    }

    // Started from the desktop menu, the current folder is the home folder;
    // --workspace gives the program a working folder with its files in it.
    if (arguments.workspace) {
        if (const auto error = orbx::EnterWorkspace(*arguments.workspace, orbx::ShippedFileFolders())) {
            dialogs.showMessage(orbx::MessageKind::Error, orbx::ui::NameToText(*error));
            return 1;
        }
        // That folder is the program's own, hidden one: folder pickers start
        // in the home folder instead.
        orbx::State().pickerHome = orbx::PlaceEnvironment::FromProcess().home;
    }

    const orbx::ui::StartedWindows windows =
        orbx::ui::StartUp({orbx::State(), dialogs, sound, orbx::RunningMarker::DefaultFolder(), {}});

    // A second instance, or a first start the user left, ends here without
    // waiting for anyone and without writing anything.
    if (windows.endRequested) return 0;

    windows.mainForm->show();
    // Once the window has been drawn: the loads show the busy window and
    // their messages over it.
    QTimer::singleShot(0, windows.mainForm.get(), [&] {
        orbx::ui::OpenListFiles(*windows.mainForm, dialogs, arguments.listFiles, otherFiles);
    });
    return application.exec();
}
