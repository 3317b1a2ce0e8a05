// Scans 500 generated maps of realistic size and compares the time with
// reading the same byte ranges with plain reads, in the same run. Then the
// inputs that once grew faster than their size: a map source of one 200 MB
// line, one of 10,000,000 distinct texture lines, a map list of
// 1,000,000 entries of which half are missing and one of 1,000,000 copies
// of one map, each run in a process of its own for its time and peak memory.
// And the 500 maps over an install whose two game archives hold 200,000
// entries, next to the same scan without them and to `cat` of the archives.
//
//   scan_bench [--maps] [--large] [--list N] [--archives] [FOLDER]
//       --maps    only the 500 maps          --large  only the two sources
//       --list N  only the two map lists, N entries
//       --archives only the scan with game archives (default: all four parts)
//   FOLDER: default a folder under the system's temp folder; about 1.5 GB
//   is written there once and reused.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/support/bench_support.h"

#include <cstring>
#include <string>

#include "analysis/game_archives.h"
#include "analysis/scan.h"
#include "demo/mapgen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMaps = 500;

class Silent final : public orbx::MessageSink {
public:
    void showMessage(orbx::MessageKind, const std::string&, const std::string&) override {}
};

std::string MapName(int i) { return "bench" + std::to_string(i) + ".bsp"; }

void Generate(const fs::path& folder) {
    std::mt19937 random(1234);
    for (int i = 0; i < kMaps; ++i) {
        const fs::path path = folder / MapName(i);
        if (fs::exists(path)) continue;
        orbx::mapgen::CompiledMap map;
        for (int t = 0; t < 200; ++t)
            map.textureNames.push_back("set" + std::to_string(i % 20) + "/tex" + std::to_string(random() % 70));
        std::vector<orbx::mapgen::Entity> entities;
        entities.push_back({{{"classname", "worldspawn"}, {"sky", "sky" + std::to_string(i % 30)}}});
        for (int e = 1; e < 50; ++e) {
            orbx::mapgen::Entity entity{{{"classname", e % 3 ? "light" : "target_speaker"},
                                         {"origin", std::to_string(e * 16) + " 0 64"}}};
            if (e % 3 == 0) entity.keys.push_back({"noise", "amb/sound" + std::to_string(random() % 40)});
            entities.push_back(entity);
        }
        map.entityText = orbx::mapgen::EntityText(entities);
        map.fillerBytes = 1024 * 1024 + random() % (2 * 1024 * 1024);
        orbx::mapgen::WriteFile(path, map.bytes());
    }
}

std::uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// The same byte ranges the reader needs, with nothing else done.
std::size_t PlainReads(const fs::path& folder) {
    std::size_t total = 0;
    std::vector<unsigned char> buffer;
    for (int i = 0; i < kMaps; ++i) {
        std::FILE* file = std::fopen((folder / MapName(i)).c_str(), "rb");
        unsigned char header[160];
        if (!file || std::fread(header, 1, 160, file) != 160) std::abort();
        for (int lump : {5, 0}) {
            buffer.resize(Le32(header + 12 + lump * 8));
            std::fseek(file, static_cast<long>(Le32(header + 8 + lump * 8)), SEEK_SET);
            total += std::fread(buffer.data(), 1, buffer.size(), file);
        }
        std::fclose(file);
    }
    return total;
}

std::size_t Scan(const fs::path& folder, const fs::path& install = {}) {
    orbx::StockLists stock;
    stock.textures.assign({"set0/tex1.tga", "set1/tex2.tga"});
    Silent quiet;
    // Once per scan, as the scan's callers do.
    if (!install.empty()) stock.archives = orbx::ReadGameArchives(install, quiet);
    orbx::ScanInput input;
    input.mapDir = folder;
    input.stock = &stock;
    std::vector<std::string> maps;
    for (int i = 0; i < kMaps; ++i) maps.push_back(MapName(i));
    orbx::PackageList packageList;
    orbx::MapResourceSet resources;
    orbx::NoBusyWindow busy;
    Silent messages;
    orbx::ScanMaps(input, maps, packageList, resources, busy, messages);
    return packageList.size();
}

