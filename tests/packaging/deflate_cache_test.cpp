// The deflate cache on its own and under an add: a hit is the bytes read
// now, never only their hash; the key follows the engine that runs; the
// folder is the user's alone and keeps to its bound while it is written;
// temporary files outlive their writer only until the next look; and a
// folder where one entry would go costs that entry alone.

#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <random>
#include <thread>

#include "common/file.h"
#include "tests/support/made_bytes.h"
#include "packaging/compressor.h"
#include "packaging/deflate_cache.h"
#include "packaging/packing_cache.h"
#include "packaging/zip_component.h"
#include "packaging/zip_jobs.h"
#include "support.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;

// Random bytes hardly shrink, so an entry made from them takes about as much room as the input,
// and the size tests below count on that. The same seed gives the same bytes again.
std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
}

using test::TextureLike;

// Gives the raw deflate stream for the bytes. The buffer starts at the worst-case bound, which
// leaves the call enough room, and is then cut to the length actually written. The link test asks
// for another level to get a different stream for the same bytes.
std::vector<unsigned char> Deflated(const std::string& bytes, int level = 6) {
    libdeflate_compressor* engine = libdeflate_alloc_compressor(level);
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(engine, bytes.size()));
    out.resize(libdeflate_deflate_compress(engine, bytes.data(), bytes.size(), out.data(), out.size()));
    libdeflate_free_compressor(engine);
    return out;
}

std::uint32_t Crc(const std::string& bytes) { return libdeflate_crc32(0, bytes.data(), bytes.size()); }

// The key joins the compressor's identity, the hash of the content and its length. The first is a
// fixed text here, so keys in these tests do not depend on which engine is loaded.
DeflateCacheKey KeyOf(const std::string& bytes) {
    return {HashText("a test's compressor"), HashText(bytes), bytes.size()};
}

// An entry as someone other than the cache would make it: the format is
// public, the cache's own secret is not.
std::string Planted(const DeflateCacheKey& key, std::uint32_t crc, const std::vector<unsigned char>& stream) {
    DeflateCacheSecret theirs;
    theirs.bytes.fill(0x5A);
    return EncodeDeflateCacheEntry(key, crc, {stream}, theirs);
}

using test::OnDisk;

// Members are built in order, so folder can be derived from dir. It is only named, not created:
// some tests leave that to the cache, others make it first with the mode they need. The callback
// from Recorded() points at the fixture, which outlives the caches made in a test body. An empty
// notices list means that the cache reported nothing.
class DeflateCacheTest : public ::testing::Test {
protected:
    DeflateCache::Notice Recorded() {
        return [this](const std::string& text) { notices.push_back(text); };
    }
    test::TempDir dir;
    fs::path folder = dir / "cache";
    std::vector<std::string> notices;
};

TEST_F(DeflateCacheTest, AHitIsTheBytesReadNowNotOnlyTheirHash) {
    // Files up to 8 MiB are checked in one inflation, larger ones in pieces;
    // the file's bytes come from memory or are read again.
    for (const std::size_t size : {std::size_t{5000}, (std::size_t{3} << 20) + 17, (std::size_t{9} << 20) + 17}) {
        SCOPED_TRACE(size);
        const std::string bytes = TextureLike(size, 1);
        const fs::path file = dir / "file";
        {
            DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
            cache.store(KeyOf(bytes), Crc(bytes), {Deflated(bytes)});
        }
        DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
        // What another file might hold under the same key: its bytes are
        // what counts, however the key came about.
        std::string oneByte = bytes;
        oneByte[size / 2] ^= 0x01;
        const std::vector<std::pair<const char*, std::string>> cases = {
            {"the same bytes", bytes},
            {"one byte changed", oneByte},
            {"one byte more", bytes + "x"},
            {"one byte less", bytes.substr(0, size - 1)},
        };
        for (const auto& [what, onDisk] : cases) {
            SCOPED_TRACE(what);
            const bool same = onDisk == bytes;
            test::WriteBytes(file, onDisk);
            const auto read = cache.find(KeyOf(bytes), Crc(bytes), file);
            EXPECT_EQ(read.has_value(), same);
            const std::span<const unsigned char> held(reinterpret_cast<const unsigned char*>(onDisk.data()),
                                                      onDisk.size());
            const auto fromMemory = cache.find(KeyOf(bytes), Crc(bytes), dir / "none", held);
            EXPECT_EQ(fromMemory.has_value(), same);
            if (!read) continue;
            std::vector<unsigned char> joined;
            for (const auto& piece : read->pieces) joined.insert(joined.end(), piece.begin(), piece.end());
            EXPECT_EQ(joined, Deflated(bytes));
            EXPECT_EQ(read->crc, Crc(bytes));
            EXPECT_EQ(read->size, size);
            // A large file's stream is never held whole in one buffer beside it.
            if (size <= (std::size_t{8} << 20)) continue;
            for (const auto& piece : read->pieces) EXPECT_LE(piece.size(), std::size_t{1} << 20);
        }
        fs::remove_all(folder);
    }
    EXPECT_TRUE(notices.empty());
}

