/*
 * Decodes a raw deflate stream bit by bit and computes the zip CRC-32. run reads each block header
 * and passes the block to stored, fixed or dynamic; the last two build a pair of Huffman codes and
 * share codes, which turns symbols into literals and copies. Output goes through put into a 32 KiB
 * ring that is both the window for copies and the buffer for the sink. The first failure stays in
 * status_, and the loops stop once it is set, so a helper can return 0 or -1 and leave the reason
 * there.
 */
#include "sfx/core/inflate.h"

#include <array>
#include <memory>

#include "sfx/core/zip_reader.h"

namespace orbx::sfx {
namespace {

constexpr int kMaxBits = 15;
constexpr int kMaxLengthCodes = 286;
constexpr int kMaxDistanceCodes = 30;
constexpr int kFixedLengthCodes = 288;
constexpr std::size_t kHistory = 32768;

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct Huffman {
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::array<std::uint16_t, kFixedLengthCodes> symbol{};
};

// Builds h from the code lengths; 0 for a complete code, more than 0 for an
// incomplete one, less than 0 for one with more codes than lengths allow.
int Build(Huffman& h, const std::uint8_t* lengths, int n) {
    h.count.fill(0);
    for (int i = 0; i < n; ++i) ++h.count[lengths[i]];
    if (h.count[0] == n) return 0;  // no codes: complete, and never decoded from
    // left is the number of codes still free at each length: it doubles with every extra bit and
    // drops by the codes used. Lengths 2, 1, 3, 3 give 1, 1, 0, a complete code.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return left;
    }
    std::array<std::uint16_t, kMaxBits + 1> offsets{};
    // offsets[len] is where the symbols of that length start in symbol. For lengths 2, 1, 3, 3 the
    // starts are 0, 1, 2 and symbol becomes 1, 0, 2, 3: by length, then by value.
    for (int len = 1; len < kMaxBits; ++len) offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + h.count[len]);
    for (int i = 0; i < n; ++i)
        if (lengths[i] != 0) h.symbol[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
    return left;
}

// Indexed by symbol - 257; the extra bits are added to the base. Symbol 266 has index 9, so 13
// plus one bit gives 13 or 14.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The longest distance is 24577 plus 13 extra bits, 24577 + 8191 = 32768, which is exactly
// kHistory.
constexpr std::array<std::uint16_t, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                         33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Holds the state of one stream and serves a single run, since nothing resets it. The input and
// the sink are held by reference and must outlive it.
class Decoder {
public:
    Decoder(InflateInput& in, std::uint64_t limit, ByteSink& out) : in_(in), limit_(limit), out_(out) {}

    InflateStatus run() {
        int last = 0;
        do {
            last = bits(1);
            const int type = bits(2);
            if (type == 0)
                stored();
            else if (type == 1)
                fixed();
            else if (type == 2)
                dynamic();
            else if (type == 3)
                fail(InflateStatus::Corrupt);
        } while (status_ == InflateStatus::Done && last == 0);
        // Sends what came after the last full window. When decoding failed, that rest stays
        // unsent, though earlier windows have already reached the sink.
        if (status_ == InflateStatus::Done && !flush()) status_ = InflateStatus::Stopped;
        return status_;
    }

private:
    bool ok() const { return status_ == InflateStatus::Done; }
    // Keeps the first reason, so a Truncated from nextByte is not replaced by a Corrupt that a
    // caller concludes from the 0 it was given.
    void fail(InflateStatus status) {
        if (ok()) status_ = status;
    }

    // The next input byte, or -1 (and Truncated) when the input has ended.
    int nextByte() {
        while (at_ == piece_.size()) {
            piece_ = in_.next();
            at_ = 0;
            if (piece_.empty()) {
                fail(InflateStatus::Truncated);
                return -1;
            }
        }
        return static_cast<int>(piece_[at_++]);
    }

    // need bits (at most 16), least significant first; 0 after a failure.
    int bits(int need) {
        // Loads a byte only when bits run short, so at most 7 bits remain after a call; with need
        // at 16 the buffer holds at most 23 of its 32 bits.
        while (bitCount_ < need) {
            const int byte = nextByte();
            if (byte < 0) return 0;
            bits_ |= static_cast<std::uint32_t>(byte) << bitCount_;
            bitCount_ += 8;
        }
        const int value = static_cast<int>(bits_ & ((1u << need) - 1));
        bits_ >>= need;
        bitCount_ -= need;
        return value;
    }

