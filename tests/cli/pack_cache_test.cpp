// `orbx pack` with the deflate cache, run as the program itself on a demo
// workspace with a file deflated in pieces, a stored file and File_Id.diz:
// the archive is the same bytes with the cache warm, cold or off; damaged
// entries are never packed and get replaced; the cache keeps to its limit;
// a cache that cannot be written changes nothing but one notice; and two
// processes packing at once share it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <random>
#include <sstream>

#include "common/file.h"
#include "demo/mapgen.h"
#include "packaging/deflate_batch.h"
#include "packaging/deflate_cache.h"
#include "tests/packaging/support.h"
#include "tests/support/file_text.h"
#include "tests/support/made_bytes.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;

using test::TextureLike;

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
}

struct Entry {
    fs::path path;
    DeflateCacheEntry decoded;
    std::string bytes;
};

class PackCache : public ::testing::Test {
protected:
    void SetUp() override {
        // Over the 4 MiB piece size: deflated in two pieces.
        test::WriteBytes(install / "main/textures/big.tga", TextureLike((std::size_t{9} << 19) + 1234, 1));
        // Stored for its suffix.
        test::WriteBytes(install / "main/pics/shot.png", Noise(20000, 2));
        // Too large to be gathered into a batch with the small files: each
        // has an entry of its own.
        for (int i = 0; i < 3; ++i)
            test::WriteBytes(install / ("main/textures/mid" + std::to_string(i) + ".tga"),
                             TextureLike(std::size_t{200} << 10, 3 + i));
        test::WriteBytes(work / "desc.txt", "Canyon\nby the demo\n");
    }

    struct Run {
        int exit = -1;
        std::string out;
        std::string err;
    };
    // Runs a shell command, its standard output and error kept apart.
    Run Shell(const std::string& command) {
        const fs::path err = root / "stderr.txt";
        Run run;
        std::FILE* pipe = ::popen(("( " + command + " ) 2> " + test::Quote(err)).c_str(), "r");
        if (!pipe) return run;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
        const int status = ::pclose(pipe);
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = test::ReadBytes(err);
        return run;
    }

    // orbx pack of the canyon, the big texture and the shot, with
    // File_Id.diz, in the workspace, with the cache under home.
    Run Pack(const fs::path& archive, const std::string& options = "--verbose", const fs::path* home = nullptr) {
        return Shell(PackCommand(archive, options, home ? *home : cacheHome));
    }
    // The temporary File_Id.diz goes to a folder of the test's own (by
    // default), so packs elsewhere on the machine cannot take it away.
    std::string PackCommand(const fs::path& archive, const std::string& options, const fs::path& home,
                            std::string environment = "") const {
        if (environment.empty()) environment = "TMPDIR=" + test::Quote(root / "tmp");
        fs::create_directories(root / "tmp");
        return "cd " + test::Quote(work) + " && " + environment + " XDG_CACHE_HOME=" + test::Quote(home) + " " +
               test::Quote(ORBX_PROGRAM) +
               " pack dm_canyon.bsp --include /main/textures/big.tga --include /main/pics/shot.png"
               " --include /main/textures/mid0.tga --include /main/textures/mid1.tga"
               " --include /main/textures/mid2.tga --file-id desc.txt " +
               options + " -o " + test::Quote(archive);
    }

    // The --verbose line for so many files and bytes from the cache.
    std::string FromCache(std::uint64_t files, std::uint64_t bytes, const fs::path& home) const {
        return "orbx pack: " + std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(bytes) +
               " bytes, from the deflate cache in " + (home / "orbanex").string() + "\n";
    }
    std::string FromCache(std::uint64_t files, std::uint64_t bytes) const { return FromCache(files, bytes, cacheHome); }

    // The deflated entries of an archive, counted with their bytes: what a
    // warm cache serves.
    static std::pair<std::uint64_t, std::uint64_t> Deflated(const fs::path& archive) {
        const auto listing = test::ReadWithPython(archive);
        std::uint64_t files = 0, bytes = 0;
        for (const auto& [name, info] : listing.entries) {
            if (info.method != "deflated") continue;
            ++files;
            bytes += info.size;
        }
        return {files, bytes};
    }

