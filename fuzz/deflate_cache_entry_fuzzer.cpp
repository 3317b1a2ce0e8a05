#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "packaging/deflate_cache.h"
#include "packaging/deflate_identity.h"

namespace {

void PutHash(std::string& bytes, std::size_t at, const orbx::Hash128& h) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((h.low >> (8 * i)) & 0xFF);
    for (int i = 0; i < 8; ++i) bytes[at + 8 + i] = static_cast<char>((h.high >> (8 * i)) & 0xFF);
}

}  // namespace

// A cache entry and a probe record are read from a folder anyone with the
// user's rights may have written. Whatever the decoders accept must lie
// within the bytes and be exactly what the encoders write for its fields.
// The bytes as found carry a tag by chance alone, so each is also tagged
// here with the secret, which takes the decoders past the tag.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbx::DeflateCacheSecret secret;
    for (std::size_t i = 0; i < secret.bytes.size(); ++i) secret.bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    const std::string found(reinterpret_cast<const char*>(data), size);
    std::string tagged = found;
    if (tagged.size() >= orbx::deflate_entry::kHeaderSize) {
        orbx::DeflateCacheTag tag(secret);
        tag.add(std::string_view(tagged).substr(0, orbx::deflate_entry::kTagAt));
        tag.add(std::string_view(tagged).substr(orbx::deflate_entry::kHeaderSize));
        PutHash(tagged, orbx::deflate_entry::kTagAt, tag.digest());
    }
    for (const std::string* bytes : {&found, static_cast<const std::string*>(&tagged)}) {
        const auto entry = orbx::DecodeDeflateCacheEntry(*bytes, secret);
        if (!entry) continue;
        if (entry->stream.data() < bytes->data() || entry->stream.data() + entry->stream.size() > bytes->data() + size)
            std::abort();
        const std::vector<unsigned char> stream(entry->stream.begin(), entry->stream.end());
        if (orbx::EncodeDeflateCacheEntry(entry->key, entry->crc, {stream}, secret) != *bytes) std::abort();
    }

    std::string record = found.substr(0, orbx::probe_record::kSize);
    if (record.size() == orbx::probe_record::kSize) {
        orbx::DeflateCacheTag tag(secret);
        tag.add(std::string_view(record).substr(0, orbx::probe_record::kTagAt));
        PutHash(record, orbx::probe_record::kTagAt, tag.digest());
    }
    if (const auto decoded = orbx::DecodeProbeRecord(record, secret))
        if (orbx::EncodeProbeRecord(*decoded, secret) != record) std::abort();
    return 0;
}