    // Codes of one length are consecutive: first is the lowest of them and index the place of its
    // symbol. With lengths 2, 1, 3, 3 the bits 1, 1, 0 arrive at length 3 with code 6, first 6 and
    // index 2, giving symbol[2], which is 2.
    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= bits(1);
            if (!ok()) return -1;
            const int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        fail(InflateStatus::Corrupt);  // a code the lengths do not define
        return -1;
    }

    // The limit is checked before the byte is stored, so exactly limit bytes may come out and the
    // next one fails.
    void put(std::byte b) {
        if (total_ == limit_) {
            fail(InflateStatus::TooLong);
            return;
        }
        history_[position_++] = b;
        ++total_;
        if (position_ == kHistory && !flush()) fail(InflateStatus::Stopped);
    }

    // Hands what is new in the history to the sink; the history stays, for
    // distances that reach back across the flush.
    bool flush() {
        // A full window wraps position_ to 0; a partial one leaves it as it is, so a second flush
        // would send the same bytes again. That is why only the end of run flushes a partial
        // window.
        const std::size_t n = position_;
        position_ %= kHistory;
        return n == 0 || out_.write(std::span<const std::byte>(history_.get(), n));
    }

    void stored() {
        // The bits left over all belong to the last byte read, so dropping them moves to a byte
        // boundary. The two 16-bit reads leave the buffer empty again, which lets the loop below
        // call nextByte directly.
        bits_ = 0;  // the rest of the current byte
        bitCount_ = 0;
        const int length = bits(16);
        const int complement = bits(16);
        if (!ok()) return;
        // The mask drops the upper bits that ~ sets in an int: length 5 comes with 0xFFFA, and
        // ~0xFFFA & 0xFFFF is 5.
        if (length != (~complement & 0xFFFF)) return fail(InflateStatus::Corrupt);
        for (int i = 0; i < length && ok(); ++i) {
            const int byte = nextByte();
            if (byte >= 0) put(static_cast<std::byte>(byte));
        }
    }

    void codes(const Huffman& lengths, const Huffman& distances) {
        while (ok()) {
            const int symbol = decode(lengths);
            if (symbol < 0) return;
            if (symbol < 256) {
                put(static_cast<std::byte>(symbol));
                continue;
            }
            if (symbol == 256) return;
            const int lengthCode = symbol - 257;
            // The fixed code also has symbols 286 and 287, which would index past the 29 table
            // entries.
            if (lengthCode >= 29) return fail(InflateStatus::Corrupt);
            const int length = kLengthBase[lengthCode] + bits(kLengthExtra[lengthCode]);
            const int distanceCode = decode(distances);
            if (distanceCode < 0) return;
            if (distanceCode >= kMaxDistanceCodes) return fail(InflateStatus::Corrupt);
            const std::uint64_t distance = kDistanceBase[distanceCode] + bits(kDistanceExtra[distanceCode]);
            if (!ok()) return;
            if (distance > total_) return fail(InflateStatus::Corrupt);  // before the first byte
            // Goes byte by byte because source and target may overlap: distance 1 with length 5
            // repeats the last byte five times. put advances position_, and the source moves with
            // it. Adding kHistory keeps the subtraction from wrapping: position 2 and distance 5
            // read slot 32765.
            for (int i = 0; i < length && ok(); ++i)
                put(history_[(position_ + kHistory - distance) % kHistory]);
        }
    }

    void fixed() {
        std::uint8_t lengths[kFixedLengthCodes];
        int i = 0;
        for (; i < 144; ++i) lengths[i] = 8;
        for (; i < 256; ++i) lengths[i] = 9;
        for (; i < 280; ++i) lengths[i] = 7;
        for (; i < kFixedLengthCodes; ++i) lengths[i] = 8;
        Huffman lengthCode, distanceCode;
        Build(lengthCode, lengths, kFixedLengthCodes);
        // 30 of the 32 five-bit codes are used, so Build reports an incomplete code, which is
        // expected here. The two unused patterns match nothing in decode and end as Corrupt.
        for (i = 0; i < kMaxDistanceCodes; ++i) lengths[i] = 5;
        Build(distanceCode, lengths, kMaxDistanceCodes);
        codes(lengthCode, distanceCode);
    }