// Drops the maps from the page cache, so the next run reads from the disk
// as a scan of maps not touched lately does.
void Evict(const fs::path& folder) {
    for (int i = 0; i < kMaps; ++i) {
        const int fd = ::open((folder / MapName(i)).c_str(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

using orbx::bench::BestSeconds;

void MapsPart(const fs::path& folder) {
    Generate(folder);
    std::size_t entries = 0, bytes = 0;
    double coldPlain = 1e9, coldScan = 1e9;
    for (int round = 0; round < 3; ++round) {
        Evict(folder);
        coldPlain = std::min(coldPlain, BestSeconds([&] { bytes = PlainReads(folder); }, 1));
        Evict(folder);
        coldScan = std::min(coldScan, BestSeconds([&] { entries = Scan(folder); }, 1));
    }
    PlainReads(folder);  // warm the page cache for both
    double plain = 1e9, scan = 1e9;
    for (int round = 0; round < 5; ++round) {
        plain = std::min(plain, BestSeconds([&] { bytes = PlainReads(folder); }, 1));
        scan = std::min(scan, BestSeconds([&] { entries = Scan(folder); }, 1));
    }
    std::printf("maps: %d, bytes read: %zu, package entries: %zu\n", kMaps, bytes, entries);
    std::printf("from disk:      plain reads %.3f s, scan %.3f s, ratio %.2f (target <= 1.30)\n", coldPlain,
                coldScan, coldScan / coldPlain);
    std::printf("from the cache: plain reads %.3f s, scan %.3f s, ratio %.2f\n", plain, scan, scan / plain);
}

// Writes a file line by line through a small buffer, so this process stays
// small for the measured ones it starts.
template <typename Line>
void WriteLines(const fs::path& path, std::size_t count, Line&& line) {
    if (fs::exists(path)) return;
    const fs::path partial = path.string() + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) std::abort();
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        line(i, text);
        std::fwrite(text.data(), 1, text.size(), file);
    }
    if (std::fclose(file) != 0) std::abort();
    fs::rename(partial, path);
}

struct Measured {
    bool finished = false;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs work in a child process, killed after limitSeconds.
template <typename Work>
Measured InChild(int limitSeconds, Work&& work) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(static_cast<unsigned>(limitSeconds));
        work();
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    Measured m;
    m.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.peakKiB = usage.ru_maxrss;
    return m;
}

std::size_t ScanList(const fs::path& mapDir, const std::vector<std::string>& maps) {
    orbx::ScanInput input;
    input.mapDir = mapDir;
    input.switches.map = true;
    std::vector<std::string> list = maps;
    orbx::PackageList packageList;
    orbx::MapResourceSet resources;
    orbx::NoBusyWindow busy;
    Silent messages;
    orbx::ScanMaps(input, list, packageList, resources, busy, messages);
    return packageList.size();
}

// One line: what, the input file's size when there is one, time, peak.
void Report(const std::string& what, std::uintmax_t bytes, const Measured& m, int limit) {
    std::printf("%-44s ", what.c_str());
    if (bytes) std::printf("%8.1f MB  ", bytes / 1e6);
    if (!m.finished) {
        std::printf("did not finish in %d s\n", limit);
        return;
    }
    std::printf("%7.2f s  peak %7.1f MB", m.seconds, m.peakKiB / 1024.0);
    if (bytes) std::printf(" (%.1f x the file)", m.peakKiB * 1024.0 / static_cast<double>(bytes));
    std::printf("\n");
}

void LargePart(const fs::path& folder) {
    constexpr int kLimit = 300;
    const fs::path oneLine = folder / "one_line.map";
    constexpr std::size_t kLineBytes = 200'000'000;
    constexpr std::size_t kChunk = 1'000'000;
    WriteLines(oneLine, kLineBytes / kChunk, [](std::size_t i, std::string& text) {
        text = i == 0 ? "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) " : "";  // a face whose texture name is the rest
        text.resize(kChunk, 'w');
    });
    const fs::path distinct = folder / "distinct_lines.map";
    constexpr std::size_t kLines = 10'000'000;
    WriteLines(distinct, kLines, [](std::size_t i, std::string& text) {
        char line[32];
        std::snprintf(line, sizeof line, "(x) t%08zu\n", i);
        text = line;
    });
    for (const auto& [what, path] : {std::pair{"one line of 200 MB", oneLine},
                                    std::pair{"10,000,000 distinct texture lines", distinct}}) {
        const auto m = InChild(kLimit, [&] { ScanList(folder, {path.filename().string()}); });
        Report(what, fs::file_size(path), m, kLimit);
    }
}

void ListPart(const fs::path& folder, std::size_t entries) {
    constexpr int kLimit = 600;
    // 1,000 present maps (empty sources) repeated as a loaded list file may
    // repeat them; the missing half sorts before them, the worst place.
    const fs::path mapDir = folder / "list_maps";
    fs::create_directories(mapDir);
    constexpr int kPresent = 1000;
    for (int i = 0; i < kPresent; ++i) {
        const fs::path map = mapDir / ("m" + std::to_string(i) + ".map");
        if (!fs::exists(map)) std::fclose(std::fopen(map.c_str(), "wb"));
    }
    const auto m = InChild(kLimit, [&] {
        std::vector<std::string> list;
        list.reserve(entries);
        for (std::size_t i = 0; i < entries / 2; ++i) list.push_back("gone" + std::to_string(i) + ".map");
        for (std::size_t i = list.size(); i < entries; ++i) list.push_back("m" + std::to_string(i % kPresent) + ".map");
        ScanList(mapDir, list);
    });
    Report("map list of " + std::to_string(entries) + " entries, half missing", 0, m, kLimit);

    // One real compiled map named over and over, as a list file built by a
    // script gone wrong may name it: read once, not once per line.
    const fs::path copiesDir = folder / "copies_maps";
    fs::create_directories(copiesDir);
    orbx::mapgen::CompiledMap map;
    for (int i = 0; i < 200; ++i) map.textureNames.push_back("copies/t" + std::to_string(i));
    map.entityText = orbx::mapgen::EntityText({{{{"classname", "worldspawn"}, {"sky", "dusk"}}}});
    orbx::mapgen::WriteFile(copiesDir / "dm1.bsp", map.bytes());
    const auto copies = InChild(kLimit, [&] { ScanList(copiesDir, std::vector<std::string>(entries, "dm1.bsp")); });
    Report("map list of " + std::to_string(entries) + " copies of one map", 0, copies, kLimit);
}

// Two archives of 100,000 entries each: textures, sounds and sky faces,
// some of which the maps use; the entries' data is left out, as only the
// directory is read.
fs::path WriteArchives(const fs::path& folder) {
    const fs::path install = folder / "install";
    for (int pak = 0; pak < 2; ++pak) {
        const fs::path path = install / "main" / ("pak" + std::to_string(pak) + ".pak");
        if (fs::exists(path)) continue;
        std::vector<orbx::mapgen::PakFile> files;
        for (int i = 0; i < 100'000; ++i) {
            const int n = pak * 100'000 + i;
            const std::string name = n % 10 == 0   ? "sound/amb/sound" + std::to_string(n / 10) + ".wav"
                                     : n % 10 == 1 ? "env/sky" + std::to_string(n / 10) + "up.tga"
                                                   : "textures/set" + std::to_string(n % 40) + "/tex" +
                                                         std::to_string(n / 40) + ".tga";
            files.push_back({name, {}});
        }
        orbx::mapgen::WriteFile(path, orbx::mapgen::PakArchive(files));
    }
    return install;
}

void ArchivesPart(const fs::path& folder) {
    Generate(folder);
    const fs::path install = WriteArchives(folder);
    const std::string cat = "cat '" + (install / "main").string() + "'/*.pak > /dev/null";
    const auto evictArchives = [&] {
        for (const char* pak : {"pak0.pak", "pak1.pak"}) {
            const int fd = ::open((install / "main" / pak).c_str(), O_RDONLY);
            if (fd < 0) continue;
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    };
    double coldWith = 1e9, coldCat = 1e9;
    for (int round = 0; round < 3; ++round) {
        Evict(folder);
        evictArchives();
        coldWith = std::min(coldWith, BestSeconds([&] { Scan(folder, install); }, 1));
        evictArchives();
        coldCat = std::min(coldCat, BestSeconds([&] {
            if (std::system(cat.c_str()) != 0) std::abort();
        }, 1));
    }
    PlainReads(folder);
    double without = 1e9, with = 1e9, catSeconds = 1e9, readOnly = 1e9;
    std::size_t entriesWithout = 0, entriesWith = 0;
    for (int round = 0; round < 5; ++round) {
        without = std::min(without, BestSeconds([&] { entriesWithout = Scan(folder); }, 1));
        with = std::min(with, BestSeconds([&] { entriesWith = Scan(folder, install); }, 1));
        catSeconds = std::min(catSeconds, BestSeconds([&] {
            if (std::system(cat.c_str()) != 0) std::abort();
        }, 1));
        readOnly = std::min(readOnly, BestSeconds([&] {
            Silent quiet;
            if (orbx::ReadGameArchives(install, quiet).entries != 200'000) std::abort();
        }, 1));
    }
    std::printf("game archives: 200000 entries; package entries %zu without them, %zu with them\n", entriesWithout,
                entriesWith);
    std::printf("from the cache: scan %.3f s, scan with archives %.3f s (target < 1 s), archives alone %.3f s, "
                "cat of the archives %.3f s\n",
                without, with, readOnly, catSeconds);
    std::printf("from disk:      scan with archives %.3f s (target < 1 s), cat of the archives %.3f s\n", coldWith,
                coldCat);
}

}  // namespace

int main(int argc, char** argv) {
    bool maps = false, large = false, list = false, archives = false;
    std::size_t listEntries = 1'000'000;
    fs::path folder = fs::temp_directory_path() / "orbx-scan-bench";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--maps") maps = true;
        else if (arg == "--large") large = true;
        else if (arg == "--archives") archives = true;
        else if (arg == "--list" && i + 1 < argc) list = true, listEntries = std::stoul(argv[++i]);
        else folder = arg;
    }
    if (!maps && !large && !list && !archives) maps = large = list = archives = true;
    fs::create_directories(folder);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (maps) MapsPart(folder);
    if (large) LargePart(folder);
    if (list) ListPart(folder, listEntries);
    if (archives) ArchivesPart(folder);
    return 0;
}
