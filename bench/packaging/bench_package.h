#pragma once
// The benchmarks' map package: Targa textures, wave sounds and PNG images
// with realistic, partly compressible content, about as many megabytes as
// asked, under an install folder. The same seed gives the same files.

#include <filesystem>
#include <string>
#include <vector>

namespace orbx::bench {

void Write(const std::filesystem::path& path, const std::string& bytes);

// Writes the package under install and returns its entries
// ("/main/textures/bench/wall0.tga", ...), in the order written.
std::vector<std::string> MakePackage(const std::filesystem::path& install, double megabytes);

}  // namespace orbx::bench
