/*
 * Runs a single pack with or without a deflate cache, compares archives, measures peak memory and
 * generates small input files. The kernel's peak mark covers the whole process and only rises, so
 * ResetPeakResident has to come before the measured work and PeakResident after it.
 */
#include "bench/packaging/pack_runs.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "bench/support/bench_support.h"
#include "packaging/zip_component.h"

namespace orbx::bench {

namespace fs = std::filesystem;

void Pack(const fs::path& archive, const fs::path& install, const std::vector<std::string>& list,
          const fs::path* cacheFolder, std::uint64_t cacheBound) {
    fs::remove(archive);
    // Declared before run, which holds only a raw pointer to it, so the cache outlives the pack.
    std::unique_ptr<orbx::DeflateCache> cache;
    if (cacheFolder) cache = std::make_unique<orbx::DeflateCache>(*cacheFolder, cacheBound);
    orbx::AddJob job;
    job.archive = archive;
    job.rootDir = install.string();
    job.names = list;
    job.settings = orbx::ZipPreferences().add;
    job.settings.dirNames = true;
    orbx::ZipRun run;
    run.cache = cache.get();
    orbx::AddFiles(job, run);
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    // Passing both ends makes archives of different lengths unequal, even if one begins with the
    // other.
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

std::uint64_t PeakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The kernel reports kB: "VmHWM: 2048 kB" gives 2097152 bytes.
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    return 0;
}
// Memory freed by earlier packs but kept by the allocator goes back first,
// so each peak is that of the pack measured.
void ResetPeakResident() {
    ::malloc_trim(0);
    // Writing 5 lowers the peak mark to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::vector<std::string> MakeSmallFiles(const fs::path& install, int count) {
    std::mt19937 random(static_cast<unsigned>(count));
    std::uniform_int_distribution<int> size(300, 12 << 10);
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) {
        // At most 500 files share a folder: file 1234 becomes /main/small/2/file1234.txt.
        const std::string relative = "/main/small/" + std::to_string(i / 500) + "/file" + std::to_string(i) +
                                     (i % 2 ? ".tga" : ".txt");
        std::string bytes(static_cast<std::size_t>(size(random)), '\0');
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = i % 2 ? static_cast<char>(k / 5 % 90 + (random() % 4 == 0 ? random() % 7 : 0))
                             : "textures/ sound/ maps/ \"classname\" origin\r\n"[random() % 44];
        // Without its leading slash dropped, the entry would replace install as an absolute path.
        Write(install / relative.substr(1), bytes);
        list.push_back(relative);
    }
    return list;
}

}  // namespace orbx::bench
