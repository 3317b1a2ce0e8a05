#pragma once
// How the deflate cache's files write their fields: little-endian numbers
// and 128-bit hashes at fixed offsets, read back through the ByteReader, and
// the hexadecimal names the files are given.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "packaging/hash128.h"

namespace orbx::cache_fields {

inline void PutU64(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutHash(std::string& s, std::size_t at, const Hash128& h) {
    PutU64(s, at, h.low);
    PutU64(s, at + 8, h.high);
}
inline std::uint64_t ReadU64(ByteReader& in) {
    const std::uint64_t low = in.u32();
    return low | std::uint64_t{in.u32()} << 32;
}
inline Hash128 ReadHash(ByteReader& in) {
    Hash128 h;
    h.low = ReadU64(in);
    h.high = ReadU64(in);
    return h;
}
// The hash of id as 32 hexadecimal digits, then suffix.
inline std::string HexName(const std::string& id, std::string_view suffix) {
    const Hash128 h = HashText(id);
    char name[33];
    std::snprintf(name, sizeof name, "%016llx%016llx", static_cast<unsigned long long>(h.high),
                  static_cast<unsigned long long>(h.low));
    return std::string(name) + std::string(suffix);
}

}  // namespace orbx::cache_fields
