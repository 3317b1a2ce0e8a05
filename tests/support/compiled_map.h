#pragma once
// A compiled map made in code, for the suites that scan maps.

#include <string>
#include <vector>

namespace orbx::test {

// A compiled map that names a sky (none when empty), textures and sounds
// (one speaker entity each).
std::string CompiledMapBytes(const std::string& sky, const std::vector<std::string>& textures,
                             const std::vector<std::string>& sounds);

}  // namespace orbx::test