    // The cache's entries, those in batches too (with the batch's path),
    // decoded with its own secret.
    static std::vector<Entry> Entries(const fs::path& folder) {
        std::vector<Entry> entries;
        const auto secret = ReadDeflateCacheSecret(folder);
        if (!secret) ADD_FAILURE() << "no secret in " << folder;
        auto add = [&](const fs::path& path, std::string bytes) {
            Entry entry{path, {}, std::move(bytes)};
            const auto decoded = secret ? DecodeDeflateCacheEntry(entry.bytes, *secret) : std::nullopt;
            if (decoded) entry.decoded = *decoded;
            entries.push_back(std::move(entry));
        };
        for (const auto& item : fs::directory_iterator(folder)) {
            if (item.path().extension() == ".deflate") add(item.path(), test::ReadBytes(item.path()));
            if (item.path().extension() != ".batch" || !secret) continue;
            const std::string batch = test::ReadBytes(item.path());
            const std::size_t trailerSize = deflate_batch::kTrailerSize;
            const auto trailer = DecodeDeflateBatchTrailer(
                batch.size() < trailerSize ? "" : std::string_view(batch).substr(batch.size() - trailerSize),
                batch.size());
            const auto records = trailer ? DecodeDeflateBatchIndex(std::string_view(batch).substr(trailer->indexAt),
                                                                   *trailer, *secret)
                                         : std::nullopt;
            if (!records) ADD_FAILURE() << "a batch not whole: " << item.path();
            for (const auto& record : records.value_or(std::vector<DeflateBatchRecord>{}))
                add(item.path(), batch.substr(record.offset, record.length));
        }
        return entries;
    }
    // The entry of the file of this size.
    static Entry EntryOfSize(const fs::path& folder, std::uint64_t size) {
        for (auto& entry : Entries(folder))
            if (entry.decoded.key.size == size) return entry;
        ADD_FAILURE() << "no entry for a file of " << size << " bytes";
        return {};
    }
    // The entries' names, and with the batches' too.
    static std::vector<std::string> Names(const fs::path& folder, bool batches = false) {
        std::vector<std::string> names;
        for (auto& name : test::FolderNames(folder))
            if (name.ends_with(".deflate") || (batches && name.ends_with(".batch"))) names.push_back(std::move(name));
        return names;
    }
    // Nothing but whole entries and batches, the secret and the compressor's
    // records.
    static bool OnlyEntries(const fs::path& folder) {
        for (const auto& name : test::FolderNames(folder)) {
            const bool entry = (name.size() == 40 && name.substr(32) == ".deflate") ||
                               (name.size() == 38 && name.substr(32) == ".batch");
            const bool record = name.size() == 38 && name.substr(32) == ".probe";
            if (!entry && !record && name != "cache.key") return false;
        }
        return true;
    }
    static std::uint64_t Count(const std::string& text, const std::string& what) {
        std::uint64_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    test::TempDir root;
    fs::path work = mapgen::MakeDemoWorkspace(root / "work");
    fs::path install = work / "Dravik";
    fs::path cacheHome = root / "cache";
    fs::path folder = cacheHome / "orbanex";
    std::uint64_t bigSize = (std::uint64_t{9} << 19) + 1234;
};

TEST_F(PackCache, AWarmCacheGivesTheSameArchiveAsNoCache) {
    const fs::path off = root / "off.zip", cold = root / "cold.zip", warm = root / "warm.zip";
    Run run = Pack(off, "--no-cache --verbose");
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, off.string() + "\n");
    EXPECT_EQ(run.err, "orbx pack: deflate cache off (--no-cache)\n");
    EXPECT_FALSE(fs::exists(folder));

    // Files of the same bytes may meet an entry written moments before.
    run = Pack(cold);
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(run.err.ends_with(" bytes, from the deflate cache in " + folder.string() + "\n")) << run.err;
    EXPECT_TRUE(OnlyEntries(folder));

    run = Pack(warm);
    ASSERT_EQ(run.exit, 0) << run.err;
    const auto [files, bytes] = Deflated(off);
    EXPECT_GT(bytes, bigSize);  // the big texture and File_Id.diz among them
    EXPECT_EQ(run.err, FromCache(files, bytes));

    const std::string expected = test::ReadBytes(off);
    EXPECT_TRUE(test::ReadBytes(cold) == expected);
    EXPECT_TRUE(test::ReadBytes(warm) == expected);
    EXPECT_TRUE(test::UnzipTestPasses(warm));
    const auto listing = test::ReadWithPython(warm);
    EXPECT_EQ(listing.entries.at("main/pics/shot.png").method, "stored");
    EXPECT_EQ(listing.entries.at("File_Id.diz").method, "deflated");
    EXPECT_TRUE(OnlyEntries(folder));
}