// A stream of another deflater that inflates to the right bytes would give
// an archive other than a pack without the cache: only a stream the cache
// wrote itself, in an entry that is the user's own and private, is a hit.
TEST_F(DeflateCacheTest, AnEntryTheCacheDidNotWriteIsAMiss) {
    const std::string bytes = TextureLike(70000, 9);
    const fs::path file = dir / "file";
    test::WriteBytes(file, bytes);
    const fs::path entry = folder / DeflateCacheEntryName(KeyOf(bytes));
    {
        DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
        cache.store(KeyOf(bytes), Crc(bytes), {Deflated(bytes, 12)});
    }
    const std::string written = test::ReadBytes(entry);
    // zlib at level 1 and stored blocks: other streams of the same bytes.
    std::vector<unsigned char> zlibStream(compressBound(static_cast<uLong>(bytes.size())) + 64);
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = zlibStream.data();
    z.avail_out = static_cast<uInt>(zlibStream.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    zlibStream.resize(z.total_out);
    deflateEnd(&z);
    std::vector<unsigned char> stored;
    for (std::size_t at = 0; at < bytes.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, bytes.size() - at);
        stored.push_back(at + n == bytes.size() ? 1 : 0);
        for (const unsigned v : {n & 0xFF, n >> 8, ~n & 0xFF, (~n >> 8) & 0xFF}) stored.push_back(static_cast<unsigned char>(v));
        stored.insert(stored.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"zlib at level 1", [&] { test::WriteBytes(entry, Planted(KeyOf(bytes), Crc(bytes), zlibStream)); }},
        {"stored blocks", [&] { test::WriteBytes(entry, Planted(KeyOf(bytes), Crc(bytes), stored)); }},
        {"the cache's own, readable by others",
         [&] {
             test::WriteBytes(entry, written);
             fs::permissions(entry, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
         }},
        {"the cache's own, writable by the group",
         [&] {
             test::WriteBytes(entry, written);
             fs::permissions(entry, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
         }},
    };
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        fs::remove(entry);
        plant();
        DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
        EXPECT_FALSE(cache.find(KeyOf(bytes), Crc(bytes), file));
    }
    // Another user's entry, however whole: only the superuser can hand one over.
    if (::geteuid() == 0) {
        fs::remove(entry);
        test::WriteBytes(entry, written);
        fs::permissions(entry, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(::chown(entry.c_str(), 65534, 65534), 0);
        DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
        EXPECT_FALSE(cache.find(KeyOf(bytes), Crc(bytes), file));
    }
    // The cache's own entry, as it wrote it, is a hit.
    fs::remove(entry);
    test::WriteBytes(entry, written);
    fs::permissions(entry, fs::perms::owner_read | fs::perms::owner_write);
    DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
    EXPECT_TRUE(cache.find(KeyOf(bytes), Crc(bytes), file));
    EXPECT_TRUE(notices.empty());
}

TEST_F(DeflateCacheTest, ALinkAtAnEntrysNameIsReplacedNeverFollowedOrRead) {
    const std::string bytes = TextureLike(20000, 2);
    const std::string name = DeflateCacheEntryName(KeyOf(bytes));
    { DeflateCache made(folder, kDefaultDeflateCacheLimit, Recorded()); }
    const auto secret = ReadDeflateCacheSecret(folder);
    ASSERT_TRUE(secret);
    // A whole entry as the cache writes it, outside, and a link to it where
    // the entry goes.
    test::WriteBytes(dir / "outside", EncodeDeflateCacheEntry(KeyOf(bytes), Crc(bytes), {Deflated(bytes)}, *secret));
    fs::permissions(dir / "outside", fs::perms::owner_read | fs::perms::owner_write);
    const std::string before = test::ReadBytes(dir / "outside");
    fs::create_symlink(dir / "outside", folder / name);
    test::WriteBytes(dir / "file", bytes);
    {
        DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
        EXPECT_FALSE(cache.find(KeyOf(bytes), Crc(bytes), dir / "file"));
        cache.store(KeyOf(bytes), Crc(bytes), {Deflated(bytes, 1)});
    }
    EXPECT_EQ(test::ReadBytes(dir / "outside"), before);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / name)));
    DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
    EXPECT_TRUE(cache.find(KeyOf(bytes), Crc(bytes), dir / "file"));
    EXPECT_TRUE(notices.empty());
}

