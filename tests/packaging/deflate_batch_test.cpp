// Small files' streams gathered into batch files: a batch serves its files
// only when it is the cache's own private file as the cache wrote it, a
// damaged entry costs that entry alone, and batches keep to the bound.

#include <gtest/gtest.h>

#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "common/file.h"
#include "packaging/deflate_batch.h"
#include "packaging/deflate_cache.h"
#include "tests/support/made_bytes.h"
#include "support.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;

using Stream = std::vector<std::vector<unsigned char>>;

Stream Deflated(const std::string& bytes) {
    libdeflate_compressor* engine = libdeflate_alloc_compressor(6);
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(engine, bytes.size()));
    out.resize(libdeflate_deflate_compress(engine, bytes.data(), bytes.size(), out.data(), out.size()));
    libdeflate_free_compressor(engine);
    return {out};
}

std::uint32_t Crc(const std::string& bytes) { return libdeflate_crc32(0, bytes.data(), bytes.size()); }

DeflateCacheKey KeyOf(const std::string& bytes) {
    return {HashText("a test's compressor"), HashText(bytes), bytes.size()};
}

std::vector<fs::path> Batches(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().extension() == ".batch") found.push_back(item.path());
    return found;
}

using test::OnDisk;

class DeflateBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            files.push_back(test::TextureLike(3000 + 1000 * static_cast<std::size_t>(i), 20 + i));
            test::WriteBytes(dir / ("file" + std::to_string(i)), files.back());
        }
    }
    // Lends every file's stream, as a pack does, and writes what it gathered.
    void Gather(const fs::path& into, std::uint64_t bound = kDefaultDeflateCacheLimit) {
        DeflateCache cache(into, bound, Recorded());
        std::vector<Stream> streams;
        for (const auto& bytes : files) streams.push_back(Deflated(bytes));
        for (std::size_t i = 0; i < files.size(); ++i)
            cache.lend(KeyOf(files[i]), Crc(files[i]), streams[i], [] {});
        cache.flush();
    }
    // Which of the files a fresh cache in folder serves.
    std::vector<bool> Served() {
        DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
        std::vector<bool> hits;
        for (std::size_t i = 0; i < files.size(); ++i)
            hits.push_back(cache.find(KeyOf(files[i]), Crc(files[i]), dir / ("file" + std::to_string(i))).has_value());
        return hits;
    }
    DeflateCache::Notice Recorded() {
        return [this](const std::string& text) { notices.push_back(text); };
    }
    test::TempDir dir;
    fs::path folder = dir / "cache";
    std::vector<std::string> files;
    std::vector<std::string> notices;
};

