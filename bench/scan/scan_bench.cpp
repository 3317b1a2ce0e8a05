// Scans 500 generated maps of realistic size and compares the time with
// reading the same byte ranges with plain reads, in the same run.
//
//   scan_bench [FOLDER]   (default: a folder under the system's temp folder;
//                          about 1 GB is written there once and reused)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

std::size_t Scan(const fs::path& folder) {
    orbx::StockLists stock;
    stock.textures.assign({"set0/tex1.tga", "set1/tex2.tga"});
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

template <typename F>
double BestSeconds(F&& run, int rounds) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orbx-scan-bench";
    fs::create_directories(folder);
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
    return 0;
}
