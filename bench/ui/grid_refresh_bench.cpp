// Refreshes the package contents grid from 10,000 and 100,000 package list
// entries with the busy window shown, and prints the time of each refresh.
// Half of the entries exist under a generated install folder, some of them
// only in another letter case, so the "Exists" test does real lookups.
//
//   QT_QPA_PLATFORM=offscreen grid_refresh_bench [FOLDER]
//   (default: a folder under the system's temp folder, made once and reused)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>

#include "analysis/name_list.h"
#include "ui/start/application.h"
#include "ui/dialogs/form_update.h"
#include "ui/package/package_grid.h"
#include "ui/package/sort_grid.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 100;

std::string Entry(int i) {
    // Every seventh entry asks in other letter case than the disk holds.
    const std::string folder = (i % 7 == 0 ? "Set" : "set") + std::to_string(i % kFolders);
    return "/main/textures/" + folder + "/tex" + std::to_string(i) + ".tga";
}

void MakeInstall(const fs::path& install, int entries) {
    for (int i = 0; i < entries; i += 2) {
        const fs::path file = install / "main/textures" / ("set" + std::to_string(i % kFolders)) /
                              ("tex" + std::to_string(i) + ".tga");
        if (fs::exists(file)) continue;
        fs::create_directories(file.parent_path());
        std::ofstream(file).put('x');
    }
}

}  // namespace

int main(int argc, char** argv) {
    orbx::ui::OrbxApplication application(argc, argv);
    const fs::path install =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orbx-grid-bench" / "Dravik";

    orbx::ui::TSortGrid grid;
    grid.SetColCount(4);
    const int widths[] = {110, 48, 230, 2000};
    for (int col = 0; col < 4; ++col) grid.SetColWidth(col, widths[col]);
    grid.resize(480, 300);
    grid.show();
    orbx::ui::TFormUpdate busy;

    std::printf("%-10s %12s %10s\n", "entries", "refresh (s)", "paints");
    for (int entries : {10000, 100000}) {
        MakeInstall(install, entries);
        orbx::PackageList list;
        for (int i = 0; i < entries; ++i) list.add(Entry(i));
        const auto start = Clock::now();
        orbx::ui::FillPackageGrid(grid, list, install.string(), busy);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%-10d %12.3f %10d\n", entries, seconds, busy.PaintsSinceShown());
    }
    return 0;
}
