#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "packaging/deflate_pieces.h"
#include "packaging/zip_component.h"
#include "packaging/zip_jobs.h"
#include "support.h"
#include "tests/support/made_bytes.h"

namespace orbx {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes Deflate(const std::string& data, int level) {
    libdeflate_compressor* engine = libdeflate_alloc_compressor(level);
    // The bound is the worst case for this size, so compression cannot run out of room; the resize
    // after it cuts the buffer to the bytes really written.
    Bytes out(libdeflate_deflate_compress_bound(engine, data.size()));
    out.resize(libdeflate_deflate_compress(engine, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(engine);
    return out;
}

// zlib's raw inflate, independent of the code under test; "<damaged>" when
// the stream does not end properly.
std::string Inflate(const Bytes& stream) {
    z_stream z{};
    // Negative window bits mean raw deflate with no header or checksum, here with a 32 KB window.
    inflateInit2(&z, -15);
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    int status = Z_OK;
    // Input that is cut short or empty ends the loop too: with nothing left to read, zlib answers
    // Z_BUF_ERROR instead of Z_OK.
    while (status == Z_OK) {
        char buffer[4096];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    // Unread input counts as damage: a first piece still marked as the end would stop zlib there,
    // with the second piece left over.
    const bool ended = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return ended ? out : "<damaged>";
}

std::string Random(std::size_t size, unsigned seed, bool text) {
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = text ? static_cast<char>("the quick brown fox "[random() % 20]) : static_cast<char>(random());
    return s;
}

// Pieces of every small length end their streams at every bit position of
// the last byte; each must join the next piece cleanly, whatever the
// block types (stored, fixed, dynamic) and levels.
TEST(DeflatePieces, JoinedPiecesInflateToTheWholeAtEveryEndingBit) {
    for (int level : {0, 1, 6, 12}) {
        for (std::size_t size = 0; size < 80; ++size) {
            for (bool text : {false, true}) {
                const std::string first = Random(size, static_cast<unsigned>(size), text);
                // Three times the size plus one is never empty, so even size 0 has a byte
                // following the join.
                const std::string second = Random(size * 3 + 1, static_cast<unsigned>(size + 1000), !text);
                Bytes stream = Deflate(first, level);
                ASSERT_TRUE(MakeContinuable(stream)) << "level " << level << " size " << size;
                const Bytes tail = Deflate(second, level);
                stream.insert(stream.end(), tail.begin(), tail.end());
                // Compared whole: a mismatch would print megabytes.
                ASSERT_TRUE(Inflate(stream) == first + second) << "level " << level << " size " << size;
            }
        }
    }
}

TEST(DeflatePieces, ManyLargePiecesOfMixedContentJoinInOrder) {
    std::string whole;
    Bytes stream;
    for (unsigned k = 0; k < 6; ++k) {
        const std::string piece = Random(150000 + 977 * k, k, k % 2 == 0) + std::string(k * 5000, 'x');
        Bytes deflated = Deflate(piece, 12);
        // Pieces 0 to 4 are opened for a successor; piece 5 ends the stream.
        if (k < 5) {
            ASSERT_TRUE(MakeContinuable(deflated));
        }
        stream.insert(stream.end(), deflated.begin(), deflated.end());
        whole += piece;
    }
    EXPECT_TRUE(Inflate(stream) == whole);
}

TEST(DeflatePieces, RefusesWhatIsNotACompleteStream) {
    const Bytes complete = Deflate(Random(5000, 3, true), 6);
    const Bytes cut(complete.begin(), complete.begin() + static_cast<long>(complete.size() / 2));
    const Bytes reservedType = {0x07, 0x00};  // last block, block type 3
    for (const Bytes& bad : {Bytes{}, cut, reservedType}) {
        Bytes stream = bad;
        EXPECT_FALSE(MakeContinuable(stream));
        // A refusal must leave the bytes as they were.
        EXPECT_EQ(stream, bad);
    }
}

TEST(DeflatePieces, TheJoinedCrcIsTheCrcOfTheWhole) {
    const std::string a = Random(70001, 1, false), b = Random(12345, 2, true);
    const auto crc = [](const std::string& s) {
        return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
    };
    EXPECT_EQ(JoinedCrc32(crc(a), crc(b), b.size()), crc(a + b));
    // An empty second part has CRC 0 and length 0, and must not change the first.
    EXPECT_EQ(JoinedCrc32(crc(a), crc(""), 0), crc(a));
}

// A file too large to hold is deflated in pieces by every thread and reaches
// the archive a piece at a time: the archive is the one a pack holding the
// whole stream gives, whatever the number of threads, and its progress
// counts every byte once.
TEST(DeflatePieces, AFileTooLargeToHoldIsDeflatedInPiecesByEveryThreadToTheSameBytes) {
    test::TempDir dir;
    const std::string bytes = test::TextureLike((std::size_t{5} << 20) + 12345, 4);
    test::WriteBytes(dir / "install/main/maps/huge.bsp", bytes);
    test::WriteBytes(dir / "install/main/maps/small.bsp", test::TextureLike(70000, 5));
    auto pack = [&](const std::string& name, std::uint64_t inMemoryLimit, unsigned threads) {
        AddJob job;
        job.archive = dir / name;
        job.rootDir = (dir / "install").string();
        job.names = {"/main/maps/huge.bsp", "/main/maps/small.bsp"};
        job.settings.dirNames = true;
        job.settings.inMemoryLimit = inMemoryLimit;
        job.settings.pieceSize = std::uint64_t{512} << 10;
        job.settings.threads = threads;
        std::int64_t done = 0;
        ZipRun run;
        run.progress = [&](ProgressKind kind, const std::string&, std::int64_t value) {
            if (kind == ProgressKind::BytesDone) done += value;
        };
        const AddReport report = AddFiles(job, run);
        EXPECT_FALSE(report.failed) << report.failure;
        EXPECT_EQ(done, static_cast<std::int64_t>(bytes.size() + 70000)) << name;
        return test::ReadBytes(job.archive);
    };
    const std::string held = pack("held.zip", std::uint64_t{128} << 20, 4);
    for (const unsigned threads : {1u, 2u, 7u}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(pack("streamed.zip", std::uint64_t{1} << 20, threads) == held);
    }
    const auto listing = test::ReadWithPython(dir / "streamed.zip");
    ASSERT_TRUE(listing.readable);
    EXPECT_EQ(listing.entries.at("main/maps/huge.bsp").method, "deflated");
    EXPECT_EQ(listing.entries.at("main/maps/huge.bsp").size, bytes.size());
    EXPECT_EQ(listing.entries.at("main/maps/huge.bsp").crc, test::Crc(bytes));
    EXPECT_TRUE(test::UnzipTestPasses(dir / "streamed.zip"));
}

// A file that cannot be read to its end fails the add, and no archive is
// left: a stream is never cut short in the archive.
TEST(DeflatePieces, AStreamedFileThatCannotBeReadFailsTheAdd) {
    test::TempDir dir;
    test::WriteBytes(dir / "install/main/maps/huge.bsp", test::TextureLike(std::size_t{3} << 20, 6));
    AddJob job;
    job.archive = dir / "out.zip";
    job.rootDir = (dir / "install").string();
    job.names = {"/main/maps/huge.bsp"};
    job.settings.dirNames = true;
    job.settings.inMemoryLimit = std::uint64_t{1} << 20;
    job.settings.pieceSize = std::uint64_t{256} << 10;
    // One thread: no more than three of its twelve pieces are read before
    // the writer takes the first.
    job.settings.threads = 1;
    ZipRun run;
    // A folder in its place once the writer begins it: the pieces read from
    // then on fail.
    bool cut = false;
    run.progress = [&](ProgressKind kind, const std::string&, std::int64_t) {
        if (kind != ProgressKind::FileBegins || cut) return;
        cut = true;
        std::filesystem::remove(dir / "install/main/maps/huge.bsp");
        std::filesystem::create_directory(dir / "install/main/maps/huge.bsp");
    };
    const AddReport report = AddFiles(job, run);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(report.failed);
    EXPECT_FALSE(std::filesystem::exists(job.archive));
}

}  // namespace
}  // namespace orbx