TEST_F(PackCache, ADamagedEntryIsNeverPackedAndIsReplaced) {
    const fs::path off = root / "off.zip";
    ASSERT_EQ(Pack(off, "--no-cache").exit, 0);
    const Run cold = Pack(root / "cold.zip");
    ASSERT_EQ(cold.exit, 0) << cold.err;
    const auto [files, bytes] = Deflated(off);
    const std::string expected = test::ReadBytes(off);

    using Damage = std::function<std::string(const Entry& big, const Entry& other)>;
    // Sealed as the cache itself would seal them, with its own secret: only
    // the inflation can tell.
    const auto secret = ReadDeflateCacheSecret(folder);
    ASSERT_TRUE(secret);
    auto resealed = [&](const Entry& e, std::uint32_t crc, std::string_view stream) {
        const std::vector<unsigned char> piece(stream.begin(), stream.end());
        return EncodeDeflateCacheEntry(e.decoded.key, crc, {piece}, *secret);
    };
    const std::vector<std::pair<const char*, Damage>> cases = {
        {"cut short", [](const Entry& e, const Entry&) { return e.bytes.substr(0, e.bytes.size() - 100); }},
        {"empty", [](const Entry&, const Entry&) { return std::string(); }},
        {"a byte of the stream changed",
         [](const Entry& e, const Entry&) {
             std::string b = e.bytes;
             b[b.size() / 2] ^= 0x10;
             return b;
         }},
        {"a byte of the header changed",
         [](const Entry& e, const Entry&) {
             std::string b = e.bytes;
             b[deflate_entry::kSizeAt] ^= 0x01;
             return b;
         }},
        {"another file's entry", [](const Entry&, const Entry& other) { return other.bytes; }},
        {"sealed with a wrong CRC-32",
         [&](const Entry& e, const Entry&) { return resealed(e, e.decoded.crc ^ 1, e.decoded.stream); }},
        {"sealed with half the stream",
         [&](const Entry& e, const Entry&) {
             return resealed(e, e.decoded.crc, e.decoded.stream.substr(0, e.decoded.stream.size() / 2));
         }},
        {"sealed with bytes after the stream",
         [&](const Entry& e, const Entry&) { return resealed(e, e.decoded.crc, std::string(e.decoded.stream) + "x"); }},
    };
    const Entry big = EntryOfSize(folder, bigSize);
    const Entry other = EntryOfSize(folder, fs::file_size(install / "main/maps/dm_canyon.bsp"));
    int n = 0;
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        // Each case on a copy of the cold cache.
        const fs::path home = root / ("home" + std::to_string(++n));
        fs::create_directories(home);
        fs::copy(folder, home / "orbanex");
        test::WriteBytes(home / "orbanex" / big.path.filename(), damage(big, other));

        const fs::path archive = root / ("damaged" + std::to_string(n) + ".zip");
        Run run = Pack(archive, "--verbose", &home);
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.err, FromCache(files - 1, bytes - bigSize, home));
        EXPECT_TRUE(test::ReadBytes(archive) == expected);

        // The entry deflated anew took its place.
        EXPECT_TRUE(test::ReadBytes(home / "orbanex" / big.path.filename()) == big.bytes);
        run = Pack(archive, "--verbose", &home);
        EXPECT_EQ(run.err, FromCache(files, bytes, home));
    }
}

TEST_F(PackCache, ItKeepsToItsSizeDroppingWhatWasUsedLeastRecently) {
    // Four files of 300 KiB that deflate to about as much; room for three.
    test::WriteBytes(work / "orbx.ini", test::ReadBytes(work / "orbx.ini") + "[Cache]\nCacheSizeMB=1\n");
    std::map<std::string, std::uint64_t> sizes;
    for (int i = 0; i < 4; ++i) {
        const std::string name = std::string(1, static_cast<char>('a' + i));
        const std::uint64_t size = (300 << 10) + i;
        test::WriteBytes(install / "main/textures" / (name + ".tga"), Noise(size, 10 + i));
        sizes[name] = size;
    }
    auto pack = [&](std::initializer_list<const char*> names) {
        std::string command = "cd " + test::Quote(work) + " && XDG_CACHE_HOME=" + test::Quote(cacheHome) + " " +
                              test::Quote(ORBX_PROGRAM) + " pack --verbose";
        for (const char* name : names) command += std::string(" --include /main/textures/") + name + ".tga";
        return Shell(command + " -o " + test::Quote(root / "out.zip")).err;
    };
    auto held = [&] {
        std::vector<std::string> names;
        std::uint64_t total = 0;
        for (const auto& entry : Entries(folder)) {
            for (const auto& [name, size] : sizes)
                if (entry.decoded.key.size == size) names.push_back(name);
            total += entry.bytes.size();
        }
        std::sort(names.begin(), names.end());
        EXPECT_LE(total, std::uint64_t{1} << 20);
        return names;
    };

    pack({"a", "b", "c"});
    EXPECT_EQ(held(), (std::vector<std::string>{"a", "b", "c"}));
    // a was used first, then b, then c.
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : Entries(folder)) {
        const auto age = entry.decoded.key.size == sizes["a"] ? 300 : entry.decoded.key.size == sizes["b"] ? 200 : 100;
        fs::last_write_time(entry.path, now - std::chrono::seconds(age));
    }
    // Using a makes b the least recently used, and d needs the room.
    EXPECT_NE(pack({"a", "d"}).find("orbx pack: 1 file, " + std::to_string(sizes["a"]) + " bytes"), std::string::npos);
    EXPECT_EQ(held(), (std::vector<std::string>{"a", "c", "d"}));
}

