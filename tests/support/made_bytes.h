#pragma once
// File contents made in code, the same for the same seed.

#include <cstddef>
#include <string>

namespace orbx::test {

// Bytes that deflate like a painted texture: smooth runs with grain.
std::string TextureLike(std::size_t size, unsigned seed);

}  // namespace orbx::test
