// packaging_bench [FOLDER] [MEGABYTES] [keep]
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

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/packaging/bench_package.h"
#include "packaging/zip_component.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using orbx::bench::MakePackage;
using orbx::bench::Write;


double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t Size(const fs::path& p) { return fs::file_size(p); }

int Run(const std::string& command) { return std::system(command.c_str()); }

// The kernel's peak resident size of this process (VmHWM), in bytes, and
// its reset, so the peak of one stretch of work can be read.
std::uint64_t PeakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    return 0;
}
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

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

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orbx-packaging-bench";
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 60.0;
    fs::remove_all(root);
    const fs::path install = root / "Dravik";
    const auto list = MakePackage(install, megabytes);
    std::uint64_t packageBytes = 0;
    for (const auto& entry : list) packageBytes += Size(install / entry.substr(1));
    std::printf("package: %zu files, %.1f MB (Targa, wave, PNG)\n", list.size(), packageBytes / 1048576.0);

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
    for (int round = 0; round < 3; ++round) {
        fs::remove(ours);
        ResetPeakResident();
        oursBest = std::min(oursBest, Seconds([&] {
            orbx::ZipComponent zip;
            zip.setZipFileName(ours);
            zip.setRootDir(install.string());
            zip.addOptions.dirNames = true;
            zip.fSpecArgs = list;
            zip.addFiles();
        }));
        oursPeak = std::max(oursPeak, PeakResident());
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
    std::printf("       zip -9: %.3f s %llu bytes\n", zipBest, static_cast<unsigned long long>(Size(infoZip)));
    std::printf("       7z -mx=9: %.3f s %llu bytes\n", sevenBest, static_cast<unsigned long long>(Size(sevenZip)));
    std::printf("       time %.2fx zip -9 (target <= 0.50) | size %.4fx zip -9 (target <= 0.97), %.4fx 7z (target <= 1.00)"
                " | peak %s the bound\n",
                oursBest / zipBest, static_cast<double>(Size(ours)) / static_cast<double>(Size(infoZip)),
                static_cast<double>(Size(ours)) / static_cast<double>(Size(sevenZip)),
                oursPeak <= bound ? "within" : "ABOVE");

    // The conversion against a plain concatenation of the same bytes.
    std::string stub(96 * 1024, '\0');
    std::mt19937 random(7);
    for (auto& c : stub) c = static_cast<char>(random());
    Write(root / "ZipSFX.bin", stub);
    double convertBest = 1e9, catBest = 1e9;
    for (int round = 0; round < 5; ++round) {
        fs::copy_file(ours, root / "convert.zip", fs::copy_options::overwrite_existing);
        fs::remove(root / "convert.exe");
        orbx::ZipComponent zip;
        zip.setTrashFunction([](const fs::path&) { return false; });
        zip.sfx.path = (root / "ZipSFX.bin").string();
        zip.setZipFileName(root / "convert.zip");
        int result = 0;
        convertBest = std::min(convertBest, Seconds([&] { result = zip.convertToSfx(); }));
        if (result != 0) std::printf("WARNING: conversion returned %d\n", result);
        const std::string command =
            "cat '" + (root / "ZipSFX.bin").string() + "' '" + ours.string() + "' > '" + (root / "cat.exe").string() + "'";
        catBest = std::min(catBest, Seconds([&] { Run(command); }));
    }
    std::printf("sfx    orbx: %.3f s | cat: %.3f s | %.2fx (target <= 1.50)\n", convertBest, catBest,
                convertBest / catBest);
    if (!(argc > 3 && std::string(argv[3]) == "keep")) fs::remove_all(root);
    return 0;
}