TEST_F(PackCache, EntriesAreWrittenBesideAndRenamedAndStaleHalfWrittenOnesCleared) {
    fs::create_directories(folder);
    // One a stopped writer left long ago, and one that a writer in another
    // process is writing now (however long it takes): a writer holds its
    // file's lock while it writes.
    const std::string entryName = std::string(32, 'a') + ".deflate";
    const fs::path stale = folder / (entryName + ".orbx-AbC123");
    const fs::path current = folder / (entryName + ".orbx-XyZ789");
    test::WriteBytes(stale, "half");
    test::WriteBytes(current, "half");
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(2));
    fs::last_write_time(current, fs::file_time_type::clock::now() - std::chrono::hours(2));
    File writer = File::OpenForReading(current);
    ASSERT_TRUE(writer.tryLock());

    ASSERT_EQ(Pack(root / "cold.zip").exit, 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(current));
    writer.close();
    fs::remove(current);
    // Nothing else half-written is left: every name is a whole entry.
    EXPECT_TRUE(OnlyEntries(folder));
    for (const auto& entry : Entries(folder)) EXPECT_EQ(entry.decoded.stream.size() + 80, entry.bytes.size());
}

TEST_F(PackCache, ACacheThatCannotBeWrittenChangesNothingButOneNotice) {
    const fs::path off = root / "off.zip";
    ASSERT_EQ(Pack(off, "--no-cache").exit, 0);
    const std::string expected = test::ReadBytes(off);

    // The cache folder's parent is a file.
    const fs::path file = root / "a-file";
    test::WriteBytes(file, "not a folder");
    const fs::path archive = root / "out.zip";
    Run run = Pack(archive, "", &file);
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.err, "orbx pack: cannot write the deflate cache in " + (file / "orbanex").string() +
                           " (Not a directory); files it does not hold are deflated as usual\n");
    EXPECT_TRUE(test::ReadBytes(archive) == expected);

    // Every entry's place but one is taken by a folder: those entries cannot
    // be written, which costs them alone, untold; the last is written.
    ASSERT_EQ(Pack(root / "cold.zip").exit, 0);
    const std::vector<std::string> names = Names(folder);
    ASSERT_GT(names.size(), 3u);
    for (const auto& name : names) {
        fs::remove(folder / name);
        if (name != names.back()) fs::create_directories(folder / name / "in-the-way");
    }
    run = Pack(archive, "");
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(test::ReadBytes(archive) == expected);
    EXPECT_EQ(Names(folder), names);
    EXPECT_TRUE(fs::is_directory(folder / names.front() / "in-the-way"));
    EXPECT_TRUE(fs::is_regular_file(folder / names.back()));
}

