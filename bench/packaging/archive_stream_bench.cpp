// archive_stream_bench [FOLDER] [MEGABYTES] [keep]
//
// `orbx verify` and `orbx sfx` on an archive of about a gigabyte (the
// benchmarks' map package, zipped by Info-ZIP at level 1), side by side in
// one run with what does the same reading at the least cost: `unzip -tq`
// tests every entry as verify does, and `cat stub archive > out` writes the
// bytes a conversion writes. Each is run on all the processors this process
// may use and pinned to two (`taskset -c 0,1`), the best of three in turns
// so every command sees the same machine load. The page cache is warmed
// first, so all of them read from memory.
//
// Targets: verify at most 1.2 x `unzip -tq`, with a peak resident size
// under 100 MB that does not grow with the archive; sfx at most 1.5 x cat.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/packaging/bench_package.h"

namespace fs = std::filesystem;

namespace {

using orbx::bench::Quote;
using orbx::bench::Seconds;

struct Measured {
    double seconds = 1e9;
    double peakMiB = 0;
};

// One run of a shell command: its time and the peak resident size of the
// largest process it ran.
// verify ends with 1 when the package misses files, as the bench's map
// does without stock lists; that is its answer, not a failure.
Measured RunOnce(const std::string& command, int expected = 0) {
    Measured m;
    const auto start = orbx::bench::Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    m.seconds = Seconds(orbx::bench::Clock::now() - start);
    // The shell's usage, which on Linux takes the largest of what it waited for.
    m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > expected)
        std::printf("WARNING: `%s` ended with %d\n", command.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return m;
}

void Keep(Measured& best, const Measured& run) {
    best.seconds = std::min(best.seconds, run.seconds);
    best.peakMiB = std::max(best.peakMiB, run.peakMiB);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orbx-archive-stream-bench";
    // About 1,400 MB of files make an archive of about a gigabyte.
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 1400.0;
    const bool keep = argc > 3 && std::string(argv[3]) == "keep";
    const fs::path orbx = ORBX_PROGRAM;
    const fs::path archive = root / "package.zip";
    const fs::path stub = root / "ZipSFX.bin";

    if (!fs::exists(archive)) {
        std::printf("making a package of about %.0f MB in %s...\n", megabytes, root.c_str());
        orbx::bench::MakePackage(root / "install", megabytes);
        RunOnce("cd " + Quote(root / "install") + " && zip -q -1 -r " + Quote(archive) + " main");
    }
    // The conversion needs a stub of a real stub's size; its contents are
    // never run.
    std::string stubBytes(96 * 1024, '\0');
    std::mt19937 random(7);
    for (auto& c : stubBytes) c = static_cast<char>(random());
    orbx::bench::Write(stub, stubBytes);
    // A home of its own, so the converted archive goes to a trash here.
    const fs::path home = root / "home";
    fs::create_directories(home);
    const std::string env = "HOME=" + Quote(home) + " XDG_DATA_HOME=" + Quote(home / "data") + " ";
    const fs::path copy = root / "convert.zip";

    std::printf("archive: %s, %.1f MiB\n", archive.c_str(), static_cast<double>(fs::file_size(archive)) / (1 << 20));
    RunOnce("cat " + Quote(archive) + " > /dev/null");

    for (const char* pin : {"", "taskset -c 0,1 "}) {
        Measured unzip, verify, cat, sfx;
        for (int round = 0; round < 3; ++round) {
            Keep(unzip, RunOnce(std::string(pin) + "unzip -tq " + Quote(archive) + " > /dev/null"));
            Keep(verify, RunOnce(std::string(pin) + Quote(orbx) + " verify " + Quote(archive) + " > /dev/null 2>&1", 1));
            Keep(cat, RunOnce(std::string(pin) + "cat " + Quote(stub) + " " + Quote(archive) + " > " +
                              Quote(root / "cat.exe")));
            // The copy to convert is made outside the clock.
            RunOnce("cp " + Quote(archive) + " " + Quote(copy) + " && rm -rf " + Quote(root / "convert.exe") + " " +
                    Quote(home / "data"));
            Keep(sfx, RunOnce("cd " + Quote(root) + " && " + env + pin + Quote(orbx) + " sfx " + Quote(copy) +
                              " > /dev/null"));
        }
        std::printf("%s\n", *pin ? "pinned to two processors (taskset -c 0,1):" : "on all processors:");
        std::printf("  verify  orbx: %.3f s, peak %.1f MiB | unzip -tq: %.3f s | %.2fx (target <= 1.20; memory < 100 MB)\n",
                    verify.seconds, verify.peakMiB, unzip.seconds, verify.seconds / unzip.seconds);
        std::printf("  sfx     orbx: %.3f s, peak %.1f MiB | cat: %.3f s | %.2fx (target <= 1.50)\n", sfx.seconds,
                    sfx.peakMiB, cat.seconds, sfx.seconds / cat.seconds);
    }
    if (!keep) fs::remove_all(root);
    return 0;
}
