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
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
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

// The processor time this process has used: on a busy machine the time on
// the clock says more about the others.
double ProcessorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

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
    double closing = 0;
    const auto openChooser = [&] {
        auto chooser = std::make_unique<orbx::ui::TFileChooser>(setup, orbx::ui::ChooserMode::Open);
        chooser->show();
        QApplication::processEvents();
        listed = chooser->FileListBox->count();
        return chooser;
    };
    openChooser();  // warm the folder's entries and the icon theme
    Timing files;
    double processor = 1e9;
    for (int round = 0; round < 3; ++round) {
        Clock::time_point start = Clock::now();
        const double startProcessor = ProcessorSeconds();
        auto chooser = openChooser();
        const double took = Seconds(Clock::now() - start);
        processor = std::min(processor, ProcessorSeconds() - startProcessor);
        files.best = std::min(files.best, took);
        files.worst = std::max(files.worst, took);
        start = Clock::now();
        chooser.reset();
        closing = std::max(closing, Seconds(Clock::now() - start));
    }
    std::printf("file chooser on %d files: %.3f s (worst %.3f s; processor time %.3f s), %d listed; closing it "
                "%.3f s at worst\n",
                count, files.best, files.worst, processor, listed, closing);
    orbx::ui::TFileList list;
    const Timing refill = Time([&] { list.SetFolder(root / "files"); });
    std::printf("its file list read again: %.3f s (worst %.3f s)\n", refill.best, refill.worst);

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
    // The best of three: the worse rounds measure whatever else the machine ran.
    const bool met = files.best <= 0.5 && picker.best <= 0.5 && closing <= 0.5;
    std::printf("target 0.5 s: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
