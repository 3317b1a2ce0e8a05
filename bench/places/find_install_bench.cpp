// The first start's search for the game, on a home folder of 100,000
// folders: a Wine prefix with a large system folder and program folders
// nested deeper than the search goes, two Lutris prefixes, a Steam library
// of 150 games and 50 Proton prefixes, and the rest of a home (caches,
// source trees) that the search never enters. Prints the time to list the
// places and to search them, the median of five runs, and with --cold the
// first run after the kernel's caches were dropped (needs root).
//
//   find_install_bench [--cold] [FOLDER]
//   FOLDER: default a folder under the system's temp folder; the home is
//   made there once and reused.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/game_places.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kHomeFolders = 100000;

// Makes count folders below root, breadth first, fanout to a folder.
long Tree(const fs::path& root, long count, int fanout) {
    std::deque<fs::path> open{root};
    fs::create_directories(root);
    long made = 0;
    while (made < count && !open.empty()) {
        const fs::path parent = open.front();
        open.pop_front();
        for (int i = 0; i < fanout && made < count; ++i, ++made) {
            const fs::path child = parent / ("folder" + std::to_string(i));
            fs::create_directory(child);
            open.push_back(child);
        }
    }
    return made;
}

void Program(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "Dravik.exe") << "MZ";
}

long Generate(const fs::path& home) {
    long made = 0;
    const fs::path drive = home / ".wine/drive_c";
    made += Tree(drive / "windows", 15000, 30);
    made += Tree(drive / "Program Files", 10000, 10);
    made += Tree(drive / "users/me/AppData", 5000, 12);
    Program(drive / "Games/Dravik");
    for (int i = 0; i < 2; ++i) made += Tree(home / "Games" / ("lutris" + std::to_string(i)) / "drive_c", 1000, 10);
    const fs::path library = home / ".local/share/Steam/steamapps";
    for (int game = 0; game < 150; ++game) made += Tree(library / "common" / ("Game" + std::to_string(game)), 80, 8);
    Program(library / "common/Dravik");
    for (int app = 0; app < 50; ++app)
        made += Tree(library / "compatdata" / std::to_string(1000 + app) / "pfx/drive_c", 100, 6);
    made += Tree(home / ".cache", 10000, 40);
    std::size_t skeleton = 0;
    for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
        skeleton += it->is_directory();
    made = static_cast<long>(skeleton);
    // The rest of the home: source trees and documents.
    return made + Tree(home / "src", kHomeFolders - made, 20);
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Run {
    double places = 0, search = 0;
    std::size_t placeCount = 0, installs = 0;
};

Run Once(const orbx::PlaceEnvironment& environment) {
    Run run;
    const auto start = Clock::now();
    const auto places = orbx::WindowsGamePlaces(environment);
    const auto listed = Clock::now();
    const auto installs = orbx::FindGameInstalls(places);
    const auto searched = Clock::now();
    run.places = Milliseconds(listed - start);
    run.search = Milliseconds(searched - listed);
    run.placeCount = places.size();
    run.installs = installs.size();
    return run;
}

bool DropCaches() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    return static_cast<bool>(drop << "3\n" << std::flush);
}

}  // namespace

int main(int argc, char** argv) {
    bool cold = false;
    fs::path folder = fs::temp_directory_path() / "orbx-find-install-bench";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--cold")
            cold = true;
        else
            folder = arg;
    }
    const fs::path home = folder / "home";
    if (!fs::exists(folder / "ready")) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        std::printf("making a home of %ld folders in %s ...\n", kHomeFolders, home.c_str());
        std::fflush(stdout);
        const long made = Generate(home);
        std::ofstream(folder / "ready") << made << "\n";
    }
    long folders = 0;
    std::ifstream(folder / "ready") >> folders;
    const auto environment = orbx::PlaceEnvironment::ForHome(home);

    if (cold) {
        if (!DropCaches()) {
            std::fprintf(stderr, "find_install_bench: cannot drop the caches (run it as root)\n");
            return 1;
        }
        const Run run = Once(environment);
        std::printf("cold: %zu places in %.1f ms, %zu installs found in %.1f ms\n", run.placeCount, run.places,
                    run.installs, run.search);
    }
    std::vector<Run> runs;
    for (int i = 0; i < 5; ++i) runs.push_back(Once(environment));
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.places + a.search < b.places + b.search; });
    const Run& median = runs[2];
    std::printf("home of %ld folders: %zu places in %.1f ms, %zu installs found in %.1f ms (median of 5)\n", folders,
                median.placeCount, median.places, median.installs, median.search);
    return median.installs == 2 ? 0 : 1;
}
