#include "zip/inflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace orbx::zip {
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
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return left;
    }
    std::array<std::uint16_t, kMaxBits + 1> offsets{};
    for (int len = 1; len < kMaxBits; ++len) offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + h.count[len]);
    for (int i = 0; i < n; ++i)
        if (lengths[i] != 0) h.symbol[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
    return left;
}

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                         33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The codes of up to kFastBits bits are found with one look into a table
// indexed by the next kFastBits bits of input; longer ones, rare in real
// data, are walked a bit at a time through the canonical counts. An entry
// holds the symbol and its code length, or 0 for "not in the table".
constexpr int kFastBits = 10;
using FastTable = std::array<std::uint32_t, 1u << kFastBits>;

struct Code {
    Huffman canonical;
    FastTable fast{};
};

std::uint32_t Reversed(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i, code >>= 1) reversed = (reversed << 1) | (code & 1);
    return reversed;
}

// Builds the canonical code and, for a code that is not over-subscribed,
// its table; returns Build's verdict.
int BuildCode(Code& c, const std::uint8_t* lengths, int n) {
    const int left = Build(c.canonical, lengths, n);
    c.fast.fill(0);
    if (left < 0) return left;
    std::array<std::uint32_t, kMaxBits + 2> next{};
    for (int len = 1; len <= kMaxBits; ++len) next[len + 1] = (next[len] + c.canonical.count[len]) << 1;
    for (int symbol = 0; symbol < n; ++symbol) {
        const int len = lengths[symbol];
        if (len == 0) continue;
        const std::uint32_t code = next[len]++;
        if (len > kFastBits) continue;
        const std::uint32_t entry = static_cast<std::uint32_t>(len) << 16 | static_cast<std::uint32_t>(symbol);
        for (std::uint32_t at = Reversed(code, len); at < c.fast.size(); at += 1u << len) c.fast[at] = entry;
    }
    return left;
}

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
        if (status_ == InflateStatus::Done && !flush()) status_ = InflateStatus::Stopped;
        return status_;
    }

