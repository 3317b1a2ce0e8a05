/*
 * Reads and writes whole files in binary mode, so line ends reach a test unchanged, and lists
 * folders.
 */
#include "tests/support/file_text.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace orbx::test {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // An unreadable or empty file puts nothing into the stream, and the result is an empty string.
    out << in.rdbuf();
    return out.str();
}

void WriteText(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The iterator's order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orbx::test
