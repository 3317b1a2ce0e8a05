// orbanex [--workspace [DIR]] [FILE...]: the windows program. Start-up in its
// fixed order, the event loop, then shutdown: closing the main window
// releases the lists, its destruction removes the running marker. The map
// lists (.dml) and include lists (.dil) given load once the window shows;
// a second start hands them to the running window instead.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include "app/game_places.h"
#include "app/hand_over_message.h"
#include "app/state.h"
#include "app/workspace.h"
#include "platform/path_bytes.h"
#include "platform/system_places.h"
#include "platform/window/qt_names.h"
#include "ui/start/application.h"
#include "ui/shared/file_names.h"
#include "ui/start/hand_over_ends.h"
#include "ui/package/preview.h"
#include "ui/start/start_up.h"
#include "ui/dialogs/user_dialogs.h"

namespace {

// Names each option, then the usage; the status of a usage error.
int RefuseOptions(const std::vector<std::string>& options) {
    for (const std::string& option : options) std::fprintf(stderr, "orbanex: unknown option %s\n", option.c_str());
    std::fputs(orbx::ProgramUsage().c_str(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    orbx::ReachStartingConsole();
    // Relative list files name files where the program was started, before
    // --workspace moves the current folder.
    std::error_code ec;
    const std::filesystem::path startFolder = std::filesystem::current_path(ec);
    // Help, version and refused options need no display, so they come
    // before the application object, which wants one; only the toolkit's
    // own options wait for it to take them.
    {
        const orbx::ProgramArguments early = orbx::ParseProgramArguments({argv + 1, argv + argc}, startFolder);
        std::vector<std::string> unknown;
        for (const std::string& option : early.unknownOptions)
            if (!orbx::ui::IsToolkitOption(option)) unknown.push_back(option);
        if (!unknown.empty()) return RefuseOptions(unknown);
        if (early.help) {
            std::fputs(orbx::ProgramUsage().c_str(), stdout);
            return 0;
        }
        if (early.version) {
            std::puts("orbanex 1.4");
            return 0;
        }
    }

    orbx::ui::OrbxApplication application(argc, argv);
    orbx::ui::QtUserDialogs dialogs;
    application.setErrorDialogs(&dialogs);
    const std::unique_ptr<orbx::ui::SoundPlayer> sound = orbx::ui::MakeSoundPlayer();

    // The application object has taken the toolkit's own options by now.
    const orbx::ProgramArguments arguments = orbx::ParseProgramArguments(orbx::ui::ProgramArgumentBytes(argc, argv), startFolder);
    if (!arguments.unknownOptions.empty()) return RefuseOptions(arguments.unknownOptions);
    const std::vector<std::string>& otherFiles = arguments.refused;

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

    // Without a runtime folder the marker goes to a folder of the user's own
    // in the temporary folder; what others put under its name is named here.
    const orbx::MarkerFolder chosen = orbx::RunningMarker::ChooseDefaultFolder();
    if (!chosen.passedOver.empty()) {
        std::string why;
        for (const std::string& passedOver : chosen.passedOver) why += (why.empty() ? "" : "; ") + passedOver;
        if (chosen.folder.empty())
            std::fprintf(stderr, "orbanex: no folder for the running marker: %s\n", why.c_str());
        else
            std::fprintf(stderr, "orbanex: the running marker is kept in %s instead: %s\n",
                         orbx::BytesOfPath(chosen.folder).c_str(), why.c_str());
    }
    const std::filesystem::path& markerFolder = chosen.folder;
    const orbx::ui::StartedWindows windows = orbx::ui::StartUp({orbx::State(), dialogs, *sound, markerFolder, {}});

    // A second instance hands its files to the running one (with none, that
    // one just comes to the front), then ends without waiting for anyone
    // and without writing anything; so does a first start the user left.
    if (windows.mainForm->EndRequested()) {
        std::vector<std::filesystem::path> files = arguments.listFiles;
        for (const std::string& other : otherFiles)
            files.push_back((startFolder / orbx::PathFromBytes(other)).lexically_normal());
        const orbx::ui::HandOverResult handed = orbx::ui::HandOverFiles(orbx::HandOverAddress(markerFolder), files);
        if (!handed.taken)
            std::fprintf(stderr, "orbanex: Orbanex is already running, but the files could not be handed to it: %s\n",
                         handed.reason.c_str());
        return 0;
    }
    if (windows.endRequested) return 0;

    orbx::ui::HandOverReceiver receiver;
    if (windows.mainForm->HoldsRunningMarker()) {
        if (const std::string problem = receiver.Listen(orbx::HandOverAddress(markerFolder)); !problem.empty())
            std::fprintf(stderr, "orbanex: later starts cannot hand over their files: %s\n", problem.c_str());
        orbx::ui::TakeHandOvers(receiver, *windows.mainForm, dialogs, [&] { return application.AtEventLoopTop(); });
    }

    windows.mainForm->show();
    // Once the window has been drawn: the loads show the busy window and
    // their messages over it.
    QTimer::singleShot(0, windows.mainForm.get(), [&] {
        orbx::ui::OpenListFiles(*windows.mainForm, dialogs, arguments.listFiles, otherFiles);
    });
    return application.exec();
}
