// packaging_bench [FOLDER] [MEGABYTES] [keep] [--cache-only | --cache-figures [--small-files=N]]
//
// Generates a map package of about 60 MB (Targa textures, wave sounds and
// PNG images with realistic, partly compressible content) and, in the same
// run, packs it with the zip component, with Info-ZIP's `zip -9` and with
// `7z a -tzip -mx=9`, then converts the archive to a self-extracting
// program and compares that with `cat stub archive > out`. Each time is the
// best of three runs (five for the conversion), taken in turns so every
// packer sees the same machine load. Targets: packing at most 0.5 x zip's
// wall time, 0.97 x its size and no bigger than 7z's; peak resident memory
// while packing within twice the largest file deflated in one piece plus
// 64 MiB; conversion at most 1.5 x cat.
//
// --cache-figures measures the deflate cache alone: a first pack into an
// empty cache next to a pack without it, for 5,000 and 20,000 small files
// and for the package (targets 1.2 x, 1.2 x and 1.05 x); with a bound of
// 1 MiB, the cache's size on disk sampled while the package is packed
// (target: never over the bound plus its largest entry) and after a warm
// pack with the bound lowered (target: within it); and the peak resident
// memory of a pack of one 128 MiB file with a warm cache next to one
// without (target 1.1 x), each pack in a process of its own, as `orbx pack`
// runs it (a peak late in this long process would count what the earlier
// packs left to the allocator). --small-files=N measures the first of these
// alone, for N files.

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/packaging/bench_package.h"
#include "bench/packaging/pack_runs.h"
#include "common/file.h"
#include "packaging/deflate_cache.h"
#include "packaging/zip_component.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using orbx::bench::MakePackage;
using orbx::bench::MakeSmallFiles;
using orbx::bench::Pack;
using orbx::bench::PeakResident;
using orbx::bench::ResetPeakResident;
using orbx::bench::SameBytes;
using orbx::bench::Seconds;
using orbx::bench::Write;


std::uint64_t Size(const fs::path& p) { return fs::file_size(p); }

int Run(const std::string& command) { return std::system(command.c_str()); }

// The largest file the component deflates in one piece: not stored by its
// suffix and not above the in-memory limit.
std::uint64_t LargestDeflatedWhole(const fs::path& install, const std::vector<std::string>& list) {
    const auto& stored = orbx::DefaultStoreSuffixes();
    std::uint64_t largest = 0;
    for (const auto& entry : list) {
        const std::string extension = fs::path(entry).extension().string();
        if (!extension.empty() && std::find(stored.begin(), stored.end(), extension.substr(1)) != stored.end()) continue;
        const std::uint64_t size = fs::file_size(install / entry.substr(1));
        if (size <= (std::uint64_t{128} << 20)) largest = std::max(largest, size);
    }
    return largest;
}

std::uint64_t FolderBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// What the folder's files take on disk, and the largest of them.
std::pair<std::uint64_t, std::uint64_t> OnDisk(const fs::path& folder) {
    std::uint64_t total = 0, largest = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (const auto facts = orbx::FactsOf(it->path(), false)) {
            total += facts->onDisk;
            largest = std::max(largest, facts->onDisk);
        }
    }
    return {total, largest};
}

// The best of three packs without the cache and of three first packs into
// an empty one, taken in turns.
std::pair<double, double> FirstPackAgainstNone(const fs::path& root, const fs::path& install,
                                               const std::vector<std::string>& list) {
    const fs::path cache = root / "first-pack-cache";
    double none = 1e9, first = 1e9;
    for (int round = 0; round < 3; ++round) {
        none = std::min(none, Seconds([&] { Pack(root / "none.zip", install, list, nullptr); }));
        fs::remove_all(cache);
        first = std::min(first, Seconds([&] { Pack(root / "first.zip", install, list, &cache); }));
    }
    if (!SameBytes(root / "none.zip", root / "first.zip")) std::printf("WARNING: the archives differ\n");
    fs::remove_all(cache);
    return {none, first};
}

