#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orbx::test {

// The file's bytes, or nothing when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

// Writes bytes as the whole file (made or replaced).
void WriteText(const std::filesystem::path& path, const std::string& bytes);

// The names of a folder's entries, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

}  // namespace orbx::test
