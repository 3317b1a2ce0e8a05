#pragma once
// A bounded little-endian cursor over untrusted bytes. Every read checks the
// remaining length; a read past the end returns zeros and makes ok() false
// for good, so a caller reads a whole record and tests the flag once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orbx {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    ByteReader(const void* data, std::size_t size)
        : bytes_(static_cast<const std::byte*>(data), size) {}

    bool ok() const { return ok_; }
    std::size_t offset() const { return offset_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t remaining() const { return ok_ ? bytes_.size() - offset_ : 0; }

    // Moves to an absolute offset; an offset past the end fails the reader.
    bool seek(std::uint64_t offset) {
        if (!ok_ || offset > bytes_.size()) return fail();
        offset_ = static_cast<std::size_t>(offset);
        return true;
    }
    bool skip(std::uint64_t count) { return seek(std::uint64_t{offset_} + count); }

    std::uint8_t u8() {
        const std::byte* p = take(1);
        return p ? static_cast<std::uint8_t>(p[0]) : 0;
    }
    std::uint16_t u16() {
        const std::byte* p = take(2);
        if (!p) return 0;
        return static_cast<std::uint16_t>(byte(p, 0) | byte(p, 1) << 8);
    }
    std::uint32_t u32() {
        const std::byte* p = take(4);
        if (!p) return 0;
        return byte(p, 0) | byte(p, 1) << 8 | byte(p, 2) << 16 | std::uint32_t{byte(p, 3)} << 24;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // A span of the next count bytes, or an empty span (and failure) when
    // fewer remain.
    std::span<const std::byte> bytes(std::uint64_t count) {
        const std::byte* p = take(count);
        return p ? std::span<const std::byte>(p, static_cast<std::size_t>(count))
                 : std::span<const std::byte>();
    }
    std::string_view text(std::uint64_t count) {
        auto s = bytes(count);
        return {reinterpret_cast<const char*>(s.data()), s.size()};
    }

private:
    static std::uint32_t byte(const std::byte* p, int i) { return static_cast<std::uint8_t>(p[i]); }
    bool fail() {
        ok_ = false;
        return false;
    }
    const std::byte* take(std::uint64_t count) {
        if (!ok_ || count > bytes_.size() - offset_) {
            fail();
            return nullptr;
        }
        const std::byte* p = bytes_.data() + offset_;
        offset_ += static_cast<std::size_t>(count);
        return p;
    }

    std::span<const std::byte> bytes_;
    std::size_t offset_ = 0;
    bool ok_ = true;
};

// Little-endian writes into a byte buffer, the mirror of ByteReader.
inline void PutU16(std::byte* p, std::uint16_t v) {
    p[0] = std::byte(v & 0xFF);
    p[1] = std::byte(v >> 8);
}
inline void PutU32(std::byte* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::byte((v >> (8 * i)) & 0xFF);
}
inline std::uint32_t GetU32(const std::byte* p) {
    return ByteReader(p, 4).u32();
}
inline std::uint16_t GetU16(const std::byte* p) {
    return ByteReader(p, 2).u16();
}

}  // namespace orbx
