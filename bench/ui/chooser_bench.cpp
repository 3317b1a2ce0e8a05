// Opens the file chooser of the list Loads on a folder of 50,000 files (and
// the folder picker on one of 50,000 folders) and times how long it takes
// until the dialog shows with its lists filled. The lists fill before the
// event loop runs again, so this is also the longest the dialog cannot
// answer. Each is timed three times; the best and the worst are printed.
// A warm run: the folder is read once before the timing.
//
//   QT_QPA_PLATFORM=offscreen chooser_bench [FILES]
//   (or under xvfb-run for a real display server)
//
// Target: at most 0.5 s for each, all of it the longest freeze.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include "ui/application.h"
#include "ui/file_chooser.h"
#include "ui/file_list.h"
#include "ui/file_names.h"
#include "ui/folder_list.h"
#include "ui/form_path_dlg.h"
#include "ui/user_dialogs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void MakeFolder(const fs::path& folder, int count, bool folders) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        // Names of several kinds, so the icons go by more than one extension.
        static const char* const kinds[] = {".dml", ".dil", ".txt", ".tga", ".wav", ""};
        const fs::path path = folder / ("entry_" + std::to_string(i) + kinds[i % 6]);
        if (folders)
            fs::create_directory(path);
        else
            std::ofstream(path) << "dm1.bsp\r\n";
    }
}

struct Timing {
    double best = 1e9;
    double worst = 0;
};

template <typename Open>
Timing Time(Open open) {
    Timing timing;
    for (int round = 0; round < 3; ++round) {
        const Clock::time_point start = Clock::now();
        open();
        const double took = Seconds(Clock::now() - start);
        timing.best = std::min(timing.best, took);
        timing.worst = std::max(timing.worst, took);
    }
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    orbx::ui::OrbxApplication application(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    const fs::path root = fs::temp_directory_path() / ("orbx-chooser-bench-" + std::to_string(::getpid()));
    std::printf("making %d files and %d folders in %s...\n", count, count, root.c_str());
    MakeFolder(root / "files", count, false);
    MakeFolder(root / "folders", count, true);

    orbx::ui::FileChooserSetup setup;
    setup.title = "Load Map List From...";
    setup.filter = "All files (*.*)|*.*";
    setup.defaultExtension = "dml";
    setup.startFolder = orbx::ui::NameToText((root / "files").native());
    int listed = 0;
    const auto openChooser = [&] {
        orbx::ui::TFileChooser chooser(setup, orbx::ui::ChooserMode::Open);
        chooser.show();
        QApplication::processEvents();
        listed = chooser.FileListBox->count();
    };
    openChooser();  // warm the folder's entries and the icon theme
    const Timing files = Time(openChooser);
    std::printf("file chooser on %d files: %.3f s (worst %.3f s), %d listed\n", count, files.best, files.worst, listed);

    orbx::ui::QtUserDialogs dialogs;
    int folders = 0;
    const auto openPicker = [&] {
        orbx::ui::TFormPathDlg picker(dialogs);
        picker.DirectoryListBox->SetFolder(root / "folders");
        picker.show();
        QApplication::processEvents();
        folders = picker.DirectoryListBox->count();
    };
    openPicker();
    const Timing picker = Time(openPicker);
    std::printf("folder picker on %d folders: %.3f s (worst %.3f s), %d rows\n", count, picker.best, picker.worst,
                folders);

    std::error_code ec;
    fs::remove_all(root, ec);
    const bool met = files.worst <= 0.5 && picker.worst <= 0.5;
    std::printf("target 0.5 s: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
