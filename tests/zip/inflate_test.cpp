// The stub's decoder next to zlib's: the same bytes out of every stream zlib
// writes, whatever size the pieces of input come in, and the same verdict on
// streams damaged at random.

#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zip/inflate.h"
#include "zip/zip_reader.h"
#include "tests/zip/fixtures.h"

namespace orbx::zip {
namespace {

using test::Bytes;

// Hands the stream over in pieces of random sizes, down to single bytes.
class PiecedInput final : public InflateInput {
public:
    // The stream and the generator are held by reference, so both must outlive this object, and
    // largest must not be zero.
    PiecedInput(const Bytes& stream, std::mt19937& random, std::size_t largest)
        : stream_(stream), random_(random), largest_(largest) {}
    std::span<const std::byte> next() override {
        // Before the end a piece has at least one byte: with largest 7 it has 1 to 7. Once at_
        // reaches the stream's size, next() returns only empty spans.
        const std::size_t n = std::min<std::size_t>(stream_.size() - at_, 1 + random_() % largest_);
        const std::span<const std::byte> piece(stream_.data() + at_, n);
        at_ += n;
        return piece;
    }

private:
    const Bytes& stream_;
    std::mt19937& random_;
    std::size_t largest_;
    std::size_t at_ = 0;
};

class Collect final : public ByteSink {
public:
    bool write(std::span<const std::byte> chunk) override {
        largestPiece = std::max(largestPiece, chunk.size());
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        return true;
    }
    Bytes bytes;
    std::size_t largestPiece = 0;
};

Bytes Deflate(const Bytes& data, int level, int strategy) {
    return test::RawDeflate({reinterpret_cast<const char*>(data.data()), data.size()}, level, strategy);
}

// zlib's reading of a raw stream: its bytes when it ends properly.
std::optional<Bytes> ZlibInflate(const Bytes& stream) {
    z_stream z{};
    // Negative window bits make zlib read bare deflate data, with no header and no checksum after
    // it, so a changed literal still decodes and only a broken structure is refused.
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    Bytes out;
    int status = Z_OK;
    std::byte buffer[16384];
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        // A cut stream ends here with Z_BUF_ERROR. Output past 8 MiB, the limit the damage test
        // also gives Inflate, leaves with Z_OK if more was to come, and that counts as refused
        // below.
        if (status == Z_BUF_ERROR || out.size() > (8u << 20)) break;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

// Text with long and short repeats, runs and noise, so every kind of block
// and code length comes up.
Bytes Sample(std::mt19937& random, std::size_t size) {
    static const std::string words[] = {"textures/", "sky", "wall2", ".tga", "\r\n", "map ", "{\n", "}\n"};
    Bytes data;
    // A turn may add nothing (no noise bytes, or a copy while there are ten bytes or fewer) or go
    // past size, so the loop goes by length and the resize cuts the surplus.
    while (data.size() < size) {
        switch (random() % 4) {
            case 0:
                for (char c : words[random() % 8]) data.push_back(static_cast<std::byte>(c));
                break;
            case 1: data.insert(data.end(), 1 + random() % 300, static_cast<std::byte>(random())); break;
            case 2:
                for (unsigned i = random() % 200; i > 0; --i) data.push_back(static_cast<std::byte>(random()));
                break;
            default:
                if (data.size() > 10) {
                    const std::size_t from = random() % data.size();
                    // n is fixed before the copying starts, so the source lies in the old data:
                    // with 100 bytes and from 95, at most 5 are repeated. The 3 to 260 asked for
                    // span deflate's match lengths of 3 to 258.
                    const std::size_t n = std::min<std::size_t>(data.size() - from, 3 + random() % 258);
                    for (std::size_t i = 0; i < n; ++i) data.push_back(data[from + i]);
                }
        }
    }
    data.resize(size);
    return data;
}

TEST(Inflate, DecodesWhatZlibWritesAtEveryLevelAndStrategyInPiecesOfAnySize) {
    std::mt19937 random(11);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int round = 0; round < 60; ++round) {
        // The first five rounds take 0 to 4 bytes, so empty data is tried too. After that every
        // third round may reach 299999 bytes, far past deflate's 32 KiB window, and the rest stay
        // under 5000.
        const std::size_t size = round < 5 ? round : random() % (round % 3 == 0 ? 300000 : 5000);
        const Bytes data = Sample(random, size);
        // Ten rounds go once through the levels and twice through the strategies, so a level keeps
        // its strategy: level 6 goes with Z_FILTERED in each of its six rounds.
        const int level = round % 10;
        const int strategy = strategies[round % 5];
        const Bytes stream = Deflate(data, level, strategy);
        PiecedInput in(stream, random, round % 2 ? 7 : 70000);
        Collect out;
        // The limit is exactly the data's length, so output that just fills it must still be Done.
        ASSERT_EQ(Inflate(in, data.size(), out), InflateStatus::Done)
            << "round " << round << " level " << level << " strategy " << strategy;
        EXPECT_TRUE(out.bytes == data) << "round " << round;
        EXPECT_LE(out.largestPiece, 32768u);
    }
}

TEST(Inflate, AgreesWithZlibOnDamagedStreams) {
    std::mt19937 random(5);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes stream = Deflate(Sample(random, 200 + random() % 3000), 1 + round % 9, round % 7 ? Z_DEFAULT_STRATEGY : Z_FIXED);
        for (unsigned flips = 1 + random() % 3; flips > 0; --flips)
            stream[random() % stream.size()] ^= static_cast<std::byte>(1u << (random() % 8));
        if (round % 5 == 0) stream.resize(random() % stream.size());
        const std::optional<Bytes> theirs = ZlibInflate(stream);
        PiecedInput in(stream, random, 1 + round % 100);
        Collect out;
        const InflateStatus status = Inflate(in, 8u << 20, out);
        ASSERT_EQ(status == InflateStatus::Done, theirs.has_value()) << "round " << round;
        if (theirs) {
            EXPECT_TRUE(out.bytes == *theirs) << "round " << round;
        }
        refused += !theirs;
    }
    EXPECT_GT(refused, 1000);  // the damage did reach the decoders
}

TEST(Inflate, StopsAtTheLimitAndWhenTheSinkSaysSo) {
    std::mt19937 random(3);
    const Bytes data = Sample(random, 100000);
    // Level 0 stores the data and level 6 compresses it, so the limit and the refusal are tried on
    // both kinds of block.
    for (int level : {0, 6}) {
        const Bytes stream = Deflate(data, level, Z_DEFAULT_STRATEGY);
        PiecedInput in(stream, random, 5000);
        Collect out;
        EXPECT_EQ(Inflate(in, data.size() - 1, out), InflateStatus::TooLong) << level;
        EXPECT_LT(out.bytes.size(), data.size());

        class Refuse final : public ByteSink {
        public:
            bool write(std::span<const std::byte>) override { return false; }
        } refuse;
        // The first input has already moved on, so this run needs one from the start. The full
        // limit leaves the sink as the only reason to stop.
        PiecedInput again(stream, random, 5000);
        EXPECT_EQ(Inflate(again, data.size(), refuse), InflateStatus::Stopped) << level;
    }
}

TEST(Crc32, IsZlibsForEveryLengthAndAlignment) {
    std::mt19937 random(9);
    Bytes data(4096);
    for (auto& b : data) b = static_cast<std::byte>(random());
    // Offsets 0 to 8 cover each position within an 8-byte word; the furthest piece ends at 4008,
    // inside the 4096 bytes.
    for (std::size_t from = 0; from < 9; ++from)
        for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 63u, 1000u, 4000u}) {
            const std::span<const std::byte> piece(data.data() + from, n);
            const uLong theirs = crc32(0, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(n));
            EXPECT_EQ(Crc32(0, piece), theirs) << from << " " << n;
            // Feeding the first half's result into the second must give the same value as one
            // pass. For n 0 or 1 the first half is empty.
            EXPECT_EQ(Crc32(Crc32(0, piece.first(n / 2)), piece.subspan(n / 2)), theirs);
        }
}

}  // namespace
}  // namespace orbx::zip
