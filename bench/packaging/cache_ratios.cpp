// cache_ratios [FOLDER [ROW...]]
//
// ROW picks rows by the first words of their names ("bench", "real",
// "5,000", "one", "129"); all of them by default.
//
// The deflate cache's costs side by side, in one run, on every processor
// this process may use and again pinned to two (as under `taskset -c 0,1`;
// the pack's threads follow), each figure the best of three packs taken in
// turns so every kind of pack sees the same machine load:
//
// - on the 60 MB bench package, the real-map-sized package, 5,000 small
//   files and one 4 MiB texture:
//   a pack without the cache; a cold one (no entries, the compressor's
//   identity remembered, as after any first pack); a warm one (every file
//   in the cache); the very first pack into a folder that does not exist
//   (the identity is worked out beside the packing); and `cat` of the same
//   files to /dev/null. Targets: cold <= 1.1 x no cache; warm <= 0.1 x the
//   cold pack on the package, <= 0.5 x no cache for the 4 MiB file;
//   archives the same bytes in every case.
// - one file of 129 MiB next to one of 127 MiB cut from the same bytes,
//   without the cache: time per byte (target <= 1.2 x) and the memory each
//   pack takes at its peak (the larger streamed a few pieces per thread at a
//   time, the smaller held whole).

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/packaging/bench_package.h"
#include "bench/packaging/pack_runs.h"
#include "platform/system_places.h"

namespace fs = std::filesystem;
using namespace orbx::bench;

namespace {

struct Package {
    std::string name;
    fs::path install;
    std::vector<std::string> list;
};

// Everything but the entries goes: what the cache keeps of the compressor
// stays, as it does after any first pack.
void RemoveEntries(const fs::path& folder) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec))
        if (item.path().extension() == ".deflate" || item.path().extension() == ".batch") fs::remove(item.path());
}

void Compare(const Package& package, const fs::path& root) {
    const fs::path cache = root / "cache", fresh = root / "fresh-cache";
    const fs::path none = root / "none.zip", cold = root / "cold.zip", warm = root / "warm.zip",
                   first = root / "first.zip";
    // The list for cat, one name a line.
    std::string names;
    for (const auto& entry : package.list) names += Quote(package.install / entry.substr(1)) + "\n";
    Write(root / "cat-list.txt", names);
    const std::string cat = "xargs cat < " + Quote(root / "cat-list.txt") + " > /dev/null";

    fs::remove_all(cache);
    Pack(none, package.install, package.list, &cache);  // the identity, remembered
    double tNone = 1e9, tCold = 1e9, tWarm = 1e9, tFirst = 1e9, tCat = 1e9;
    bool same = true;
    for (int round = 0; round < 3; ++round) {
        tNone = std::min(tNone, Seconds([&] { Pack(none, package.install, package.list, nullptr); }));
        RemoveEntries(cache);
        tCold = std::min(tCold, Seconds([&] { Pack(cold, package.install, package.list, &cache); }));
        tWarm = std::min(tWarm, Seconds([&] { Pack(warm, package.install, package.list, &cache); }));
        fs::remove_all(fresh);
        tFirst = std::min(tFirst, Seconds([&] {
            Pack(first, package.install, package.list, &fresh);
            orbx::WaitForDeflateCacheWork();
        }));
        tCat = std::min(tCat, Seconds([&] {
            if (std::system(cat.c_str()) != 0) std::printf("WARNING: cat failed\n");
        }));
        same = same && SameBytes(none, cold) && SameBytes(none, warm) && SameBytes(none, first);
    }
    std::uint64_t bytes = 0;
    for (const auto& entry : package.list) bytes += fs::file_size(package.install / entry.substr(1));
    std::printf("  %s: %zu %s, %.1f MB\n", package.name.c_str(), package.list.size(),
                package.list.size() == 1 ? "file" : "files", static_cast<double>(bytes) / 1e6);
    std::printf("  %-22s no cache %7.3f s | cold %7.3f s %5.2fx (<= 1.10) | warm %6.3f s %5.3fx no cache,"
                " %5.3fx cold | first ever %7.3f s %5.2fx | cat %6.3f s, warm %5.2fx cat | %s\n",
                package.name.c_str(), tNone, tCold, tCold / tNone, tWarm, tWarm / tNone, tWarm / tCold, tFirst,
                tFirst / tNone, tCat, tWarm / tCat, same ? "same bytes" : "ARCHIVES DIFFER");
    std::fflush(stdout);
    fs::remove_all(cache);
    fs::remove_all(fresh);
}

