/*
 * Hashes bytes with XXH3-128 into the two halves of a Hash128; text goes through the same byte
 * hash.
 */
#include "packaging/hash128.h"

#include <xxhash.h>

namespace orbx {

Hash128 HashBytes(std::span<const unsigned char> bytes) {
    const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
    return {h.low64, h.high64};
}

Hash128 HashText(std::string_view text) {
    return HashBytes({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

}  // namespace orbx