TEST_F(DeflateCacheTest, TheFolderIsTheUsersAloneOrNotUsed) {
    const mode_t mask = ::umask(0);
    { DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded()); }
    ::umask(mask);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(notices.empty());

    // One that others may write to is neither read nor written, and said once.
    const std::string bytes = TextureLike(20000, 3);
    test::WriteBytes(dir / "file", bytes);
    const fs::path shared = dir / "shared";
    {
        DeflateCache cache(shared, kDefaultDeflateCacheLimit, Recorded());
        cache.store(KeyOf(bytes), Crc(bytes), {Deflated(bytes)});
    }
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                fs::perms::others_exec);
    {
        DeflateCache cache(shared, kDefaultDeflateCacheLimit, Recorded());
        EXPECT_FALSE(cache.find(KeyOf(bytes), Crc(bytes), dir / "file"));
        cache.store(KeyOf(TextureLike(5000, 4)), 0, {Deflated(TextureLike(5000, 4))});
        cache.store(KeyOf(TextureLike(5000, 5)), 0, {Deflated(TextureLike(5000, 5))});
        EXPECT_TRUE(cache.unwritable());
    }
    // The entry and the secret it was written with.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), {}), 2);
    EXPECT_EQ(notices, std::vector<std::string>{"the deflate cache in " + shared.string() +
                                                " is not used: others than its owner may write to it (mode 775); "
                                                "files are deflated as usual"});
}