TEST_F(PackCache, ALinkAtAnEntrysNameIsReplacedAndWhatItLeadsToIsUntouched) {
    const fs::path off = root / "off.zip";
    ASSERT_EQ(Pack(off, "--no-cache").exit, 0);
    // What an empty cache gives: files of the same bytes meet an entry
    // written moments before.
    const Run cold = Pack(root / "cold.zip");
    ASSERT_EQ(cold.exit, 0) << cold.err;
    const std::vector<std::string> names = Names(folder);
    ASSERT_GT(names.size(), 3u);

    // In each entry's place a link to a file outside the cache, the first
    // one to a file that is not there yet, the others to someone else's
    // file that holds the very entry that belongs there.
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    std::vector<std::string> held(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const fs::path victim = outside / ("file" + std::to_string(i));
        if (i > 0) {
            held[i] = test::ReadBytes(folder / names[i]);
            test::WriteBytes(victim, held[i]);
        }
        fs::remove(folder / names[i]);
        fs::create_symlink(victim, folder / names[i]);
    }

    const Run run = Pack(root / "linked.zip");
    ASSERT_EQ(run.exit, 0) << run.err;
    // No link was read: only files of the same bytes as one packed before
    // them in this pack came from the cache, as with an empty one, never
    // the big texture that a link led to.
    const auto [files, bytes] = Deflated(off);
    unsigned long long foundFiles = files, foundBytes = bytes;
    const auto comma = run.err.find(", ");
    ASSERT_NE(comma, std::string::npos) << run.err;
    ASSERT_EQ(std::sscanf(run.err.c_str(), "orbx pack: %llu", &foundFiles), 1) << run.err;
    ASSERT_EQ(std::sscanf(run.err.c_str() + comma, ", %llu bytes", &foundBytes), 1) << run.err;
    EXPECT_LT(foundFiles, files);
    EXPECT_LT(foundBytes, bigSize);
    EXPECT_TRUE(test::ReadBytes(root / "linked.zip") == test::ReadBytes(off));
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "file0")));
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_TRUE(test::ReadBytes(outside / ("file" + std::to_string(i))) == held[i]) << i;
        EXPECT_FALSE(fs::is_symlink(outside / ("file" + std::to_string(i))));
    }
    // Each entry is a file of its own again, and serves the next pack.
    EXPECT_EQ(Names(folder), names);
    for (const auto& name : names) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / name))) << name;
    EXPECT_EQ(Pack(root / "warm.zip").err, FromCache(files, bytes));
}

TEST_F(PackCache, ALowerBoundTakesEffectOnTheNextPackEvenWithNothingToStore) {
    ASSERT_EQ(Pack(root / "cold.zip").exit, 0);
    std::uint64_t held = 0;
    for (const auto& entry : Entries(folder)) held += entry.bytes.size();
    ASSERT_GT(held, std::uint64_t{1} << 20);

    test::WriteBytes(work / "orbx.ini", test::ReadBytes(work / "orbx.ini") + "[Cache]\nCacheSizeMB=1\n");
    const Run run = Pack(root / "warm.zip");
    ASSERT_EQ(run.exit, 0) << run.err;
    std::uint64_t onDisk = 0;
    for (const auto& name : Names(folder, true)) onDisk += FactsOf(folder / name, false)->onDisk;
    EXPECT_LE(onDisk, std::uint64_t{1} << 20);
    EXPECT_FALSE(Names(folder, true).empty());
}

TEST_F(PackCache, TwoProcessesPackingAtOnceShareIt) {
    const fs::path off = root / "off.zip";
    ASSERT_EQ(Pack(off, "--no-cache").exit, 0);
    const auto [files, bytes] = Deflated(off);

    // Empty, then full, then with the big texture changed: both processes
    // store and read the same entries at the same time.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 2) {
            test::WriteBytes(install / "main/textures/big.tga", TextureLike(bigSize, 99));
            fs::last_write_time(install / "main/textures/big.tga", fs::last_write_time(install / "main/maps/dm_canyon.bsp"));
            ASSERT_EQ(Pack(off, "--no-cache").exit, 0);
        }
        // Each with a temporary folder of its own, for its File_Id.diz.
        const fs::path a = root / "a.zip", b = root / "b.zip";
        fs::create_directories(root / "tmp-a");
        fs::create_directories(root / "tmp-b");
        test::RunCommand("( " + PackCommand(a, "", cacheHome, "TMPDIR=" + test::Quote(root / "tmp-a")) + " > " +
                         test::Quote(root / "a.log") + " 2>&1 & " +
                         PackCommand(b, "", cacheHome, "TMPDIR=" + test::Quote(root / "tmp-b")) + " > " +
                         test::Quote(root / "b.log") + " 2>&1 & wait )");
        EXPECT_EQ(test::ReadBytes(root / "a.log"), a.string() + "\n");
        EXPECT_EQ(test::ReadBytes(root / "b.log"), b.string() + "\n");
        const std::string expected = test::ReadBytes(off);
        EXPECT_TRUE(test::ReadBytes(a) == expected);
        EXPECT_TRUE(test::ReadBytes(b) == expected);
        EXPECT_TRUE(OnlyEntries(folder));
    }
    // What they left is whole: a third pack takes every file from it.
    EXPECT_EQ(Pack(root / "c.zip").err, FromCache(files, bytes));
}

}  // namespace
}  // namespace orbx
