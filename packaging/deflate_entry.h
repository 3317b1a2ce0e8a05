#pragma once
// One stream of the deflate cache as it is stored: its key, the header
// that names it, and the tag made with the cache's secret that shows the
// cache wrote it (see deflate_cache.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packaging/hash128.h"

namespace orbx {

// What an entry is found by: the compressor's identity (a hash of
// everything that shapes its output) and the hash and size of the bytes.
struct DeflateCacheKey {
    Hash128 compressor;
    Hash128 content;
    std::uint64_t size = 0;
    friend bool operator==(const DeflateCacheKey&, const DeflateCacheKey&) = default;
};

// The cache's own key, with which it tags what it writes.
inline constexpr std::size_t kDeflateCacheSecretSize = 192;
struct DeflateCacheSecret {
    std::array<unsigned char, kDeflateCacheSecretSize> bytes{};
};

// A hash keyed with the cache's secret, over bytes given in parts.
class DeflateCacheTag {
public:
    explicit DeflateCacheTag(const DeflateCacheSecret& secret);
    ~DeflateCacheTag();
    DeflateCacheTag(const DeflateCacheTag&) = delete;
    DeflateCacheTag& operator=(const DeflateCacheTag&) = delete;
    void add(std::span<const unsigned char> bytes);
    void add(std::string_view bytes) { add({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}); }
    // Zero when no state could be had; no tag made is ever zero but by chance.
    Hash128 digest() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// An entry as stored: an 80-byte header, then the raw deflate stream.
// Little-endian throughout.
namespace deflate_entry {
inline constexpr std::string_view kMagic{"ORBXDFL2", 8};
inline constexpr std::size_t kMagicAt = 0;
inline constexpr std::size_t kCompressorAt = 8;   // 16 bytes
inline constexpr std::size_t kContentAt = 24;     // 16 bytes
inline constexpr std::size_t kSizeAt = 40;        // 8: the file's size
inline constexpr std::size_t kStreamSizeAt = 48;  // 8
inline constexpr std::size_t kCrcAt = 56;         // 4: the file's CRC-32
inline constexpr std::size_t kReservedAt = 60;    // 4: zero
inline constexpr std::size_t kTagAt = 64;         // 16: the tag of bytes 0 to 63 and the stream
inline constexpr std::size_t kHeaderSize = 80;
inline constexpr std::string_view kSuffix{".deflate"};
}  // namespace deflate_entry

struct DeflateCacheHeader {
    DeflateCacheKey key;
    std::uint32_t crc = 0;
    std::uint64_t streamSize = 0;
    Hash128 tag;
};

struct DeflateCacheEntry {
    DeflateCacheKey key;
    std::uint32_t crc = 0;
    std::string_view stream;  // inside the bytes decoded
};

// The header for a stream given in pieces that join into one, tagged with
// secret.
std::string EncodeDeflateCacheHeader(const DeflateCacheKey& key, std::uint32_t crc,
                                     const std::vector<std::vector<unsigned char>>& pieces,
                                     const DeflateCacheSecret& secret);
// The header's fields, when its first kHeaderSize bytes are there with the
// magic and the reserved field. Nothing is checked against a tag, a stream
// or a file.
std::optional<DeflateCacheHeader> DecodeDeflateCacheHeader(std::string_view bytes);
// The entry's bytes for a stream given in pieces that join into one.
std::string EncodeDeflateCacheEntry(const DeflateCacheKey& key, std::uint32_t crc,
                                    const std::vector<std::vector<unsigned char>>& pieces,
                                    const DeflateCacheSecret& secret);
// The header's fields, when the stream is as long as it says and the tag
// is the one secret gives header and stream. Nothing is checked against a
// file.
std::optional<DeflateCacheEntry> DecodeDeflateCacheEntry(std::string_view bytes, const DeflateCacheSecret& secret);
// The name of the key's entry in the folder.
std::string DeflateCacheEntryName(const DeflateCacheKey& key);

}  // namespace orbx