void BigFiles(const fs::path& root) {
    const std::uint64_t large = std::uint64_t{129} << 20, small = std::uint64_t{127} << 20;
    std::mt19937 random(5);
    std::string bytes(static_cast<std::size_t>(large), '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<char>((k / 9 % 180) + (random() % 3 == 0 ? random() % 30 : 0));
    Write(root / "big129/main/maps/huge.bsp", bytes);
    Write(root / "big127/main/maps/huge.bsp", bytes.substr(0, static_cast<std::size_t>(small)));
    std::string().swap(bytes);
    const std::vector<std::string> list = {"/main/maps/huge.bsp"};
    double t129 = 1e9, t127 = 1e9;
    std::uint64_t peak129 = 0, peak127 = 0;
    // What the pack itself takes: its peak above what the process held as
    // it began.
    auto peakOf = [](auto&& pack, double& best) {
        ResetPeakResident();
        const std::uint64_t before = PeakResident();
        best = std::min(best, Seconds(pack));
        return PeakResident() - std::min(PeakResident(), before);
    };
    for (int round = 0; round < 2; ++round) {
        peak129 = std::max(peak129, peakOf([&] { Pack(root / "big129.zip", root / "big129", list, nullptr); }, t129));
        peak127 = std::max(peak127, peakOf([&] { Pack(root / "big127.zip", root / "big127", list, nullptr); }, t127));
    }
    const double perByte = (t129 / static_cast<double>(large)) / (t127 / static_cast<double>(small));
    std::printf("  129 MiB file %.3f s (peak %.0f MiB) | 127 MiB file %.3f s (peak %.0f MiB) | %.2fx per byte"
                " (<= 1.20) | sizes %llu and %llu\n",
                t129, static_cast<double>(peak129) / 1048576.0, t127, static_cast<double>(peak127) / 1048576.0,
                perByte, static_cast<unsigned long long>(fs::file_size(root / "big129.zip")),
                static_cast<unsigned long long>(fs::file_size(root / "big127.zip")));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orbx-cache-ratios";
    // What to run, by the first word of its row; everything by default.
    std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
    const auto wanted = [&](const std::string& name) {
        return only.empty() || std::any_of(only.begin(), only.end(), [&](const std::string& word) {
                   return name.rfind(word, 0) == 0;
               });
    };
    fs::remove_all(root);
    std::vector<Package> packages;
    if (wanted("bench") || wanted("one"))
        packages.push_back({"bench package (60 MB)", root / "Dravik", MakePackage(root / "Dravik", 60.0)});
    if (wanted("real"))
        packages.push_back({"real-map package", root / "realmap", MakeRealMapPackage(root / "realmap")});
    if (wanted("5,000")) packages.push_back({"5,000 small files", root / "small", MakeSmallFiles(root / "small", 5000)});
    if (wanted("one")) packages.push_back({"one 4 MiB texture", root / "Dravik", {kLargeTexture}});
    std::erase_if(packages, [&](const Package& package) { return !wanted(package.name); });

    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(0, &two);
    CPU_SET(1, &two);
    for (const auto& [leg, set] : {std::pair{"all processors", &all}, std::pair{"pinned to 0,1", &two}}) {
        sched_setaffinity(0, sizeof *set, set);
        std::printf("%s: %u processors\n", leg, orbx::UsableProcessorCount());
        for (const auto& package : packages) Compare(package, root);
        if (wanted("129")) BigFiles(root);
    }
    fs::remove_all(root);
    return 0;
}