TEST_F(DeflateCacheTest, ItNeverOutgrowsItsBoundWhileWritten) {
    // Entries of about 40 KiB on disk, a bound of 200 KiB: room for five.
    const std::uint64_t bound = 200 << 10;
    std::atomic<bool> writing{true};
    // Written by the sampler alone and read here only after join(), so it needs no atomic; the
    // writing flag is what changes while both threads run.
    std::uint64_t largestSeen = 0;
    std::thread sampler([&] {
        while (writing) {
            if (fs::exists(folder)) largestSeen = std::max(largestSeen, OnDisk(folder));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<std::string> files;
    {
        DeflateCache cache(folder, bound, Recorded());
        // With 4 KiB disk blocks, 40000 bytes and a little overhead take ten blocks, or 40960
        // bytes, and five such entries make exactly the 204800 of the bound. Forty stores
        // therefore force older entries out again and again.
        for (int i = 0; i < 40; ++i) {
            files.push_back(Noise(40000, 10 + i));
            // Stored raw: as large on disk as the file.
            std::vector<unsigned char> stream = {0x01, 0x40, 0x9C, 0xBF, 0x63};
            stream.insert(stream.end(), files.back().begin(), files.back().end());
            cache.store(KeyOf(files.back()), Crc(files.back()), {stream});
            if (i % 5 == 0) cache.flush();
        }
    }
    // Cleared only after the cache has ended, so that what it does while closing is sampled too.
    writing = false;
    sampler.join();
    EXPECT_LE(largestSeen, bound) << "seen on disk while written";
    EXPECT_LE(OnDisk(folder), bound);
    // The last ones written stay.
    DeflateCache cache(folder, bound, Recorded());
    test::WriteBytes(dir / "last", files.back());
    EXPECT_TRUE(cache.find(KeyOf(files.back()), Crc(files.back()), dir / "last"));
    EXPECT_TRUE(notices.empty());
}

TEST_F(DeflateCacheTest, ALowerBoundTakesEffectWithNothingStored) {
    {
        DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
        // With 4 KiB blocks each entry takes about 32 KiB, so twenty come to some 640 KiB, well
        // past the 500 checked below.
        for (int i = 0; i < 20; ++i) {
            const std::string bytes = Noise(30000, 100 + i);
            cache.store(KeyOf(bytes), Crc(bytes), {Deflated(bytes)});
        }
    }
    ASSERT_GT(OnDisk(folder), std::uint64_t{500} << 10);
    { DeflateCache cache(folder, 100 << 10, Recorded()); }
    // Opening and closing the cache is enough to trim it. About three entries fit in 100 KiB, and
    // the second check makes sure that trimming did not empty the folder.
    EXPECT_LE(OnDisk(folder), std::uint64_t{100} << 10);
    EXPECT_GT(OnDisk(folder), 0u);
}

// An entry that alone is larger than the bound goes even when it was used
// last, and takes none of the older ones that fit with it.
TEST_F(DeflateCacheTest, AnEntryLargerThanTheBoundGoesAloneWhenUsedLast) {
    const std::string small = Noise(30000, 200);
    const std::string large = Noise(300000, 201);
    {
        DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
        cache.store(KeyOf(small), Crc(small), {Deflated(small)});
        cache.store(KeyOf(large), Crc(large), {Deflated(large)});
    }
    // Last use is taken from the modification time, so it is set by hand: the large entry is the
    // newest, the small one an hour older. Going from the newest and charging the large one's
    // 300000 bytes against a bound of 102400 would leave no room for the small one.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(folder / DeflateCacheEntryName(KeyOf(small)), now - std::chrono::hours(1));
    fs::last_write_time(folder / DeflateCacheEntryName(KeyOf(large)), now);
    { DeflateCache cache(folder, 100 << 10, Recorded()); }

    EXPECT_LE(OnDisk(folder), std::uint64_t{100} << 10);
    test::WriteBytes(dir / "small", small);
    test::WriteBytes(dir / "large", large);
    DeflateCache cache(folder, 100 << 10, Recorded());
    EXPECT_TRUE(cache.find(KeyOf(small), Crc(small), dir / "small"));
    EXPECT_FALSE(cache.find(KeyOf(large), Crc(large), dir / "large"));
    EXPECT_TRUE(notices.empty());
}

TEST_F(DeflateCacheTest, TemporaryFilesGoOnceTheirWriterIsGone) {
    fs::create_directories(folder);
    const std::string entry = std::string(32, 'a') + ".deflate";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // A killed pack's file, a minute old; one whose writer still holds it,
    // however old; and one made a moment ago, which its writer may not have
    // locked yet.
    const fs::path killed = folder / (entry + ".orbx-tmp-Killed");
    const fs::path held = folder / (entry + ".orbx-tmp-HeldIt");
    const fs::path fresh = folder / (entry + ".orbx-tmp-JustMd");
    test::WriteBytes(killed, Noise(50000, 1));
    test::WriteBytes(held, Noise(50000, 2));
    test::WriteBytes(fresh, "x");
    fs::last_write_time(killed, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    fs::last_write_time(held, old);
    // The lock taken through this handle stands for a living writer. The cache runs in the same
    // process and must still find it taken, so the lock has to belong to the open file and not to
    // the process.
    File holder = File::OpenForReading(held);
    ASSERT_TRUE(holder.tryLock());

    // Counted while they are there: with the held one, the entry would not
    // fit the bound, and nothing that could go makes room for it.
    const std::string bytes = Noise(30000, 3);
    {
        // The bound is 61440 bytes. The held file has 50000 and the entry about 30000 more, so the
        // two cannot both stay, and the locked one may not be removed.
        DeflateCache cache(folder, 60 << 10, Recorded());
        cache.store(KeyOf(bytes), Crc(bytes), {Deflated(bytes)});
    }
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_FALSE(fs::exists(folder / DeflateCacheEntryName(KeyOf(bytes))));
    EXPECT_LE(OnDisk(folder), std::uint64_t{60} << 10);

    // Closing gives up the lock. Nothing else about the file changes, so its removal by the next
    // cache depends on the lock alone.
    holder.close();
    { DeflateCache cache(folder, 60 << 10, Recorded()); }
    EXPECT_FALSE(fs::exists(held));
    EXPECT_TRUE(notices.empty());
}

TEST_F(DeflateCacheTest, AFolderAtOneEntrysNameSkipsThatEntryAlone) {
    const std::string blocked = TextureLike(9000, 5), other = TextureLike(9000, 6);
    // A folder with something in it can neither be replaced by a rename nor deleted by a plain
    // remove, so this entry has no way to its place.
    fs::create_directories(folder / DeflateCacheEntryName(KeyOf(blocked)) / "in-the-way");
    fs::permissions(folder, fs::perms::owner_all);
    test::WriteBytes(dir / "blocked", blocked);
    test::WriteBytes(dir / "other", other);
    {
        DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
        EXPECT_FALSE(cache.find(KeyOf(blocked), Crc(blocked), dir / "blocked"));
        cache.store(KeyOf(blocked), Crc(blocked), {Deflated(blocked)});
        cache.store(KeyOf(other), Crc(other), {Deflated(other)});
        // Both stores are settled before the counters are read. The one file counted is the
        // unblocked one, and a single blocked name does not make the whole cache unwritable.
        cache.flush();
        EXPECT_FALSE(cache.unwritable());
        EXPECT_EQ(cache.stats().filesStored, 1u);
    }
    DeflateCache cache(folder, kDefaultDeflateCacheLimit, Recorded());
    EXPECT_TRUE(cache.find(KeyOf(other), Crc(other), dir / "other"));
    EXPECT_TRUE(fs::is_directory(folder / DeflateCacheEntryName(KeyOf(blocked)) / "in-the-way"));
    EXPECT_TRUE(notices.empty());
}

TEST(DeflateCacheFolder, SaysWhichVariableIsMissing) {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // Copied, because changing the environment may invalidate what getenv returned. The two
    // pointers are used later only to tell an unset variable from an empty one.
    const std::string savedCache = cacheHome ? cacheHome : "", savedHome = home ? home : "";
    auto set = [](const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    };
    struct Case {
        const char* cacheHome;
        const char* home;
        std::string folder;
        std::string why;
    };
    // An empty or relative XDG_CACHE_HOME is passed over in favour of HOME with .cache added. Only
    // when HOME is unusable too is there no folder, and then the text gives the reason for both.
    const std::vector<Case> cases = {
        {"/c", "/h", "/c/orbanex", ""},
        {"relative", "/h", "/h/.cache/orbanex", ""},
        {"", "/h", "/h/.cache/orbanex", ""},
        {nullptr, nullptr, "", "XDG_CACHE_HOME is not set and HOME is not set"},
        {"", "", "", "XDG_CACHE_HOME is empty and HOME is empty"},
        {"relative", "also-relative", "", "XDG_CACHE_HOME is not an absolute path and HOME is not an absolute path"},
    };
    for (const auto& c : cases) {
        set("XDG_CACHE_HOME", c.cacheHome);
        set("HOME", c.home);
        std::string why;
        const auto folder = DefaultDeflateCacheFolder(&why);
        EXPECT_EQ(folder.value_or(fs::path()).string(), c.folder);
        EXPECT_EQ(why, c.why);
    }
    set("XDG_CACHE_HOME", cacheHome ? savedCache.c_str() : nullptr);
    set("HOME", home ? savedHome.c_str() : nullptr);
}

TEST(DeflateCacheSettingTest, ASizeThatIsNotAPositiveWholeNumberIsToldAndTheDefaultUsed) {
    const std::string tail = " in the [Cache] section of orbx.ini is not a positive whole number of MiB; "
                             "the deflate cache holds at most 1024 MiB";
    struct Case {
        const char* line;
        std::uint64_t limit;
        std::string notice;
    };
    // No line at all gives the default in silence, while a line with nothing after the sign is
    // reported. Blanks around a number do not count. In the notice, the bytes 0x01 and 0xFF appear
    // as hex escapes. A number can also be too large: the top is 1048576 MiB, which is one TiB.
    const std::vector<Case> cases = {
        {"", kDefaultDeflateCacheLimit, ""},
        {"CacheSizeMB=1\n", std::uint64_t{1} << 20, ""},
        {"CacheSizeMB= 512 \n", std::uint64_t{512} << 20, ""},
        {"CacheSizeMB=0\n", kDefaultDeflateCacheLimit, "CacheSizeMB=0" + tail},
        {"CacheSizeMB=-5\n", kDefaultDeflateCacheLimit, "CacheSizeMB=-5" + tail},
        {"CacheSizeMB=1.5\n", kDefaultDeflateCacheLimit, "CacheSizeMB=1.5" + tail},
        {"CacheSizeMB=lots\n", kDefaultDeflateCacheLimit, "CacheSizeMB=lots" + tail},
        {"CacheSizeMB=\n", kDefaultDeflateCacheLimit, "CacheSizeMB=" + tail},
        {"CacheSizeMB=1\x01\xff\n", kDefaultDeflateCacheLimit, "CacheSizeMB=1\\x01\\xFF" + tail},
        {"CacheSizeMB=99999999999\n", kDefaultDeflateCacheLimit,
         "CacheSizeMB=99999999999 in the [Cache] section of orbx.ini is more than 1048576 MiB; "
         "the deflate cache holds at most 1024 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        test::TempDir work;
        test::WriteBytes(work / "orbx.ini", std::string("[Cache]\n") + c.line);
        const DeflateCacheSetting setting = ReadDeflateCacheSetting(work.path());
        EXPECT_EQ(setting.sizeLimit, c.limit);
        EXPECT_EQ(setting.sizeNotice, c.notice);
    }
}

// libdeflate, except that inputs past a mebibyte are deflated at another
// level: what a library that changed only there would do. It names itself
// as libdeflate does, so only the probe can tell them apart.
class DiffersPastAMebibyte final : public DeflateEngine {
public:
    std::unique_ptr<PieceDeflater> make(int level) const override {
        class Deflater final : public PieceDeflater {
        public:
            Deflater(std::unique_ptr<PieceDeflater> same, std::unique_ptr<PieceDeflater> other)
                : same_(std::move(same)), other_(std::move(other)) {}
            // The larger of the two, since the caller passes only a size and either deflater may
            // do the work; the buffer must be enough for both.
            std::size_t bound(std::size_t size) override { return std::max(same_->bound(size), other_->bound(size)); }
            std::size_t deflate(std::span<const unsigned char> in, std::span<unsigned char> out) override {
                return (in.size() > (std::size_t{1} << 20) ? other_ : same_)->deflate(in, out);
            }

        private:
            std::unique_ptr<PieceDeflater> same_, other_;
        };
        // The second deflater uses level 1, or 2 when level 1 was asked for, so the two levels
        // always differ.
        return std::make_unique<Deflater>(LoadedLibdeflate().make(level), LoadedLibdeflate().make(level == 1 ? 2 : 1));
    }
    std::string identity() const override { return LoadedLibdeflate().identity(); }
};

TEST(DeflateEngineTest, AnEngineThatDiffersOnlyPastAMebibyteNeverMeetsTheOthersEntries) {
    test::TempDir dir;
    const fs::path install = dir / "install";
    // One piece of a mebibyte and a half, and a small file both engines
    // deflate alike.
    test::WriteBytes(install / "main/textures/large.tga", TextureLike((std::size_t{3} << 19) + 5, 7));
    test::WriteBytes(install / "main/textures/small.tga", TextureLike(30000, 8));
    const DiffersPastAMebibyte standIn;

    auto pack = [&](const fs::path& archive, DeflateCache* cache, const DeflateEngine* engine) {
        AddJob job;
        job.archive = archive;
        job.rootDir = install.string();
        job.names = {"/main/textures/large.tga", "/main/textures/small.tga"};
        job.settings.dirNames = true;
        job.settings.storeSuffixes = DefaultStoreSuffixes();
        job.settings.inMemoryLimit = std::uint64_t{128} << 20;
        job.settings.pieceSize = std::uint64_t{2} << 20;
        job.engine = engine;
        ZipRun run;
        run.cache = cache;
        const AddReport report = AddFiles(job, run);
        EXPECT_EQ(report.packed.size(), 2u);
        return test::ReadBytes(archive);
    };
    const std::string plain = pack(dir / "plain.zip", nullptr, nullptr);
    const std::string standInPlain = pack(dir / "stand-in-plain.zip", nullptr, &standIn);
    ASSERT_TRUE(plain != standInPlain) << "the stand-in must deflate the large file differently";

    const fs::path folder = dir / "cache";
    {
        DeflateCache cache(folder);
        EXPECT_TRUE(pack(dir / "cold.zip", &cache, nullptr) == plain);
    }
    DeflateCache cache(folder);
    EXPECT_TRUE(pack(dir / "stand-in.zip", &cache, &standIn) == standInPlain);
    // The small file's key is the same for both: it is found; the large
    // one's is not.
    EXPECT_EQ(cache.stats().filesFound, 1u);
    EXPECT_EQ(cache.stats().bytesFound, 30000u);
    EXPECT_TRUE(test::UnzipTestPasses(dir / "stand-in.zip"));
}

TEST(DeflateEngineTest, ProbesReachPastTheLargestPieceOfTheFile) {
    const std::uint64_t piece = std::uint64_t{4} << 20;
    // The probe is the shortest of three lengths, 64 KiB, 1 MiB or the piece size, each plus one
    // byte, that is longer than the file's largest piece. A file of 65537 bytes therefore moves on
    // to 1048577, and one of 100 MiB is cut into 4 MiB pieces and gets 4194305. With 64 KiB pieces
    // the first length is already enough for the same 100 MiB.
    EXPECT_EQ(IdentityProbeLength(piece, 1), (std::uint64_t{64} << 10) + 1);
    EXPECT_EQ(IdentityProbeLength(piece, std::uint64_t{64} << 10), (std::uint64_t{64} << 10) + 1);
    EXPECT_EQ(IdentityProbeLength(piece, (std::uint64_t{64} << 10) + 1), (std::uint64_t{1} << 20) + 1);
    EXPECT_EQ(IdentityProbeLength(piece, (std::uint64_t{1} << 20) + 1), piece + 1);
    EXPECT_EQ(IdentityProbeLength(piece, std::uint64_t{100} << 20), piece + 1);
    EXPECT_EQ(IdentityProbeLength(64 << 10, std::uint64_t{100} << 20), (std::uint64_t{64} << 10) + 1);
    // Files that share a probe share a key; others do not.
    const DeflateEngine& engine = LoadedLibdeflate();
    // Files of 10 and 60000 bytes both use the 64 KiB probe, while 70000 needs the next one. The
    // level is part of the identity as well.
    EXPECT_EQ(CompressorIdentity(engine, 6, piece, 10), CompressorIdentity(engine, 6, piece, 60000));
    EXPECT_NE(CompressorIdentity(engine, 6, piece, 10), CompressorIdentity(engine, 6, piece, 70000));
    EXPECT_NE(CompressorIdentity(engine, 6, piece, 10), CompressorIdentity(engine, 7, piece, 10));
}

}  // namespace
}  // namespace orbx
