/*
 * Packs a deflate stream and its key into one tagged byte string and takes such a string apart
 * again. Encoding lays out the fixed fields, hashes them with the stream under the cache's secret,
 * and puts the result in the header's last 16 bytes. Decoding parses the fields, compares the
 * stream's length, and recomputes the tag last, so the costly hash runs just on input of the right
 * shape. Both directions must feed DeflateCacheTag the same bytes in the same order.
 */
#include "packaging/deflate_entry.h"

#include <xxhash.h>

#include <algorithm>

#include "common/byte_reader.h"
#include "packaging/cache_fields.h"

namespace orbx {

using namespace cache_fields;

namespace {

struct Xxh3StateDeleter {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};
using Xxh3State = std::unique_ptr<XXH3_state_t, Xxh3StateDeleter>;

// Leaves the reserved field and the tag zero from the fill: decoding demands a zero reserved
// field, and the caller writes the tag afterwards.
std::string EncodeHeaderFields(const DeflateCacheKey& key, std::uint32_t crc, std::uint64_t streamSize) {
    using namespace deflate_entry;
    std::string bytes(kHeaderSize, '\0');
    bytes.replace(kMagicAt, kMagic.size(), kMagic);
    PutHash(bytes, kCompressorAt, key.compressor);
    PutHash(bytes, kContentAt, key.content);
    PutU64(bytes, kSizeAt, key.size);
    PutU64(bytes, kStreamSizeAt, streamSize);
    PutU32(bytes, kCrcAt, crc);
    return bytes;
}

}  // namespace

struct DeflateCacheTag::State {
    Xxh3State xxh3;
};

DeflateCacheTag::DeflateCacheTag(const DeflateCacheSecret& secret) : state_(std::make_unique<State>()) {
    state_->xxh3.reset(XXH3_createState());
    // xxHash refuses a secret under 136 bytes and keeps a pointer to the one it takes, so secret
    // must outlive this tag. A refusal drops the state, which turns add into a no-op and digest
    // into zero.
    if (state_->xxh3 &&
        XXH3_128bits_reset_withSecret(state_->xxh3.get(), secret.bytes.data(), secret.bytes.size()) != XXH_OK)
        state_->xxh3.reset();
}

// Defined here because destroying the unique_ptr needs State complete, and the header just
// declares it.
DeflateCacheTag::~DeflateCacheTag() = default;

void DeflateCacheTag::add(std::span<const unsigned char> bytes) {
    if (state_->xxh3) XXH3_128bits_update(state_->xxh3.get(), bytes.data(), bytes.size());
}

Hash128 DeflateCacheTag::digest() const {
    if (!state_->xxh3) return {};
    const XXH128_hash_t h = XXH3_128bits_digest(state_->xxh3.get());
    return {h.low64, h.high64};
}

std::string EncodeDeflateCacheHeader(const DeflateCacheKey& key, std::uint32_t crc,
                                     const std::vector<std::vector<unsigned char>>& pieces,
                                     const DeflateCacheSecret& secret) {
    std::uint64_t streamSize = 0;
    for (const auto& piece : pieces) streamSize += piece.size();
    std::string bytes = EncodeHeaderFields(key, crc, streamSize);
    DeflateCacheTag tag(secret);
    // Stops before the tag field, which cannot cover itself.
    tag.add(std::string_view(bytes).substr(0, deflate_entry::kTagAt));
    for (const auto& piece : pieces) tag.add(piece);
    PutHash(bytes, deflate_entry::kTagAt, tag.digest());
    return bytes;
}

std::optional<DeflateCacheHeader> DecodeDeflateCacheHeader(std::string_view bytes) {
    using namespace deflate_entry;
    // Clamped to 80 bytes, so a whole entry can be passed too. Input that is too short shows in
    // in.ok() after the last read.
    ByteReader in(bytes.data(), std::min(bytes.size(), kHeaderSize));
    const std::string_view magic = in.text(kMagic.size());
    DeflateCacheHeader header;
    header.key.compressor = ReadHash(in);
    header.key.content = ReadHash(in);
    header.key.size = ReadU64(in);
    header.streamSize = ReadU64(in);
    header.crc = in.u32();
    const std::uint32_t reserved = in.u32();
    header.tag = ReadHash(in);
    if (!in.ok() || magic != kMagic || reserved != 0) return std::nullopt;
    return header;
}

std::string EncodeDeflateCacheEntry(const DeflateCacheKey& key, std::uint32_t crc,
                                    const std::vector<std::vector<unsigned char>>& pieces,
                                    const DeflateCacheSecret& secret) {
    std::string bytes = EncodeDeflateCacheHeader(key, crc, pieces, secret);
    std::uint64_t streamSize = 0;
    for (const auto& piece : pieces) streamSize += piece.size();
    bytes.reserve(bytes.size() + static_cast<std::size_t>(streamSize));
    for (const auto& piece : pieces) bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return bytes;
}

std::optional<DeflateCacheEntry> DecodeDeflateCacheEntry(std::string_view bytes, const DeflateCacheSecret& secret) {
    const auto header = DecodeDeflateCacheHeader(bytes);
    if (!header) return std::nullopt;
    // Cannot throw: a decoded header means at least 80 bytes. Exactly 80 leave an empty stream.
    const std::string_view stream = bytes.substr(deflate_entry::kHeaderSize);
    if (header->streamSize != stream.size()) return std::nullopt;
    DeflateCacheTag tag(secret);
    tag.add(bytes.substr(0, deflate_entry::kTagAt));
    tag.add(stream);
    if (tag.digest() != header->tag) return std::nullopt;
    return DeflateCacheEntry{header->key, header->crc, stream};
}

std::string DeflateCacheEntryName(const DeflateCacheKey& key) {
    // 16 + 16 + 8 bytes, from the key alone: the CRC has no part in the name, so entries for one
    // key share it.
    std::string id(40, '\0');
    PutHash(id, 0, key.compressor);
    PutHash(id, 16, key.content);
    PutU64(id, 32, key.size);
    return HexName(id, deflate_entry::kSuffix);
}

}  // namespace orbx
