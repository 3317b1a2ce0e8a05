#pragma once
// The benchmarks' map package: Targa textures, wave sounds and PNG images
// with realistic, partly compressible content, about as many megabytes as
// asked, under an install folder. The same seed gives the same files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"

namespace orbx::bench {

// Writes the package under install and returns its entries
// ("/main/maps/bench.bsp", "/main/textures/bench/wall2.tga", ...), in the
// order written. It starts with a compiled map of 3 MB and a texture of
// 4 MB, the files an author changes between two packs.
std::vector<std::string> MakePackage(const std::filesystem::path& install, double megabytes);

// A package the size of a real custom map's, under install: three compiled
// maps of 2.3 to 7.6 MB, a sky of six 0.79 MB Targa faces, 140 textures of
// 10 KB to 1 MB (most of them small) and twelve sounds; 161 files, about
// 57 MB. Its entries.
std::vector<std::string> MakeRealMapPackage(const std::filesystem::path& install);

extern const char* const kLargeMap;
extern const char* const kLargeTexture;
// Writes those two anew; seed 1 gives the package's own, any other seed
// changed ones of the same sizes. Returns their bytes together.
std::uint64_t WriteLargeFiles(const std::filesystem::path& install, unsigned seed);

}  // namespace orbx::bench