private:
    static constexpr std::size_t kMask = kHistory - 1;

    bool ok() const { return status_ == InflateStatus::Done; }
    void fail(InflateStatus status) {
        if (ok()) status_ = status;
    }

    // The next piece of input; false when there is none.
    bool nextPiece() {
        while (at_ == end_) {
            if (ended_) return false;
            const std::span<const std::byte> piece = in_.next();
            if (piece.empty()) {
                ended_ = true;
                return false;
            }
            at_ = piece.data();
            end_ = at_ + piece.size();
        }
        return true;
    }

    // Fills the bit buffer to at least 57 bits, or with all the input left.
    void refill() {
        if (end_ - at_ >= 8) {
            std::uint64_t word = 0;
            for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<std::uint8_t>(at_[i]);
            bits_ |= word << bitCount_;
            at_ += (63 - bitCount_) >> 3;
            bitCount_ |= 56;
            return;
        }
        while (bitCount_ <= 56 && nextPiece()) {
            bits_ |= std::uint64_t{static_cast<std::uint8_t>(*at_++)} << bitCount_;
            bitCount_ += 8;
        }
    }

    void consume(int count) {
        bits_ >>= count;
        bitCount_ -= count;
    }

    // need bits (at most 16), least significant first; 0 (and Truncated)
    // when the input ends first.
    int bits(int need) {
        if (bitCount_ < need) refill();
        if (bitCount_ < need) {
            fail(InflateStatus::Truncated);
            return 0;
        }
        const int value = static_cast<int>(bits_ & ((1u << need) - 1));
        consume(need);
        return value;
    }

    int decode(const Code& c) {
        if (bitCount_ < kMaxBits) refill();
        const std::uint32_t entry = c.fast[bits_ & ((1u << kFastBits) - 1)];
        if (const int len = static_cast<int>(entry >> 16); len != 0) {
            if (len > bitCount_) {
                fail(InflateStatus::Truncated);
                return -1;
            }
            consume(len);
            return static_cast<int>(entry & 0xFFFF);
        }
        return decodeLong(c.canonical);
    }

    // A code longer than the table's bits, or none: walked a bit at a time.
    int decodeLong(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            if (len > bitCount_) {
                fail(InflateStatus::Truncated);
                return -1;
            }
            code |= static_cast<int>((bits_ >> (len - 1)) & 1);
            const int count = h.count[len];
            if (code - count < first) {
                consume(len);
                return h.symbol[index + (code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        fail(InflateStatus::Corrupt);  // a code the lengths do not define
        return -1;
    }

    // Room for count more bytes within the limit; TooLong (and what fits
    // still put) otherwise.
    std::size_t within(std::size_t count) {
        if (limit_ - total_ >= count) return count;
        fail(InflateStatus::TooLong);
        return static_cast<std::size_t>(limit_ - total_);
    }

    void put(std::byte b) {
        if (within(1) == 0) return;
        history_[position_++] = b;
        ++total_;
        if (position_ == kHistory && !flush()) fail(InflateStatus::Stopped);
    }

    // count bytes from distance back, which may overlap what they make.
    void copy(std::size_t distance, std::size_t count) {
        count = within(count);
        std::size_t from = (position_ + kHistory - distance) & kMask;
        while (count > 0) {
            const std::size_t run = std::min(count, kHistory - position_);
            std::byte* out = history_.get();
            if (from + run <= kHistory && (from + run <= position_ || position_ + run <= from))
                std::memcpy(out + position_, out + from, run);  // apart, and neither wraps
            else
                for (std::size_t i = 0; i < run; ++i) out[position_ + i] = out[(from + i) & kMask];
            position_ += run;
            from = (from + run) & kMask;
            total_ += run;
            count -= run;
            if (position_ == kHistory && !flush()) return fail(InflateStatus::Stopped);
        }
    }

    // Hands what is new in the history to the sink; the history stays, for
    // distances that reach back across the flush.
    bool flush() {
        const std::size_t n = position_;
        position_ %= kHistory;
        return n == 0 || out_.write(std::span<const std::byte>(history_.get(), n));
    }

    void stored() {
        consume(bitCount_ & 7);  // the rest of the current byte
        const int length = bits(16);
        const int complement = bits(16);
        if (!ok()) return;
        if (length != (~complement & 0xFFFF)) return fail(InflateStatus::Corrupt);
        std::size_t left = static_cast<std::size_t>(length);
        // Whole bytes already in the bit buffer come first.
        while (left > 0 && bitCount_ >= 8 && ok()) {
            put(static_cast<std::byte>(bits_ & 0xFF));
            consume(8);
            --left;
        }
        // The buffer is empty now; what it held beyond its count was read
        // ahead from where the copy below starts.
        bits_ = 0;
        while (left > 0 && ok()) {
            if (!nextPiece()) return fail(InflateStatus::Truncated);
            std::size_t run = std::min({left, static_cast<std::size_t>(end_ - at_), kHistory - position_});
            const std::size_t room = within(run);
            std::copy(at_, at_ + room, history_.get() + position_);
            at_ += room;
            position_ += room;
            total_ += room;
            left -= room;
            if (room < run) return;
            if (position_ == kHistory && !flush()) return fail(InflateStatus::Stopped);
        }
    }

    // The bits one length and distance pair takes at most: 15 + 5 + 15 + 13.
    static constexpr int kPairBits = 48;

    void codes(const Code& lengths, const Code& distances) {
        std::byte* const history = history_.get();
        while (ok()) {
            if (bitCount_ < kPairBits) refill();
            // Near the end of the input every read is checked on its own.
            const bool plenty = bitCount_ >= kPairBits;
            int symbol = -1;
            if (const std::uint32_t entry = lengths.fast[bits_ & ((1u << kFastBits) - 1)]; plenty && entry != 0) {
                consume(static_cast<int>(entry >> 16));
                symbol = static_cast<int>(entry & 0xFFFF);
            } else {
                symbol = decode(lengths);
            }
            if (symbol < 0) return;
            if (symbol < 256) {
                if (total_ == limit_) return fail(InflateStatus::TooLong);
                history[position_++] = static_cast<std::byte>(symbol);
                ++total_;
                if (position_ == kHistory && !flush()) return fail(InflateStatus::Stopped);
                continue;
            }
            if (symbol == 256) return;
            const int lengthCode = symbol - 257;
            if (lengthCode >= 29) return fail(InflateStatus::Corrupt);
            const int length = kLengthBase[lengthCode] + bits(kLengthExtra[lengthCode]);
            const int distanceCode = decode(distances);
            if (distanceCode < 0) return;
            if (distanceCode >= kMaxDistanceCodes) return fail(InflateStatus::Corrupt);
            const std::uint64_t distance = kDistanceBase[distanceCode] + bits(kDistanceExtra[distanceCode]);
            if (!ok()) return;
            if (distance > total_) return fail(InflateStatus::Corrupt);  // before the first byte
            copy(static_cast<std::size_t>(distance), static_cast<std::size_t>(length));
        }
    }

    void fixed() {
        Codes& c = *codes_;
        if (!c.fixedBuilt) {
            std::uint8_t lengths[kFixedLengthCodes];
            int i = 0;
            for (; i < 144; ++i) lengths[i] = 8;
            for (; i < 256; ++i) lengths[i] = 9;
            for (; i < 280; ++i) lengths[i] = 7;
            for (; i < kFixedLengthCodes; ++i) lengths[i] = 8;
            BuildCode(c.fixedLengths, lengths, kFixedLengthCodes);
            for (i = 0; i < kMaxDistanceCodes; ++i) lengths[i] = 5;
            BuildCode(c.fixedDistances, lengths, kMaxDistanceCodes);
            c.fixedBuilt = true;
        }
        codes(c.fixedLengths, c.fixedDistances);
    }

    void dynamic() {
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const int lengthCount = bits(5) + 257;
        const int distanceCount = bits(5) + 1;
        const int codeCount = bits(4) + 4;
        if (!ok()) return;
        if (lengthCount > kMaxLengthCodes || distanceCount > kMaxDistanceCodes) return fail(InflateStatus::Corrupt);

        std::uint8_t lengths[kMaxLengthCodes + kMaxDistanceCodes] = {};
        for (int i = 0; i < codeCount; ++i) lengths[kOrder[i]] = static_cast<std::uint8_t>(bits(3));
        if (!ok()) return;
        if (BuildCode(lengthCode_, lengths, 19) != 0) return fail(InflateStatus::Corrupt);

        const int total = lengthCount + distanceCount;
        for (int i = 0; i < 19; ++i) lengths[i] = 0;
        for (int index = 0; index < total && ok();) {
            const int symbol = decode(lengthCode_);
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
            if (index + repeat > total) return fail(InflateStatus::Corrupt);
            while (repeat-- > 0) lengths[index++] = value;
        }
        if (!ok()) return;
        if (lengths[256] == 0) return fail(InflateStatus::Corrupt);  // no end-of-block code

        // An incomplete code is allowed only when its codes are one bit long
        // (a single code; encoders write that for one distance).
        const int lengthLeft = BuildCode(lengthCode_, lengths, lengthCount);
        const Huffman& l = lengthCode_.canonical;
        if (lengthLeft < 0 || (lengthLeft > 0 && lengthCount != l.count[0] + l.count[1]))
            return fail(InflateStatus::Corrupt);
        const int distanceLeft = BuildCode(distanceCode_, lengths + lengthCount, distanceCount);
        const Huffman& d = distanceCode_.canonical;
        if (distanceLeft < 0 || (distanceLeft > 0 && distanceCount != d.count[0] + d.count[1]))
            return fail(InflateStatus::Corrupt);
        codes(lengthCode_, distanceCode_);
    }

    InflateInput& in_;
    std::uint64_t limit_;
    ByteSink& out_;
    InflateStatus status_ = InflateStatus::Done;
    const std::byte* at_ = nullptr;
    const std::byte* end_ = nullptr;
    bool ended_ = false;
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::unique_ptr<std::byte[]> history_ = std::make_unique<std::byte[]>(kHistory);
    std::size_t position_ = 0;
    std::uint64_t total_ = 0;
    // A block's codes and the fixed ones, built once; 16 KiB of tables.
    struct Codes {
        Code lengths, distances, fixedLengths, fixedDistances;
        bool fixedBuilt = false;
    };
    std::unique_ptr<Codes> codes_ = std::make_unique<Codes>();
    Code& lengthCode_ = codes_->lengths;
    Code& distanceCode_ = codes_->distances;
};

// Eight tables, so the CRC goes eight bytes a step (slicing by eight): a
// byte at a time it took longer than the decoding. They are made at first
// use on the heap rather than stored: 8 KiB more in the stub, which travels
// in every package, costs more than the microseconds of filling them, and
// the stub's compiler would store even a zero-filled static one in the file.
struct CrcTables {
    std::array<std::array<std::uint32_t, 256>, 8> t;

    CrcTables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (std::size_t n = 1; n < 8; ++n) t[n][i] = (t[n - 1][i] >> 8) ^ t[0][t[n - 1][i] & 0xFF];
    }
};

const CrcTables& TheCrcTables() {
    // Kept for the whole run, like a table in the file would be.
    static const CrcTables* const tables = new CrcTables();
    return *tables;
}

}  // namespace

InflateStatus Inflate(InflateInput& in, std::uint64_t limit, ByteSink& out) { return Decoder(in, limit, out).run(); }

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::byte> bytes) {
    const auto& t = TheCrcTables().t;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(bytes[i]); };
    crc = ~crc;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        const std::uint32_t low = crc ^ (byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][byte(i + 4)] ^ t[2][byte(i + 5)] ^ t[1][byte(i + 6)] ^ t[0][byte(i + 7)];
    }
    for (; i < bytes.size(); ++i) crc = t[0][(crc ^ byte(i)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace orbx::zip
