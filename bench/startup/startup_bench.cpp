// startup_bench [RUNS]
//
// Starts orbanex on the demo workspace, offscreen, several times and prints
// the time from starting the program to its main window's first paint and
// the program's peak resident memory. Targets: at most 0.3 s to the first
// paint and 60 MB.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo/mapgen.h"

namespace fs = std::filesystem;

namespace {

long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Start {
    bool ok = false;
    double seconds = 0;       // to the first paint
    double megabytes = 0;     // peak resident, 10^6 bytes
};

Start StartOnce(const fs::path& work, const fs::path& runtime, const fs::path& paintFile) {
    fs::remove(paintFile);
    const long long started = MonotonicNanoseconds();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(work.c_str()) != 0) _exit(126);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_PLUGIN_PATH", ORBX_PLUGIN_FOLDER, 1);
        setenv("QT_QPA_GENERIC_PLUGINS", "first_paint", 1);
        setenv("ORBX_FIRST_PAINT_FILE", paintFile.c_str(), 1);
        // A marker of its own, so a running orbanex does not turn this one away.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        execl(ORBX_PROGRAM, ORBX_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    Start result;
    if (child < 0) return result;
    int status = 0;
    rusage usage{};
    // A program that never paints is stopped after half a minute.
    for (int waited = 0;; ++waited) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (waited == 3000) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            std::fprintf(stderr, "orbanex did not paint within 30 s\n");
            return result;
        }
        usleep(10000);
    }
    std::ifstream in(paintFile);
    long long painted = 0;
    if (!(in >> painted)) {
        std::fprintf(stderr, "orbanex ended without painting (status %d)\n", status);
        return result;
    }
    result.ok = true;
    result.seconds = static_cast<double>(painted - started) / 1e9;
    result.megabytes = static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path root = fs::temp_directory_path() / ("orbx-startup-bench-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path work = orbx::mapgen::MakeDemoWorkspace(root / "demo");
    // Lists of the user's own, so the offer to make them from the install,
    // which the shipped ones bring, does not stand before the window.
    orbx::mapgen::WriteFile(work / "skys.txt", "space1\r\nunit1_\r\nbench_sky\r\n");
    const fs::path runtime = root / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);

    std::vector<double> seconds;
    double peak = 0;
    for (int i = 0; i < runs; ++i) {
        const Start start = StartOnce(work, runtime, root / "painted");
        if (!start.ok) {
            fs::remove_all(root);
            return 1;
        }
        std::printf("run %d: first paint %.3f s, peak %.1f MB\n", i + 1, start.seconds, start.megabytes);
        seconds.push_back(start.seconds);
        peak = std::max(peak, start.megabytes);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("start-up: first paint median %.3f s, best %.3f s (target <= 0.30) | peak resident %.1f MB (target <= 60)\n",
                seconds[seconds.size() / 2], seconds.front(), peak);
    fs::remove_all(root);
    return 0;
}
