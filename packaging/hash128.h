#pragma once
// The 128-bit hash the deflate cache names and checks its files by.

#include <cstdint>
#include <span>
#include <string_view>

namespace orbx {

// A 128-bit hash (XXH3-128).
struct Hash128 {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    friend bool operator==(const Hash128&, const Hash128&) = default;
};

Hash128 HashBytes(std::span<const unsigned char> bytes);
Hash128 HashText(std::string_view text);

}  // namespace orbx
