#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "packaging/deflate_cache.h"

// A cache entry is read from a folder anyone with the user's rights may
// have written. Whatever the decoder accepts must lie within the bytes and
// be exactly what the encoder writes for its fields.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto entry = orbx::DecodeDeflateCacheEntry(bytes);
    if (!entry) return 0;
    if (entry->stream.data() < bytes.data() || entry->stream.data() + entry->stream.size() > bytes.data() + size)
        std::abort();
    const std::vector<unsigned char> stream(entry->stream.begin(), entry->stream.end());
    if (orbx::EncodeDeflateCacheEntry(entry->key, entry->crc, {stream}) != bytes) std::abort();
    return 0;
}
