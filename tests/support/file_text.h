#pragma once

#include <filesystem>
#include <string>

namespace orbx::test {

// The file's bytes, or nothing when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

}  // namespace orbx::test
