/*
 * Packs real files from a temporary folder with AddFiles and checks what comes out: the report,
 * the progress events, the messages and the archive itself. The fixture's SetUp aims a job at
 * pack.zip and hooks callbacks into a ZipRun, so that each add records into the fixture's members
 * while it runs. A test writes files with file(), lists them in job.names, changes settings or
 * callbacks before the call, then reads the archive back and compares checksums with the contents
 * file() remembered. Two tests at the end need no fixture: they check name normalising and the
 * default settings directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <span>
#include <thread>

#include "packaging/compressor.h"
#include "packaging/zip_component.h"
#include "packaging/zip_errors.h"
#include "support.h"

namespace orbx {
namespace fs = std::filesystem;
namespace {

using test::ReadWithPython;
using test::WriteBytes;

// Partly compressible bytes, so deflate has something to do.
std::string Content(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    // Unsigned arithmetic wraps by definition, so the same size and seed give the same bytes on
    // every run.
    unsigned x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Each byte depends only on its index and the seed, so a longer result begins with the
        // shorter one of the same seed. Bytes 0, 7, 14 and so on come from the generator; the rest
        // are a letter that changes every 64 bytes, 'a' for 1 to 63, then 'b', and back to 'a' at
        // byte 1664.
        s[i] = static_cast<char>((i % 7 == 0) ? (x >> 16) : ('a' + (i / 64) % 26));
    }
    return s;
}

// One progress call as it was received. What value means depends on kind: a number of files for
// FilesToDo, a total for BytesToDo, the file's size for FileBegins, and an increment, not a
// running total, for BytesDone.
struct Event {
    ProgressKind kind;
    std::string name;
    std::int64_t value;
};

// GoogleTest builds a new fixture object for each test, so folders, recordings and settings never
// carry over from one test to the next.
class ZipComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        install = dir / "Dravik";
        zipRun.messages = &messages;
        // The lambdas capture this and write into the fixture, which outlives every add a test
        // makes. A test that assigns its own progress callback replaces this one, and events then
        // stays as it was.
        zipRun.progress = [this](ProgressKind kind, const std::string& name, std::int64_t value) {
            events.push_back({kind, name, value});
        };
        zipRun.pump = [this] { ++pumps; };
        // An add of the package as Make Zip sets it up, into pack.zip.
        job.archive = dir / "pack.zip";
        job.rootDir = install.string();
        job.settings = ZipPreferences().add;
        job.settings.dirNames = true;
        // Answers a request for the trash with a false outcome and a reason, so that no test can
        // touch the real trash of the machine it runs on.
        job.emptyProgram.trash = [](const fs::path&) { return TrashOutcome{false, "no trash here"}; };
    }

    // Contents are remembered under the spelling used on disk. A test that asks for a file in
    // another case must still look up its checksum by this spelling.
    void file(const std::string& relative, const std::string& contents) {
        WriteBytes(install / relative, contents);
        contentsOf[relative] = contents;
    }

    // Declared first and so destroyed last, after the members that hold paths into it.
    test::TempDir dir;
    fs::path install;
    test::RecordingMessages messages;
    AddJob job;
    ZipRun zipRun;
    std::vector<Event> events;
    int pumps = 0;
    std::map<std::string, std::string> contentsOf;
};

// Covers the choice of method and of name. Suffixes on the store list are matched ignoring case,
// so crate.md2.GZ is stored like logo.png; an empty file is stored too, and wind.WAV is deflated
// because wav is not on the list.
TEST_F(ZipComponentTest, PacksThePackageUnderItsInstallRelativeNames) {
    file("main/maps/dm1.bsp", Content(70000, 1));
    file("main/textures/city/wall1.tga", Content(200000, 2));
    file("main/pics/logo.png", Content(5000, 3));
    file("main/sound/amb/wind.WAV", Content(3000, 4));
    file("main/Env/NightBK.tga", Content(1000, 5));
    file("main/models/crate.md2.GZ", Content(900, 6));
    file("main/empty.txt", "");
    file("main/sub/notes.txt", "notes");

    job.names = {"/main/maps/dm1.bsp",
                 "/main/textures/city/wall1.tga",
                 "/main/pics/logo.png",
                 "/main/sound/amb/wind.WAV",
                 "/main/env/nightbk.tga",  // found ignoring case
                 "/main/models/crate.md2.GZ",
                 "/main/empty.txt",
                 "main\\sub\\notes.txt"};  // backslashes separate folders
    const AddReport report = AddFiles(job, zipRun);

    EXPECT_FALSE(report.failed);
    EXPECT_TRUE(report.missing.empty());
    EXPECT_EQ(report.numbered.number, 0);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(test::UnzipTestPasses(dir / "pack.zip"));

    const auto listing = ReadWithPython(dir / "pack.zip");
    ASSERT_TRUE(listing.readable);
    // Maps the entry name to its expected method and to the file's spelling on disk. The two names
    // differ for nightbk.tga: the entry takes the spelling that was asked for, while the bytes
    // come from main/Env/NightBK.tga.
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"main/maps/dm1.bsp", {"deflated", "main/maps/dm1.bsp"}},
        {"main/textures/city/wall1.tga", {"deflated", "main/textures/city/wall1.tga"}},
        {"main/pics/logo.png", {"stored", "main/pics/logo.png"}},
        {"main/sound/amb/wind.WAV", {"deflated", "main/sound/amb/wind.WAV"}},
        {"main/env/nightbk.tga", {"deflated", "main/Env/NightBK.tga"}},
        {"main/models/crate.md2.GZ", {"stored", "main/models/crate.md2.GZ"}},
        {"main/empty.txt", {"stored", "main/empty.txt"}},
        {"main/sub/notes.txt", {"deflated", "main/sub/notes.txt"}},
    };
    // Comparing the counts first rules out extra entries, which the loop over the expected names
    // would not notice.
    ASSERT_EQ(listing.entries.size(), expected.size());
    for (const auto& [name, want] : expected) {
        ASSERT_TRUE(listing.entries.count(name)) << name;
        const auto& entry = listing.entries.at(name);
        EXPECT_EQ(entry.method, want.first) << name;
        EXPECT_EQ(entry.crc, test::Crc(contentsOf.at(want.second))) << name;
    }
    // Entries keep the order of the list.
    EXPECT_EQ(listing.order.front(), "main/maps/dm1.bsp");
    EXPECT_EQ(listing.order.back(), "main/sub/notes.txt");
    EXPECT_EQ(report.packed, listing.order);

    // zipinfo agrees on the methods and sees Unix regular files.
    const auto info = test::RunCommand("zipinfo " + test::Quote(dir / "pack.zip"));
    EXPECT_NE(info.output.find("-rw-r--r--"), std::string::npos);
    EXPECT_NE(info.output.find("stor"), std::string::npos);
    EXPECT_NE(info.output.find("defX"), std::string::npos);  // deflate at maximum level
}

// Sorts ten names into four lists. A folder such as /main/maps counts as missing, a name that
// climbs above the root or carries a drive letter is refused, and so is a link whose target lies
// outside the root. A link to a file inside is packed under its own name.
TEST_F(ZipComponentTest, LeavesOutMissingAndOutsideFilesAndPacksDuplicatesOnce) {
    file("main/maps/dm1.bsp", Content(5000, 1));
    file("main/a.txt", "a");
    WriteBytes(dir / "secret.txt", "outside");
    fs::create_directories(install / "main/links");
    fs::create_symlink(dir / "secret.txt", install / "main/links/secret.txt");
    fs::create_symlink(install / "main/a.txt", install / "main/links/inside.txt");

    // A root that already ends in a separator must work like the one without it that SetUp gives.
    job.rootDir = install.string() + "/";
    job.names = {"/main/maps/dm1.bsp",  "/main/maps/missing.bsp", "/../secret.txt", "main/../../secret.txt",
                 "/main/links/secret.txt", "/main/links/inside.txt", "/MAIN/MAPS/DM1.BSP", "C:\\Dravik\\x.txt",
                 "/main/maps/./../a.txt", "/main/maps"};
    const AddReport report = AddFiles(job, zipRun);

    EXPECT_FALSE(report.failed);
    EXPECT_EQ(report.missing, (std::vector<std::string>{"/main/maps/missing.bsp", "/main/maps"}));
    EXPECT_EQ(report.refused, (std::vector<std::string>{"/../secret.txt", "main/../../secret.txt",
                                                        "/main/links/secret.txt", "C:\\Dravik\\x.txt"}));
    // The upper-case name reaches the file already taken as /main/maps/dm1.bsp. The link
    // inside.txt and its target a.txt hold the same bytes yet are no duplicates, as their entry
    // names differ.
    EXPECT_EQ(report.duplicates, (std::vector<std::string>{"/MAIN/MAPS/DM1.BSP"}));
    EXPECT_EQ(report.packed, (std::vector<std::string>{"main/maps/dm1.bsp", "main/links/inside.txt", "main/a.txt"}));

    const auto listing = ReadWithPython(dir / "pack.zip");
    ASSERT_TRUE(listing.readable);
    EXPECT_EQ(listing.order, report.packed);
    // Checks the contents as well as the names: the outside file must not get in under some
    // harmless name either.
    for (const auto& [name, entry] : listing.entries) {
        EXPECT_NE(entry.crc, test::Crc("outside")) << name;
        EXPECT_EQ(name.find(".."), std::string::npos);
        EXPECT_NE(name.front(), '/');
    }
}

TEST_F(ZipComponentTest, WithoutDirNamesAFullPathGoesToTheTopLevelOfAnExistingArchive) {
    file("main/maps/dm1.bsp", Content(3000, 1));
    WriteBytes(dir / "tmp/File_Id.diz", "line 1\r\nline 2");
    job.names = {"/main/maps/dm1.bsp"};
    // Creates the archive, so that the second add, with the other setting, has an entry it must
    // keep.
    AddFiles(job, zipRun);
    job.settings.dirNames = false;
    job.names = {(dir / "tmp/File_Id.diz").string()};
    AddFiles(job, zipRun);

    const auto listing = ReadWithPython(dir / "pack.zip");
    ASSERT_TRUE(listing.readable);
    EXPECT_EQ(listing.order, (std::vector<std::string>{"main/maps/dm1.bsp", "File_Id.diz"}));
    // The line break must come through as the same two bytes, with no text conversion on the way.
    EXPECT_EQ(listing.entries.at("File_Id.diz").crc, test::Crc("line 1\r\nline 2"));
}

TEST_F(ZipComponentTest, ProgressComesInTheOrderTheWindowExpects) {
    file("main/a.tga", Content(300000, 1));
    file("main/b.png", Content(20000, 2));
    file("main/c.txt", "");
    file("main/d.bsp", Content(150000, 3));
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"main/a.tga", 300000}, {"main/b.png", 20000}, {"main/c.txt", 0}, {"main/d.bsp", 150000}};

    // One thread, two threads, libzip's own streaming deflate, and large
    // files deflated in pieces (a piece size that divides no file, and one
    // that divides a.tga exactly).
    const struct {
        unsigned threads;
        std::uint64_t inMemoryLimit;
        std::uint64_t pieceSize;
    } runs[] = {{1, 1u << 30, 4u << 20}, {2, 1u << 30, 4u << 20}, {2, 0, 4u << 20}, {2, 1u << 30, 70001},
                {1, 1u << 30, 60000}};
    // Every setup must give the same sequence of events. A limit of 4u << 20 bytes is above every
    // file here, so nothing is cut. With 70001, a.tga makes four full pieces and a rest of 19996;
    // with 60000 it makes exactly five.
    for (const auto& run : runs) {
        events.clear();
        pumps = 0;
        // Without this the next run would add to the archive of the run before.
        fs::remove(dir / "p.zip");
        job.settings.threads = run.threads;
        job.settings.inMemoryLimit = run.inMemoryLimit;
        job.settings.pieceSize = run.pieceSize;
        job.archive = dir / "p.zip";
        job.names = {"/main/a.tga", "/main/b.png", "/main/missing.txt", "/main/c.txt", "/main/d.bsp"};
        AddFiles(job, zipRun);

        // Two events at the start and one at the end, plus at least a FileBegins and a BytesDone
        // for each of four files, make 11. It is an ASSERT because the code below indexes into
        // events.
        ASSERT_GE(events.size(), 3u + 2 * files.size());
        EXPECT_EQ(events[0].kind, ProgressKind::FilesToDo);
        // Missing.txt is among the five names but not in the count, and the byte total is 300000 +
        // 20000 + 0 + 150000.
        EXPECT_EQ(events[0].value, 4);
        EXPECT_EQ(events[1].kind, ProgressKind::BytesToDo);
        EXPECT_EQ(events[1].value, 470000);
        EXPECT_EQ(events.back().kind, ProgressKind::BatchEnds);
        std::size_t at = 2;
        for (const auto& [name, size] : files) {
            ASSERT_EQ(events[at].kind, ProgressKind::FileBegins) << name;
            EXPECT_EQ(events[at].name, name);
            EXPECT_EQ(events[at].value, static_cast<std::int64_t>(size));
            std::int64_t done = 0;
            std::size_t reports = 0;
            // Walks over this file's increments and leaves at on the event after them, which is
            // the next FileBegins or, for the last file, BatchEnds.
            for (++at; events[at].kind == ProgressKind::BytesDone; ++at, ++reports) done += events[at].value;
            EXPECT_EQ(done, static_cast<std::int64_t>(size)) << name;
            // The empty c.txt must still be reported once, with increments that add up to 0, while
            // a.tga and d.bsp need at least two reports each.
            EXPECT_GE(reports, size > 65536 ? 2u : 1u) << name << " reports per chunk";
        }
        // Only BatchEnds may be left, so nothing extra was reported after the last file.
        EXPECT_EQ(at, events.size() - 1);
        EXPECT_GE(pumps, static_cast<int>(events.size()));
        EXPECT_TRUE(test::UnzipTestPasses(dir / "p.zip"));
        const auto listing = ReadWithPython(dir / "p.zip");
        ASSERT_TRUE(listing.readable);
        for (const auto& [name, size] : files)
            EXPECT_EQ(listing.entries.at(name).crc, test::Crc(contentsOf.at(name))) << name << " pieces " << run.pieceSize;
    }
}

// Files change between the plan and the read: what is read is what goes in,
// whole or in pieces, grown or shrunk past whole pieces.
// libdeflate, except that a large piece is deflated only once the writer,
// waiting for it, has let pending events run three more times (or after
// two seconds, when it is starved), and that small files are deflated
// slowly until then, so the other thread keeps finishing files through the
// whole wait.
class WaitsForTurns final : public DeflateEngine {
public:
    // Both the threshold for waiting and the exact size of the test's large file, so the
    // comparison in deflate has to include equality. The small files have 200 bytes and stay far
    // below it.
    static constexpr std::size_t kLarge = 100000;

    // Keeps a reference to the caller's counter, which must outlive the engine.
    explicit WaitsForTurns(const std::atomic<int>& pumps) : pumps_(pumps) {}
    // Each deflater gets its own real one but refers back to this engine, where the flags are
    // shared across threads. The engine must therefore outlive the deflaters it makes.
    std::unique_ptr<PieceDeflater> make(int level) const override {
        class Deflater final : public PieceDeflater {
        public:
            Deflater(const WaitsForTurns& engine, std::unique_ptr<PieceDeflater> real)
                : engine_(engine), real_(std::move(real)) {}
            std::size_t bound(std::size_t size) override { return real_->bound(size); }
            std::size_t deflate(std::span<const unsigned char> in, std::span<unsigned char> out) override {
                if (in.size() >= kLarge) {
                    // Counts from the moment this piece begins, so turns that were given earlier
                    // do not help: starting at 5, the wait ends when the counter reaches 8.
                    const int from = engine_.pumps_;
                    // Without a deadline, a writer that never pumps would hang the test instead of
                    // failing it.
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                    while (engine_.pumps_ < from + 3 && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    // Judged by the turns and not by the clock, so a third turn that arrives right
                    // at the deadline still counts.
                    engine_.starved = engine_.pumps_ < from + 3;
                    engine_.largeDone = true;
                } else if (!engine_.largeDone) {
                    // 1200 small files at 2 ms each take one thread at least 2.4 seconds, longer
                    // than the two-second deadline, so it cannot run out of files to finish during
                    // the wait.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return real_->deflate(in, out);
            }

        private:
            const WaitsForTurns& engine_;
            std::unique_ptr<PieceDeflater> real_;
        };
        return std::make_unique<Deflater>(*this, LoadedLibdeflate().make(level));
    }
    std::string identity() const override { return LoadedLibdeflate().identity(); }

    // Atomic because deflating threads write the flags and others read them; mutable because
    // deflaters hold the engine as const.
    mutable std::atomic<bool> largeDone = false;
    mutable std::atomic<bool> starved = false;

private:
    const std::atomic<int>& pumps_;
};

// Other files finishing wake the writer while it waits for a large one;
// the windows must still get their turns all through that wait.
TEST_F(ZipComponentTest, WhileALargeFileIsDeflatedPendingEventsKeepRunning) {
    job.archive = dir / "p.zip";
    // One thread sits in the large file while the other works through the small ones.
    job.settings.threads = 2;
    file("main/large.bsp", Content(WaitsForTurns::kLarge, 1));
    job.names.push_back("/main/large.bsp");
    for (int i = 0; i < 1200; ++i) {
        const std::string name = "main/small/" + std::to_string(i) + ".txt";
        file(name, Content(200, static_cast<unsigned>(i)));
        job.names.push_back("/" + name);
    }
    // Atomic because the pump callback raises it while a deflating thread polls it.
    std::atomic<int> turns = 0;
    const WaitsForTurns engine(turns);
    job.engine = &engine;
    ZipRun run;
    run.pump = [&] { ++turns; };

    const AddReport report = AddFiles(job, run);
    EXPECT_EQ(report.packed.size(), job.names.size());
    // Shows that the waiting branch was really reached. If the large file had never come to
    // deflate as a whole, starved would still be false and the next check would prove nothing.
    EXPECT_TRUE(engine.largeDone);
    EXPECT_FALSE(engine.starved) << "no turn for pending events while the large file was deflated";
    EXPECT_TRUE(test::UnzipTestPasses(dir / "p.zip"));
}

TEST_F(ZipComponentTest, AFileThatChangesSizeAfterThePlanIsPackedAsItIsRead) {
    file("main/grow.txt", Content(1000, 1));
    file("main/grow.bin", Content(300000, 2));
    file("main/shrink.bin", Content(300000, 3));
    std::map<std::string, std::string> now = {{"main/grow.txt", Content(1000, 1) + Content(5000, 4)},
                                              {"main/grow.bin", Content(400000, 2)},
                                              {"main/shrink.bin", Content(100000, 3)}};
    // FilesToDo is the first event, sent when the files have been counted but not yet read.
    // Rewriting them here puts the change between the plan and the read.
    zipRun.progress = ([&](ProgressKind kind, const std::string&, std::int64_t) {
        if (kind != ProgressKind::FilesToDo) return;
        for (const auto& [name, contents] : now) WriteBytes(install / name, contents);
    });
    // The planned 300000 bytes make five pieces, which reach to 350005. Grown to 400000, grow.bin
    // runs past the last of them; shrunk to 100000, shrink.bin ends within the second and leaves
    // the others with nothing to read.
    job.settings.pieceSize = 70001;
    job.archive = dir / "p.zip";
    job.names = {"/main/grow.txt", "/main/grow.bin", "/main/shrink.bin"};
    const AddReport report = AddFiles(job, zipRun);

    EXPECT_FALSE(report.failed);
    EXPECT_TRUE(test::UnzipTestPasses(dir / "p.zip"));
    const auto listing = ReadWithPython(dir / "p.zip");
    ASSERT_TRUE(listing.readable);
    for (const auto& [name, contents] : now) {
        // The entry must state the size that was read, not the planned one, or it would not match
        // its own data.
        EXPECT_EQ(listing.entries.at(name).size, contents.size()) << name;
        EXPECT_EQ(listing.entries.at(name).crc, test::Crc(contents)) << name;
    }
}

TEST_F(ZipComponentTest, AnAddAskedForWhileOneRunsIsIgnored) {
    file("main/a.txt", Content(1000, 1));
    file("main/b.txt", Content(1000, 2));
    AddReport inner;
    AddJob second = job;
    second.archive = dir / "p.zip";
    second.names = {"/main/b.txt"};
    // Calls AddFiles from inside the callback of the running add, as a window could while pending
    // events are handled. The ignored flag keeps it from asking again once it has been turned
    // away.
    zipRun.progress = ([&](ProgressKind kind, const std::string&, std::int64_t) {
        if (kind == ProgressKind::FileBegins && !inner.ignored) inner = AddFiles(second, zipRun);
    });
    job.archive = dir / "p.zip";
    job.names = {"/main/a.txt"};
    AddFiles(job, zipRun);
    EXPECT_TRUE(inner.ignored);
    EXPECT_TRUE(inner.packed.empty());
    EXPECT_EQ(ReadWithPython(dir / "p.zip").order, (std::vector<std::string>{"main/a.txt"}));
    // Once it is over, the next add runs.
    zipRun.progress = nullptr;
    // The mark that an add is running must be cleared when the first one ends, or every later add
    // would be ignored.
    EXPECT_FALSE(AddFiles(second, zipRun).ignored);
    EXPECT_EQ(ReadWithPython(dir / "p.zip").order, (std::vector<std::string>{"main/a.txt", "main/b.txt"}));
}

// The existing file fails at opening, before any progress is sent. It must keep its bytes, and the
// user gets exactly one message, with the same text as the report.
TEST_F(ZipComponentTest, AnArchiveThatCannotBeOpenedStopsTheAddBeforeTheEngineRuns) {
    file("main/a.txt", "a");
    WriteBytes(dir / "not-a-zip.zip", "this is not an archive");
    job.archive = dir / "not-a-zip.zip";
    job.names = {"/main/a.txt"};
    const AddReport report = AddFiles(job, zipRun);
    EXPECT_TRUE(report.failed);
    // The engine never ran: none of the names was taken.
    EXPECT_EQ(report.numbered.number, zip_failure::kEngineNotStarted);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, report.numbered.text);
    EXPECT_EQ(test::ReadBytes(dir / "not-a-zip.zip"), "this is not an archive");
    EXPECT_TRUE(events.empty());
}

TEST_F(ZipComponentTest, AFailedWriteLeavesNoArchiveAndReportsLibzipsReason) {
    file("main/a.txt", "a");
    // An archive that does not exist yet is no error at the start, so the missing folder shows
    // only after the engine has taken the names. That is why the failure number differs from that
    // of an unreadable archive.
    job.archive = dir / "no-such-folder/p.zip";
    job.names = {"/main/a.txt"};
    const AddReport report = AddFiles(job, zipRun);
    EXPECT_TRUE(report.failed);
    // The engine ran, so the names were taken.
    EXPECT_EQ(report.numbered.number, zip_failure::kEngineFailed);
    EXPECT_NE(report.numbered.text.find("No such file or directory"), std::string::npos) << report.numbered.text;
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
    // The closing event comes even after a failure, so whoever follows the progress can rely on
    // it.
    EXPECT_EQ(events.back().kind, ProgressKind::BatchEnds);

    // Without a message sink, the failure is recorded but not shown.
    messages.messages.clear();
    ZipRun unattended = zipRun;
    unattended.messages = nullptr;
    EXPECT_EQ(AddFiles(job, unattended).numbered.number, zip_failure::kEngineFailed);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ZipComponentTest, AnExeNameGetsAnEmptySelfExtractingProgramFirst) {
    file("main/maps/dm1.bsp", Content(40000, 1));
    const std::string stub = test::MakeStub(true);
    WriteBytes(dir / "ZipSFX.bin", stub);
    job.emptyProgram.sfx.path = (dir / "ZipSFX.bin").string();
    job.emptyProgram.sfx.caption = "Install";
    // The upper-case extension must be recognised as well.
    job.archive = dir / "Pack.EXE";
    job.names = {"/main/maps/dm1.bsp"};
    // What stands on disk when the engine starts: the empty program, whose
    // end record says "no entries, directory right here".
    std::string empty;
    // Keeps only what the first event finds on disk; later events see a filled string and leave it
    // alone.
    zipRun.progress = ([&](ProgressKind, const std::string&, std::int64_t) {
        if (empty.empty()) empty = test::ReadBytes(dir / "Pack.EXE");
    });
    const AddReport report = AddFiles(job, zipRun);
    EXPECT_FALSE(report.failed);
    EXPECT_EQ(report.stubPath, (dir / "ZipSFX.bin").string());
    const std::size_t header = 20;  // 12 + "Install", to a multiple of 4
    ASSERT_EQ(empty.size(), stub.size() + header + 22);
    std::string endRecord("PK\x05\x06", 4);
    // Twelve zero bytes cover the two disk numbers, the two entry counts and the directory size.
    // With the signature, the offset and the comment length, the record has 4 + 12 + 4 + 2 = 22
    // bytes.
    endRecord += std::string(12, '\0');
    // Writes the directory's offset with the lowest byte first, so 0x1234 would become 34 12 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8) endRecord += static_cast<char>((stub.size() + header) >> shift);
    endRecord += std::string(2, '\0');
    EXPECT_EQ(empty.substr(stub.size() + header), endRecord);
    // The caption is stored with its length in front: one byte holding 7, then seven letters. The
    // escape ends at the I, which is not a hex digit.
    EXPECT_EQ(empty.substr(stub.size() + 8, 8), std::string("\x07Install", 8));

    const std::string exe = test::ReadBytes(dir / "Pack.EXE");
    // Stops here if the file is too short, since substr throws when its start lies past the end.
    ASSERT_GT(exe.size(), stub.size() + 20);
    EXPECT_EQ(exe.substr(0, stub.size()), stub);
    EXPECT_EQ(exe.substr(stub.size(), 3), "MPV");
    EXPECT_EQ(exe.substr(stub.size() + 8, 8), std::string("\x07Install", 8));
    EXPECT_TRUE(test::UnzipTestPasses(dir / "Pack.EXE"));
    const auto listing = ReadWithPython(dir / "Pack.EXE");
    EXPECT_EQ(listing.entries.at("main/maps/dm1.bsp").crc, test::Crc(contentsOf.at("main/maps/dm1.bsp")));

    // A second add keeps the program in front.
    file("main/b.txt", "b");
    job.names = {"/main/b.txt"};
    // The program already exists by now, so no stub is used and stubPath stays empty.
    EXPECT_FALSE(AddFiles(job, zipRun).stubPath);  // no empty program this time
    EXPECT_EQ(test::ReadBytes(dir / "Pack.EXE").substr(0, stub.size()), stub);
    EXPECT_EQ(ReadWithPython(dir / "Pack.EXE").order, (std::vector<std::string>{"main/maps/dm1.bsp", "main/b.txt"}));

    // Only ".zip" archives are converted.
    const ConversionResult converted = ConvertToSfx({job.archive, false, job.emptyProgram}, zipRun);
    EXPECT_EQ(converted.result, sfx_result::kFailure);
    EXPECT_EQ(converted.failure.number, zip_failure::kNotZipExtension);
}

TEST_F(ZipComponentTest, AnExeAddWithoutAStubGivesUpBeforeTheEngineRuns) {
    file("main/a.txt", "a");
    // All three places where a stub might be looked for are aimed at a folder that does not exist,
    // so the result does not depend on what is installed on the machine.
    job.emptyProgram.sfx.path = (dir / "nowhere/ZipSFX.bin").string();
    job.emptyProgram.programFolder = dir / "nowhere";
    job.emptyProgram.dataFolder = dir / "nowhere";
    job.archive = dir / "pack.exe";
    job.names = {"/main/a.txt"};
    const AddReport report = AddFiles(job, zipRun);
    EXPECT_TRUE(report.failed);
    // The engine never started on the names.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(report.packed.empty());
    ASSERT_EQ(messages.messages.size(), 2u);  // the converter's own, then the add's
    EXPECT_EQ(messages.messages[0].text, ZipFailureText(zip_failure::kStubNotFound));
    EXPECT_EQ(report.numbered.number, zip_failure::kEmptySfxFailed);
    // Giving up must not leave a partial program behind, which a later add would take for an
    // existing archive.
    EXPECT_FALSE(fs::exists(dir / "pack.exe"));
}

// A null second value means the name must be refused. Stepping back is allowed while it stays
// inside: /main/maps/../env/x.tga drops maps, but main/../.. uses up main and then climbs once
// more. Names with nothing left, such as a lone slash, are refused too.
TEST(ArchiveEntryNameTest, NormalisesSeparatorsAndRefusesClimbing) {
    const std::pair<const char*, const char*> cases[] = {
        {"/main/maps/dm1.bsp", "main/maps/dm1.bsp"},
        {"main\\textures\\a.tga", "main/textures/a.tga"},
        {"//main/./maps//x", "main/maps/x"},
        {"/main/maps/../env/x.tga", "main/env/x.tga"},
        {"/../x", nullptr},
        {"main/../..", nullptr},
        {"C:\\x.txt", nullptr},
        {"", nullptr},
        {"/", nullptr},
    };
    for (const auto& [input, want] : cases) {
        const auto got = ArchiveEntryName(input);
        if (want) {
            // Must stop on an empty result, because the next line dereferences it.
            ASSERT_TRUE(got) << input;
            EXPECT_EQ(*got, want) << input;
        } else {
            EXPECT_FALSE(got) << input;
        }
    }
}

TEST(ZipComponentSettings, RootDirGetsOneTrailingSeparatorAndSuffixesAreTheSeventeen) {
    EXPECT_EQ(RootDirWithSeparator("/games/Dravik"), "/games/Dravik/");
    EXPECT_EQ(RootDirWithSeparator("/games/Dravik/"), "/games/Dravik/");
    // An empty root stays empty; adding a separator would turn it into the root of the file
    // system.
    EXPECT_EQ(RootDirWithSeparator(""), "");
    const ZipPreferences zip;
    EXPECT_EQ(zip.add.level, 9);
    // Comparing vectors checks order as well as content. The suffixes are in lower case and carry
    // no dot.
    EXPECT_EQ(zip.add.storeSuffixes,
              (std::vector<std::string>{"gif", "png", "z", "zip", "zoo", "arc", "lzh", "arj", "taz", "tgz", "lha",
                                        "rar", "ace", "cab", "gz", "gzip", "jar"}));
    EXPECT_EQ(zip.conversion.sfx.path, "ZipSFX.bin");
    EXPECT_EQ(zip.conversion.sfx.caption, "Self-extracting Archive");
    EXPECT_EQ(zip.conversion.sfx.overwriteMode, SfxOverwriteMode::Confirm);
}

}  // namespace
}  // namespace orbx
