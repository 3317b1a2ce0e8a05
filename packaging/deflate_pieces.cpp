#include "packaging/deflate_pieces.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace orbx {

namespace {

// Where the last block's header starts and where the stream's data ends,
// both in bits from the start of the stream (deflate fills each byte from
// its lowest bit up).
struct BlockLayout {
    std::uint64_t lastHeaderBit = 0;
    std::uint64_t endBit = 0;
};

// Walks the stream block by block with zlib's inflate, which stops at each
// block boundary when asked and says how many bits of the last byte it
// read are still unused there.
bool FindLastBlock(const std::vector<unsigned char>& stream, BlockLayout& layout) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::array<unsigned char, 1 << 16> discard;
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    std::uint64_t boundary = 0;  // the first block starts at bit 0
    bool lastEnded = false;
    bool streamEnded = false;
    for (;;) {
        z.next_out = discard.data();
        z.avail_out = static_cast<uInt>(discard.size());
        const int status = inflate(&z, Z_BLOCK);
        if (status == Z_STREAM_END) {
            streamEnded = true;
            break;
        }
        // Anything else is damage, or a stream cut short.
        if (status != Z_OK) break;
        // 128: just after an end-of-block code; 64: that block was the last.
        // Only here do the unused bits count: the call that reports the end
        // of the stream has already dropped them.
        if (z.data_type & 128) {
            const std::uint64_t bitsRead = 8 * static_cast<std::uint64_t>(z.total_in) - (z.data_type & 7);
            if (z.data_type & 64) {
                layout.lastHeaderBit = boundary;
                layout.endBit = bitsRead;
                lastEnded = true;
            } else {
                boundary = bitsRead;
            }
        }
    }
    inflateEnd(&z);
    return lastEnded && streamEnded;
}

}  // namespace

bool MakeContinuable(std::vector<unsigned char>& stream) {
    // zlib takes at most 4 GiB a call; pieces are far smaller.
    if (stream.size() > 0xFFFFFFFFu) return false;
    BlockLayout layout;
    if (!FindLastBlock(stream, layout)) return false;
    stream.resize(static_cast<std::size_t>((layout.endBit + 7) / 8));
    stream[layout.lastHeaderBit / 8] &= static_cast<unsigned char>(~(1u << (layout.lastHeaderBit % 8)));
    // Whatever follows the end-of-block code in its byte is ours to write:
    // clear it, so the empty stored block's header (not last, type 00) is
    // the zero bits there when three fit, or a zero byte more when not.
    if (layout.endBit % 8 != 0) stream.back() &= static_cast<unsigned char>((1u << (layout.endBit % 8)) - 1);
    const std::uint64_t spare = stream.size() * 8 - layout.endBit;
    if (spare < 3) stream.push_back(0);
    // The stored block's length 0 and its complement.
    for (unsigned char byte : {0x00, 0x00, 0xFF, 0xFF}) stream.push_back(byte);
    return true;
}

std::uint32_t JoinedCrc32(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
    // zlib takes the length as a long, 32 bits on Windows. Joining moves the
    // first CRC along by the second part's length, and a move by a+b is a
    // move by a then by b, so a long part is crossed in steps.
    constexpr std::uint64_t kStep = std::uint64_t{1} << 30;
    uLong crc = first;
    for (; secondLength > kStep; secondLength -= kStep) crc = crc32_combine(crc, 0, static_cast<z_off_t>(kStep));
    return static_cast<std::uint32_t>(crc32_combine(crc, second, static_cast<z_off_t>(secondLength)));
}

}  // namespace orbx