    void dynamic() {
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const int lengthCount = bits(5) + 257;
        const int distanceCount = bits(5) + 1;
        const int codeCount = bits(4) + 4;
        if (!ok()) return;
        // The fields can say up to 288 and 32, more than lengths has room for.
        if (lengthCount > kMaxLengthCodes || distanceCount > kMaxDistanceCodes) return fail(InflateStatus::Corrupt);

        std::uint8_t lengths[kMaxLengthCodes + kMaxDistanceCodes] = {};
        // Lengths come in kOrder; those not sent stay 0, meaning the symbol is unused.
        for (int i = 0; i < codeCount; ++i) lengths[kOrder[i]] = static_cast<std::uint8_t>(bits(3));
        Huffman codeLengths;
        if (!ok()) return;
        if (Build(codeLengths, lengths, 19) != 0) return fail(InflateStatus::Corrupt);

        const int total = lengthCount + distanceCount;
        for (int i = 0; i < 19; ++i) lengths[i] = 0;
        // Literal and distance lengths form one sequence, so a repeat may run from the first set
        // into the second.
        for (int index = 0; index < total && ok();) {
            const int symbol = decode(codeLengths);
            if (symbol < 0) return;
            if (symbol < 16) {
                lengths[index++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            int repeat = 0;
            std::uint8_t value = 0;
            if (symbol == 16) {
                if (index == 0) return fail(InflateStatus::Corrupt);  // nothing to repeat
                value = lengths[index - 1];
                repeat = 3 + bits(2);
            } else if (symbol == 17) {
                repeat = 3 + bits(3);
            } else {
                repeat = 11 + bits(7);
            }
            // Checked before writing: with total 258, a repeat of 3 fits at index 255 but not at
            // 256.
            if (index + repeat > total) return fail(InflateStatus::Corrupt);
            while (repeat-- > 0) lengths[index++] = value;
        }
        if (!ok()) return;
        if (lengths[256] == 0) return fail(InflateStatus::Corrupt);  // no end-of-block code

        // An incomplete code is allowed only when its codes are one bit long
        // (a single code; encoders write that for one distance).
        Huffman lengthCode, distanceCode;
        const int lengthLeft = Build(lengthCode, lengths, lengthCount);
        if (lengthLeft < 0 || (lengthLeft > 0 && lengthCount != lengthCode.count[0] + lengthCode.count[1]))
            return fail(InflateStatus::Corrupt);
        // One code of length 1 leaves 1 free, doubled up to length 15 to 16384: incomplete, but
        // accepted. No distance codes at all gives 0, which suits a block of literals only.
        const int distanceLeft = Build(distanceCode, lengths + lengthCount, distanceCount);
        if (distanceLeft < 0 ||
            (distanceLeft > 0 && distanceCount != distanceCode.count[0] + distanceCode.count[1]))
            return fail(InflateStatus::Corrupt);
        codes(lengthCode, distanceCode);
    }

    InflateInput& in_;
    std::uint64_t limit_;
    ByteSink& out_;
    // Done also means "no failure so far" while decoding runs.
    InflateStatus status_ = InflateStatus::Done;
    std::span<const std::byte> piece_;
    std::size_t at_ = 0;
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
    std::unique_ptr<std::byte[]> history_ = std::make_unique<std::byte[]>(kHistory);
    // The next slot to write in history_, and so also the count of bytes not yet flushed.
    std::size_t position_ = 0;
    std::uint64_t total_ = 0;
};

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Each entry is the effect of shifting one byte through the CRC, low bit first, so Crc32
        // needs one lookup per byte.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

InflateStatus Inflate(InflateInput& in, std::uint64_t limit, ByteSink& out) { return Decoder(in, limit, out).run(); }

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::byte> bytes) {
    // Undoes the inversion of the previous call's result, so a CRC can be continued piece by
    // piece; an empty piece returns crc unchanged.
    crc = ~crc;
    for (std::byte b : bytes) crc = kCrcTable[(crc ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace orbx::sfx
