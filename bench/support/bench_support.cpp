/*
 * Gives the benchmarks one-call file writing and shell quoting.
 */
#include "bench/support/bench_support.h"

#include <fstream>

namespace orbx::bench {

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Only a single quote needs care: it closes the string, adds an escaped quote and reopens, so a'b
// becomes 'a'\''b'.
std::string Quote(const std::filesystem::path& path) {
    std::string quoted = "'";
    for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace orbx::bench
