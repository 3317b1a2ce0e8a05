// Make Zip from the main window with the deflate cache: the window's time
// with an empty cache next to its time without the cache, and the longest
// gap between two turns of the event loop while it packs and in the two
// seconds after, while the cache writes what is left and keeps to its
// bound (16 MiB here, so entries are evicted all the while). A 1 ms timer
// notes every turn. Each time is the best of three.
//
//   QT_QPA_PLATFORM=offscreen cache_window_bench [FOLDER] [MEGABYTES]
//
// Targets: gaps at most 100 ms, during the pack and after it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/packaging/bench_package.h"
#include "bench/support/window_pack.h"
#include "packaging/deflate_cache.h"
#include "ui/start/application.h"
#include "ui/shared/file_names.h"
#include "ui/main_window/main_form.h"
#include "ui/package/preview.h"
#include "tests/ui/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

// Plays nothing, so no sound work falls into the measured times.
class SilentSound final : public orbx::ui::SoundPlayer {
public:
    void Play(const fs::path&) override {}
    void Stop() override {}
};

void WriteSettings(const fs::path& work, const fs::path& install, const fs::path& output, bool cache) {
    // Called again before each pack while the same form stays open; the comparison rests on the
    // form reading these cache keys anew every time.
    orbx::bench::Write(work / "orbx.ini", "[Path]\nDravikInstallDir=" + install.string() + "\nDefaultOutputDir=" +
                                              output.string() + "\nDefaultMapDir=" + (install / "main/maps").string() +
                                              (cache ? "\n[Cache]\nCacheSizeMB=16\n" : "\n[Cache]\nUseCache=0\n"));
}

}  // namespace

int main(int argc, char** argv) {
    orbx::ui::OrbxApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    const fs::path root =
        fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orbx-cache-window-bench");
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 60.0;

    fs::remove_all(root);
    const fs::path install = root / "Dravik", work = root / "work", output = root / "output", cache = root / "cache";
    fs::create_directories(output);
    fs::create_directories(work);
    const auto package = orbx::bench::MakePackage(install, megabytes);
    for (const char* list : {"skys.txt", "sounds.txt", "textures.txt"}) orbx::bench::Write(work / list, "");
    ::setenv("XDG_CACHE_HOME", cache.string().c_str(), 1);

    fs::current_path(work);
    orbx::RunTimeState state;
    orbx::ui::ScriptedDialogs dialogs;
    SilentSound sound;
    WriteSettings(work, install, output, false);
    fs::create_directories(root / "marker");
    orbx::ui::TMainForm form(orbx::ui::MainFormContext{state, dialogs, sound, root / "marker", {}});
    for (const auto& entry : package) state.packageList.add(entry);
    form.show();
    QCoreApplication::processEvents();

    double offBest = 1e9, coldBest = 1e9, during = 0, after = 0, offDuring = 0;
    for (int round = 0; round < 3; ++round) {
        WriteSettings(work, install, output, false);
        const orbx::bench::WindowPack off = orbx::bench::PackFromWindow(form, dialogs, output / "off.zip");
        offBest = std::min(offBest, off.seconds);
        offDuring = std::max(offDuring, off.longestGapMs);

        orbx::WaitForDeflateCacheWork();
        fs::remove_all(cache);
        WriteSettings(work, install, output, true);
        const orbx::bench::WindowPack cold =
            orbx::bench::PackFromWindow(form, dialogs, output / "cold.zip", std::chrono::milliseconds(2000));
        coldBest = std::min(coldBest, cold.seconds);
        during = std::max(during, cold.longestGapMs);
        after = std::max(after, cold.settleGapMs);
    }
    orbx::WaitForDeflateCacheWork();
    std::printf("make zip  window, empty cache: %.3f s | without the cache: %.3f s | %.3fx\n", coldBest, offBest,
                coldBest / offBest);
    std::printf("event loop  longest gap, empty cache: %.1f ms while packing, %.1f ms in the 2 s after "
                "(target <= 100) | without the cache: %.1f ms\n",
                during, after, offDuring);
    fs::current_path(root.parent_path());
    fs::remove_all(root);
    return 0;
}
