#pragma once
// What the packaging benchmarks share around a pack: one add of a list
// with or without a cache, the archives compared, the process's peak
// memory, and a package of many small files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "packaging/deflate_cache.h"

namespace orbx::bench {

// One add of the whole list into archive, with the cache in cacheFolder
// when given; the cache's queue is written before it returns.
void Pack(const std::filesystem::path& archive, const std::filesystem::path& install,
          const std::vector<std::string>& list, const std::filesystem::path* cacheFolder,
          std::uint64_t cacheBound = kDefaultDeflateCacheLimit);

bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

// The kernel's peak resident size of this process (VmHWM), in bytes, and
// its reset, so the peak of one stretch of work can be read.
std::uint64_t PeakResident();
void ResetPeakResident();

// count small files (300 bytes to 12 KiB, text and texture-like) under
// install/main/small; their entries.
std::vector<std::string> MakeSmallFiles(const std::filesystem::path& install, int count);

}  // namespace orbx::bench