int CacheFigures(const fs::path& root, const fs::path& install, const std::vector<std::string>& package,
                 const std::vector<int>& smallCounts, bool smallOnly) {
    const double mib = 1048576.0;
    for (const int count : smallCounts) {
        const fs::path smallInstall = root / ("small" + std::to_string(count));
        const auto list = MakeSmallFiles(smallInstall, count);
        const auto [none, first] = FirstPackAgainstNone(root, smallInstall, list);
        std::printf("cache  %d small files: no cache %.3f s | first pack %.3f s | %.2fx (target <= 1.20)\n", count,
                    none, first, first / none);
        fs::remove_all(smallInstall);
    }
    if (smallOnly) return 0;
    {
        const auto [none, first] = FirstPackAgainstNone(root, install, package);
        std::printf("cache  the package: no cache %.3f s | first pack %.3f s | %.3fx (target <= 1.05)\n", none, first,
                    first / none);
    }

    // A bound of 1 MiB, sampled while the package is packed into an empty
    // cache.
    const fs::path cache = root / "bound-cache";
    const std::uint64_t bound = std::uint64_t{1} << 20;
    fs::remove_all(cache);
    std::atomic<bool> packing{true};
    std::uint64_t peak = 0, largestEntry = 0, samples = 0;
    std::thread sampler([&] {
        while (packing) {
            const auto [total, largest] = OnDisk(cache);
            peak = std::max(peak, total);
            largestEntry = std::max(largestEntry, largest);
            ++samples;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    Pack(root / "bound.zip", install, package, &cache, bound);
    packing = false;
    sampler.join();
    std::printf("cache  bound 1 MiB: largest on disk while packing %.3f MiB over %llu samples, largest entry %.3f MiB"
                " | %s (target <= bound + largest entry) | after: %.3f MiB\n",
                peak / mib, static_cast<unsigned long long>(samples), largestEntry / mib,
                peak <= bound + largestEntry ? "within" : "ABOVE", OnDisk(cache).first / mib);
    // Filled with no bound to speak of, then packed warm with the bound
    // lowered.
    fs::remove_all(cache);
    Pack(root / "full.zip", install, package, &cache);
    const std::uint64_t full = OnDisk(cache).first;
    Pack(root / "lowered.zip", install, package, &cache, bound);
    const std::uint64_t lowered = OnDisk(cache).first;
    std::printf("cache  lowered to 1 MiB: %.1f MiB before a warm pack, %.3f MiB after | %s\n", full / mib,
                lowered / mib, lowered <= bound ? "within the bound" : "ABOVE the bound");
    fs::remove_all(cache);

    // One file of 128 MiB, the largest deflated in memory.
    const fs::path bigInstall = root / "big";
    {
        std::mt19937 random(5);
        std::string bytes(std::size_t{128} << 20, '\0');
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<char>((k / 9 % 180) + (random() % 3 == 0 ? random() % 30 : 0));
        Write(bigInstall / "main/maps/huge.bsp", bytes);
    }
    // This program again, packing that one file and nothing else: the
    // peak of a process that did nothing before, as it tells it itself (the
    // kernel's count for a child includes what it shared with this process
    // before it started the program).
    auto peakOf = [&](const fs::path& archive, const fs::path* folder) {
        const fs::path told = root / "peak.txt";
        fs::remove(told);
        std::vector<std::string> args = {"/proc/self/exe", "--pack-once", told.string(), archive.string(),
                                         bigInstall.string(), "/main/maps/huge.bsp"};
        if (folder) args.push_back(folder->string());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const auto start = orbx::bench::Clock::now();
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("WARNING: the pack in a process of its own failed\n");
        const double seconds = Seconds(orbx::bench::Clock::now() - start);
        std::ifstream in(told);
        std::uint64_t peak = 0;
        in >> peak;
        return std::pair{peak, seconds};
    };
    const auto [nonePeak, noneTime] = peakOf(root / "big-none.zip", nullptr);
    const auto [coldPeak, coldTime] = peakOf(root / "big-cold.zip", &cache);
    const auto [warmPeak, warmTime] = peakOf(root / "big-warm.zip", &cache);
    std::printf("cache  one 128 MiB file: peak without the cache %.1f MiB (%.2f s), first pack %.1f MiB (%.2f s), "
                "warm %.1f MiB (%.2f s) | warm %.3fx (target <= 1.10) | archives %s\n",
                nonePeak / mib, noneTime, coldPeak / mib, coldTime, warmPeak / mib, warmTime,
                static_cast<double>(warmPeak) / static_cast<double>(nonePeak),
                SameBytes(root / "big-none.zip", root / "big-warm.zip") &&
                        SameBytes(root / "big-none.zip", root / "big-cold.zip")
                    ? "the same"
                    : "DIFFERENT");
    fs::remove_all(bigInstall);
    fs::remove_all(cache);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --pack-once PEAK ARCHIVE INSTALL ENTRY [CACHE]: that pack alone, and
    // the process's peak memory written to PEAK, for the memory figures.
    if (argc >= 6 && std::string(argv[1]) == "--pack-once") {
        const fs::path cache = argc > 6 ? fs::path(argv[6]) : fs::path();
        Pack(argv[3], argv[4], {argv[5]}, argc > 6 ? &cache : nullptr);
        orbx::WaitForDeflateCacheWork();
        std::ofstream(argv[2]) << PeakResident() << "\n";
        return 0;
    }
    std::vector<std::string> args;
    bool cacheOnly = false, cacheFigures = false, packageOnly = false;
    int smallFiles = 0;  // only this many small files, with --cache-figures
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--cache-only")
            cacheOnly = true;
        else if (std::string(argv[i]) == "--package-only")
            packageOnly = true;
        else if (std::string(argv[i]) == "--cache-figures")
            cacheFigures = true;
        else if (std::string(argv[i]).rfind("--small-files=", 0) == 0)
            smallFiles = std::atoi(argv[i] + 14);
        else
            args.emplace_back(argv[i]);
    }
    const fs::path root = args.size() > 0 ? fs::path(args[0]) : fs::temp_directory_path() / "orbx-packaging-bench";
    const double megabytes = args.size() > 1 ? std::atof(args[1].c_str()) : 60.0;
    const bool keep = args.size() > 2 && args[2] == "keep";
    fs::remove_all(root);
    const fs::path install = root / "Dravik";
    const auto list = MakePackage(install, megabytes);
    std::uint64_t packageBytes = 0;
    for (const auto& entry : list) packageBytes += Size(install / entry.substr(1));
    std::printf("package: %zu files, %.1f MB (Targa, wave, PNG)\n", list.size(), packageBytes / 1048576.0);
    if (packageOnly) {
        // For other programs to pack: the entries as an include list.
        std::string includes;
        for (const auto& entry : list) includes += entry + "\n";
        Write(root / "includes.txt", includes);
        return 0;
    }
    if (cacheFigures) {
        const int result = smallFiles > 0 ? CacheFigures(root, install, list, {smallFiles}, true)
                                          : CacheFigures(root, install, list, {5000, 20000}, false);
        if (!keep) fs::remove_all(root);
        return result;
    }

    // Info-ZIP packs the same names, read from the install directory.
    std::string names;
    for (const auto& entry : list) names += entry.substr(1) + "\n";
    Write(root / "names.txt", names);

    const fs::path ours = root / "ours.zip";
    const fs::path infoZip = root / "zip9.zip";
    const fs::path sevenZip = root / "7z9.zip";
    const std::string namesFile = "'" + (root / "names.txt").string() + "'";
    const std::string inInstall = "cd '" + install.string() + "' && ";
    const std::string zipCommand = inInstall + "zip -9 -q '" + infoZip.string() + "' -@ < " + namesFile;
    const std::string sevenCommand =
        inInstall + "7z a -tzip -mx=9 -bd -bso0 -bsp0 '" + sevenZip.string() + "' @" + namesFile;
    double oursBest = 1e9, zipBest = 1e9, sevenBest = 1e9;
    std::uint64_t oursPeak = 0;
    for (int round = 0; round < (cacheOnly ? 1 : 3); ++round) {
        fs::remove(ours);
        ResetPeakResident();
        oursBest = std::min(oursBest, Seconds([&] { Pack(ours, install, list, nullptr); }));
        oursPeak = std::max(oursPeak, PeakResident());
        if (cacheOnly) continue;
        fs::remove(infoZip);
        zipBest = std::min(zipBest, Seconds([&] {
            if (Run(zipCommand) != 0) std::fprintf(stderr, "zip failed\n");
        }));
        fs::remove(sevenZip);
        sevenBest = std::min(sevenBest, Seconds([&] {
            if (Run(sevenCommand) != 0) std::fprintf(stderr, "7z failed\n");
        }));
    }
    if (Run("unzip -tq '" + ours.string() + "' > /dev/null") != 0) std::printf("WARNING: unzip -t failed on ours.zip\n");
    const double mib = 1048576.0;
    const std::uint64_t largest = LargestDeflatedWhole(install, list);
    const std::uint64_t bound = 2 * largest + (std::uint64_t{64} << 20);
    std::printf("pack   orbx:   %.3f s %llu bytes, peak %.1f MiB (bound %.1f MiB: 2 x %.2f MiB + 64)\n", oursBest,
                static_cast<unsigned long long>(Size(ours)), oursPeak / mib, bound / mib, largest / mib);
    if (!cacheOnly) {
    std::printf("       zip -9: %.3f s %llu bytes\n", zipBest, static_cast<unsigned long long>(Size(infoZip)));
    std::printf("       7z -mx=9: %.3f s %llu bytes\n", sevenBest, static_cast<unsigned long long>(Size(sevenZip)));
    std::printf("       time %.2fx zip -9 (target <= 0.50) | size %.4fx zip -9 (target <= 0.97), %.4fx 7z (target <= 1.00)"
                " | peak %s the bound\n",
                oursBest / zipBest, static_cast<double>(Size(ours)) / static_cast<double>(Size(infoZip)),
                static_cast<double>(Size(ours)) / static_cast<double>(Size(sevenZip)),
                oursPeak <= bound ? "within" : "ABOVE");
    }

    // The deflate cache. Each round starts from the package's own files and
    // an empty cache.
    const fs::path cacheFolder = root / "cache";
    // The large files come back with their own bytes and times, so the
    // archives can be compared with the one packed above.
    const auto mapTime = fs::last_write_time(install / (orbx::bench::kLargeMap + 1));
    const auto textureTime = fs::last_write_time(install / (orbx::bench::kLargeTexture + 1));
    auto RestoreLargeFiles = [&] {
        orbx::bench::WriteLargeFiles(install, 1);
        fs::last_write_time(install / (orbx::bench::kLargeMap + 1), mapTime);
        fs::last_write_time(install / (orbx::bench::kLargeTexture + 1), textureTime);
    };
    const fs::path cold = root / "cold.zip", warm = root / "warm.zip", changed = root / "changed.zip";
    const fs::path changedPlain = root / "changed-plain.zip";
    double coldBest = 1e9, warmBest = 1e9, changedBest = 1e9;
    std::uint64_t cacheBytes = 0;
    std::uint64_t peaks[3] = {0, 0, 0};  // first, second, changed
    bool same = true;
    for (int round = 0; round < 3; ++round) {
        RestoreLargeFiles();
        fs::remove_all(cacheFolder);
        auto timed = [&](const fs::path& archive, std::uint64_t& peak) {
            ResetPeakResident();
            const double t = Seconds([&] { Pack(archive, install, list, &cacheFolder); });
            peak = std::max(peak, PeakResident());
            return t;
        };
        coldBest = std::min(coldBest, timed(cold, peaks[0]));
        cacheBytes = FolderBytes(cacheFolder);
        warmBest = std::min(warmBest, timed(warm, peaks[1]));
        same = same && SameBytes(cold, ours) && SameBytes(warm, ours);
        orbx::bench::WriteLargeFiles(install, 2 + round);
        changedBest = std::min(changedBest, timed(changed, peaks[2]));
        Pack(changedPlain, install, list, nullptr);
        same = same && SameBytes(changed, changedPlain);
    }
    RestoreLargeFiles();
    // What no cache can shorten: the changed texture is one piece, which
    // one thread deflates alone (the archive's bytes depend on the pieces).
    double textureBest = 1e9;
    for (int round = 0; round < 3; ++round) {
        textureBest = std::min(textureBest, Seconds([&] {
            fs::remove(root / "texture.zip");
            orbx::AddJob job;
            job.archive = root / "texture.zip";
            job.rootDir = install.string();
            job.names = {orbx::bench::kLargeTexture};
            job.settings = orbx::ZipPreferences().add;
            job.settings.threads = 1;
            job.settings.dirNames = true;
            orbx::AddFiles(job, {});
        }));
    }
    const std::uint64_t cachePeak = std::max({peaks[0], peaks[1], peaks[2]});
    std::printf("cache  first pack (empty cache): %.3f s (%.2fx the pack without it) | cache after it: %.1f MiB\n",
                coldBest, coldBest / oursBest, cacheBytes / mib);
    std::printf("       second, nothing changed: %.3f s, %.3fx the first (target <= 0.10)\n", warmBest,
                warmBest / coldBest);
    std::printf("       second, 3 MB map and 4 MB texture changed: %.3f s, %.3fx the first (target <= 0.20)\n",
                changedBest, changedBest / coldBest);
    std::printf("       (the 4 MB texture alone, one piece on one thread: %.3f s, %.3fx the first)\n", textureBest,
                textureBest / coldBest);
    std::printf("       archives %s | peak %.1f MiB (%.1f first, %.1f second, %.1f changed), %s the bound\n",
                same ? "the same bytes as without the cache" : "DIFFERENT from those without the cache",
                cachePeak / mib, peaks[0] / mib, peaks[1] / mib, peaks[2] / mib,
                cachePeak <= bound ? "within" : "ABOVE");

    if (cacheOnly) {
        if (!keep) fs::remove_all(root);
        return 0;
    }

    // The conversion against a plain concatenation of the same bytes.
    std::string stub(96 * 1024, '\0');
    std::mt19937 random(7);
    for (auto& c : stub) c = static_cast<char>(random());
    Write(root / "ZipSFX.bin", stub);
    double convertBest = 1e9, catBest = 1e9;
    for (int round = 0; round < 5; ++round) {
        fs::copy_file(ours, root / "convert.zip", fs::copy_options::overwrite_existing);
        fs::remove(root / "convert.exe");
        orbx::ConversionJob job;
        job.archive = root / "convert.zip";
        job.settings = orbx::ZipPreferences().conversion;
        job.settings.trash = [](const fs::path&) { return orbx::TrashOutcome{false, "kept for the next round"}; };
        job.settings.sfx.path = (root / "ZipSFX.bin").string();
        int result = 0;
        convertBest = std::min(convertBest, Seconds([&] { result = orbx::ConvertToSfx(job, {}).result; }));
        if (result != 0) std::printf("WARNING: conversion returned %d\n", result);
        const std::string command =
            "cat '" + (root / "ZipSFX.bin").string() + "' '" + ours.string() + "' > '" + (root / "cat.exe").string() + "'";
        catBest = std::min(catBest, Seconds([&] { Run(command); }));
    }
    std::printf("sfx    orbx: %.3f s | cat: %.3f s | %.2fx (target <= 1.50)\n", convertBest, catBest,
                convertBest / catBest);
    if (!keep) fs::remove_all(root);
    return 0;
}
