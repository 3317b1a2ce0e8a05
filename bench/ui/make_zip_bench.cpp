// Make Zip from the main window next to `orbx pack` on the same package of
// about 60 MB, in one run, taken in turns so both see the same machine
// load; each time is the best of three. While the window packs, a 1 ms
// timer notes every turn of the event loop; the longest gap between two
// turns is how long the windows could not answer.
//
//   QT_QPA_PLATFORM=offscreen make_zip_bench [FOLDER] [MEGABYTES]
//   (or under xvfb-run for a real display server)
//
// Targets: the window's time at most 1.1 x orbx pack's; no gap over 100 ms.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/packaging/bench_package.h"
#include "bench/support/window_pack.h"
#include "bench/ui/silent_sound.h"
#include "ui/start/application.h"
#include "ui/shared/file_names.h"
#include "ui/main_window/main_form.h"
#include "ui/package/preview.h"
#include "tests/ui/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;
using orbx::bench::Clock;
using orbx::bench::Quote;
using orbx::bench::Seconds;
using orbx::bench::SilentSound;

// The working folder: orbx.ini naming the install, empty stock lists, and
// the package as an include list for orbx.
void MakeWorkingFolder(const fs::path& work, const fs::path& install, const fs::path& output,
                       const std::vector<std::string>& package) {
    fs::create_directories(output);
    orbx::bench::Write(work / "orbx.ini", "[Path]\nDravikInstallDir=" + install.string() + "\nDefaultOutputDir=" +
                                               output.string() + "\nDefaultMapDir=" +
                                               (install / "main/maps").string() +
                                               // Each run deflates everything, as the first pack of a
                                               // package does; the cache is measured by packaging_bench.
                                               "\n[Cache]\nUseCache=0\n");
    for (const char* list : {"skys.txt", "sounds.txt", "textures.txt"}) orbx::bench::Write(work / list, "");
    std::string lines;
    for (const auto& entry : package) lines += entry + "\r\n";
    orbx::bench::Write(work / "package.dil", lines);
}

}  // namespace

int main(int argc, char** argv) {
    orbx::ui::OrbxApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    const fs::path root = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orbx-make-zip-bench");
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 60.0;

    fs::remove_all(root);
    const fs::path install = root / "Dravik";
    const fs::path work = root / "work";
    const fs::path output = root / "output";
    const auto package = orbx::bench::MakePackage(install, megabytes);
    std::uint64_t bytes = 0;
    for (const auto& entry : package) bytes += fs::file_size(install / entry.substr(1));
    std::printf("package: %zu files, %.1f MB\n", package.size(), bytes / 1048576.0);
    MakeWorkingFolder(work, install, output, package);

    // The window as start-up makes it, in the working folder.
    fs::current_path(work);
    orbx::RunTimeState state;
    orbx::ui::ScriptedDialogs dialogs;
    SilentSound sound;
    fs::create_directories(root / "marker");
    orbx::ui::TMainForm form(orbx::ui::MainFormContext{state, dialogs, sound, root / "marker", {}});
    for (const auto& entry : package) state.packageList.add(entry);
    form.show();
    QCoreApplication::processEvents();

    const std::string packCommand = std::string(ORBX_PROGRAM) + " pack --workdir " + Quote(work) +
                                    " --include-list " + Quote(work / "package.dil") + " -o " +
                                    Quote(output / "cli.zip") + " > /dev/null";
    double cliBest = 1e9, windowBest = 1e9, worstGap = 0;
    int turns = 0;
    for (int round = 0; round < 3; ++round) {
        fs::remove(output / "cli.zip");
        const auto start = Clock::now();
        if (std::system(packCommand.c_str()) != 0) std::fprintf(stderr, "WARNING: orbx pack failed\n");
        cliBest = std::min(cliBest, Seconds(Clock::now() - start));

        const orbx::bench::WindowPack run = orbx::bench::PackFromWindow(form, dialogs, output / "window.zip");
        windowBest = std::min(windowBest, run.seconds);
        worstGap = std::max(worstGap, run.longestGapMs);
        turns = run.turns;
    }
    if (std::system(("unzip -tq " + Quote(output / "window.zip") + " > /dev/null").c_str()) != 0)
        std::printf("WARNING: unzip -t failed on window.zip\n");

    std::printf("make zip  window: %.3f s | orbx pack: %.3f s | %.2fx (target <= 1.10)\n", windowBest, cliBest,
                windowBest / cliBest);
    std::printf("event loop  longest gap while packing: %.1f ms (target <= 100), %d turns in the last run\n", worstGap,
                turns);
    fs::current_path(root.parent_path());
    fs::remove_all(root);
    return 0;
}