TEST_F(DeflateBatchTest, SmallFilesGoIntoOneBatchThatServesThemAll) {
    Gather(folder);
    ASSERT_EQ(Batches(folder).size(), 1u);
    for (const auto& item : fs::directory_iterator(folder)) EXPECT_NE(item.path().extension(), ".deflate");
    EXPECT_EQ(Served(), (std::vector<bool>{true, true, true}));
    // The bytes read now count, not the key: a file changed since is a miss.
    std::string changed = files[1];
    changed[100] ^= 1;
    test::WriteBytes(dir / "file1", changed);
    EXPECT_EQ(Served(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(notices.empty());
}

TEST_F(DeflateBatchTest, ABatchTheCacheDidNotWriteAsItIsIsAMiss) {
    Gather(folder);
    const fs::path batch = Batches(folder).at(0);
    const std::string written = test::ReadBytes(batch);
    const auto secret = ReadDeflateCacheSecret(folder);
    ASSERT_TRUE(secret);
    // The same streams, their entries and their index each tagged with this
    // cache's secret or another.
    DeflateCacheSecret theirs;
    theirs.bytes.fill(0x5A);
    auto batched = [&](const DeflateCacheSecret& entries, const DeflateCacheSecret& index) {
        DeflateBatchWriter writer;
        for (const auto& bytes : files)
            writer.add(KeyOf(bytes), Crc(bytes), EncodeDeflateCacheEntry(KeyOf(bytes), Crc(bytes), Deflated(bytes), entries));
        return writer.seal(index);
    };
    // Where in the batch the second file's stream lies.
    const std::size_t secondStream = written.find(reinterpret_cast<const char*>(Deflated(files[1])[0].data()), 0,
                                                  Deflated(files[1])[0].size());
    ASSERT_NE(secondStream, std::string::npos);
    auto flipped = [&](std::size_t at) {
        std::string bytes = written;
        bytes[at] ^= 0x04;
        return bytes;
    };
    const auto writeMode = [&](const std::string& bytes, fs::perms perms) {
        test::WriteBytes(batch, bytes);
        fs::permissions(batch, perms);
    };
    const auto owner = fs::perms::owner_read | fs::perms::owner_write;
    const std::vector<bool> none{false, false, false}, allButSecond{true, false, true};
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::vector<bool> served;
    };
    const std::vector<Case> cases = {
        {"tagged with another secret", [&] { writeMode(batched(theirs, theirs), owner); }, none},
        {"its index tagged with another secret", [&] { writeMode(batched(*secret, theirs), owner); }, none},
        {"its entries tagged with another secret", [&] { writeMode(batched(theirs, *secret), owner); }, none},
        {"a byte of one stream changed", [&] { writeMode(flipped(secondStream + 10), owner); }, allButSecond},
        {"a byte of the index changed",
         [&] { writeMode(flipped(written.size() - deflate_batch::kTrailerSize - 20), owner); }, none},
        {"a byte of the trailer changed", [&] { writeMode(flipped(written.size() - 30), owner); }, none},
        {"cut short", [&] { writeMode(written.substr(0, written.size() - 10), owner); }, none},
        {"empty", [&] { writeMode("", owner); }, none},
        {"readable by others", [&] { writeMode(written, owner | fs::perms::others_read); }, none},
        {"writable by the group", [&] { writeMode(written, owner | fs::perms::group_write); }, none},
        {"a link to a whole batch",
         [&] {
             writeMode(written, owner);
             fs::rename(batch, dir / "outside.batch");
             fs::create_symlink(dir / "outside.batch", batch);
         },
         none},
    };
    for (const auto& [what, plant, served] : cases) {
        SCOPED_TRACE(what);
        fs::remove(batch);
        fs::remove(dir / "outside.batch");
        plant();
        EXPECT_EQ(Served(), served);
    }
    // Another user's batch, however whole: only the superuser can hand one over.
    if (::geteuid() == 0) {
        fs::remove(batch);
        writeMode(written, owner);
        ASSERT_EQ(::chown(batch.c_str(), 65534, 65534), 0);
        EXPECT_EQ(Served(), none);
    }
    // The cache's own, as it wrote it, serves them all; and a batch that was
    // passed over has its streams gathered anew.
    fs::remove(batch);
    writeMode(flipped(written.size() - 30), owner);
    Gather(folder);
    EXPECT_EQ(Served(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(notices.empty());
}

TEST_F(DeflateBatchTest, BatchesKeepToTheBound) {
    // A bound of 64 KiB makes batches of 4 KiB: many of them, of which the
    // oldest go.
    files.clear();
    for (int i = 0; i < 60; ++i) {
        files.push_back(test::TextureLike(5000, 100 + i));
        test::WriteBytes(dir / ("file" + std::to_string(i)), files.back());
    }
    const std::uint64_t bound = 64 << 10;
    Gather(folder, bound);
    EXPECT_GT(Batches(folder).size(), 1u);
    EXPECT_LE(OnDisk(folder), bound);
    // The last ones gathered stay.
    DeflateCache cache(folder, bound, Recorded());
    EXPECT_TRUE(cache.find(KeyOf(files.back()), Crc(files.back()), dir / "file59"));
    EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace orbx
