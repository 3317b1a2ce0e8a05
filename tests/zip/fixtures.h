#pragma once
// Small binary fixtures built in code: a zip writer that can put data in
// front of the archive, and a minimal Windows program image.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/byte_reader.h"
#include "packaging/sfx_format.h"
#include "zip/sfx_header.h"

namespace orbx::zip::test {

using Bytes = std::vector<std::byte>;

inline Bytes ToBytes(std::string_view text) {
    Bytes out(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<std::byte>(text[i]);
    return out;
}

inline std::string ToString(const Bytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The header as the converter writes it, so the stub is tested against the
// very bytes it will meet.
inline Bytes EncodeHeader(const SfxHeader& h) {
    return BuildSfxHeader(h.caption, h.defaultDir, h.commandLine, h.message, h.flags);
}

inline void Put16(Bytes& out, std::uint16_t v) {
    out.push_back(std::byte(v & 0xFF));
    out.push_back(std::byte(v >> 8));
}

inline void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::byte((v >> (8 * i)) & 0xFF));
}

inline std::uint32_t Crc(std::string_view data) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline Bytes RawDeflate(std::string_view data, int level = 9, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct FixtureEntry {
    FixtureEntry(std::string name_, std::string data_, std::uint16_t method_ = 8, bool descriptor_ = false,
                 std::uint16_t flags_ = 0, std::string extra_ = {})
        : name(std::move(name_)), data(std::move(data_)), method(method_), descriptor(descriptor_), flags(flags_),
          extra(std::move(extra_)) {}

    std::string name;
    std::string data;
    std::uint16_t method;   // 0 stored, 8 deflated
    bool descriptor;        // sizes and CRC after the data, zeros in the local header
    std::uint16_t flags;    // more flag bits
    std::string extra;      // extra field, in both headers
};

// Writes entries as a zip archive behind prefix. With shift, every offset
// counts from the start of prefix (as the packer writes them); without, from
// the start of the archive (a plain concatenation).
inline Bytes BuildZip(const std::vector<FixtureEntry>& entries, const Bytes& prefix = {}, bool shift = true,
                      std::string_view comment = {}) {
    Bytes out = prefix;
    const std::uint32_t base = shift ? 0 : static_cast<std::uint32_t>(prefix.size());
    Bytes directory;
    for (const FixtureEntry& e : entries) {
        const Bytes packed = e.method == 8 ? RawDeflate(e.data) : ToBytes(e.data);
        const std::uint32_t crc = Crc(e.data);
        const std::uint32_t local = static_cast<std::uint32_t>(out.size()) - base;
        const std::uint16_t flags = static_cast<std::uint16_t>(e.flags | (e.descriptor ? 0x0008 : 0));

        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, flags);
        Put16(out, e.method);
        Put16(out, 0x6000);  // 12:00
        Put16(out, 0x5A21);  // 2025-01-01
        Put32(out, e.descriptor ? 0 : crc);
        Put32(out, e.descriptor ? 0 : static_cast<std::uint32_t>(packed.size()));
        Put32(out, e.descriptor ? 0 : static_cast<std::uint32_t>(e.data.size()));
        Put16(out, static_cast<std::uint16_t>(e.name.size()));
        Put16(out, static_cast<std::uint16_t>(e.extra.size()));
        Append(out, ToBytes(e.name));
        Append(out, ToBytes(e.extra));
        Append(out, packed);
        if (e.descriptor) {
            Put32(out, 0x08074B50);
            Put32(out, crc);
            Put32(out, static_cast<std::uint32_t>(packed.size()));
            Put32(out, static_cast<std::uint32_t>(e.data.size()));
        }

        Put32(directory, 0x02014B50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, flags);
        Put16(directory, e.method);
        Put16(directory, 0x6000);
        Put16(directory, 0x5A21);
        Put32(directory, crc);
        Put32(directory, static_cast<std::uint32_t>(packed.size()));
        Put32(directory, static_cast<std::uint32_t>(e.data.size()));
        Put16(directory, static_cast<std::uint16_t>(e.name.size()));
        Put16(directory, static_cast<std::uint16_t>(e.extra.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, local);
        Append(directory, ToBytes(e.name));
        Append(directory, ToBytes(e.extra));
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size()) - base;
    Append(out, directory);
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint16_t>(entries.size()));
    Put16(out, static_cast<std::uint16_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, static_cast<std::uint16_t>(comment.size()));
    Append(out, ToBytes(comment));
    return out;
}

struct FixtureSection {
    std::uint32_t rawPointer;
    std::uint32_t rawSize;
};

// A program image with only what the length search reads: the MZ and PE
// signatures, the COFF header, an optional header (PE32 or PE32+) with its
// data directories, the section table, and zero bytes up to totalSize.
inline Bytes BuildImage(const std::vector<FixtureSection>& sections, std::uint32_t totalSize, bool plus = false,
                        std::uint32_t certOffset = 0, std::uint32_t certSize = 0) {
    constexpr std::uint32_t kPe = 0x80;
    const std::uint16_t optionalSize = plus ? 240 : 224;
    Bytes out(totalSize, std::byte{0});
    out[0] = std::byte{'M'};
    out[1] = std::byte{'Z'};
    PutU32(&out[0x3C], kPe);
    out[kPe] = std::byte{'P'};
    out[kPe + 1] = std::byte{'E'};
    PutU16(&out[kPe + 4], plus ? 0x8664 : 0x14C);
    PutU16(&out[kPe + 6], static_cast<std::uint16_t>(sections.size()));
    PutU16(&out[kPe + 20], optionalSize);
    const std::uint32_t optional = kPe + 24;
    PutU16(&out[optional], plus ? 0x20B : 0x10B);
    PutU32(&out[optional + 60], 0x200);  // SizeOfHeaders
    PutU32(&out[optional + (plus ? 108 : 92)], 16);
    const std::uint32_t directories = optional + (plus ? 112 : 96);
    PutU32(&out[directories + 8 * 4], certOffset);
    PutU32(&out[directories + 8 * 4 + 4], certSize);
    std::uint32_t header = optional + optionalSize;
    for (const FixtureSection& s : sections) {
        out[header] = std::byte{'.'};
        PutU32(&out[header + 16], s.rawSize);
        PutU32(&out[header + 20], s.rawPointer);
        header += 40;
    }
    return out;
}

}  // namespace orbx::zip::test
