// The package check on archives built byte by byte: what a map needs
// against what is packed, programs read as their stub reads them, and
// hostile archives that must give a clear answer.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "verify/verify_archive.h"
#include "demo/mapgen.h"
#include "packaging/stub_check.h"
#include "packaging/install_refusals.h"
#include "tests/zip/fixtures.h"
#include "tests/support/temp_dir.h"

namespace orbx::verify {
namespace {

using zip::test::Bytes;
using zip::test::BuildZip;
using zip::test::FixtureEntry;

std::string CanyonMap() {
    mapgen::CompiledMap map;
    map.textureNames = {"canyon/rock", "canyon/sand", "stock/floor"};
    map.entityText = mapgen::EntityText({{{{"classname", "worldspawn"}, {"sky", "dusk"}}},
                                         {{{"classname", "target_speaker"}, {"noise", "canyon/wind"}}}});
    return map.bytes();
}

StockLists Stock() {
    StockLists stock;
    stock.textures.assign({"STOCK/Floor.tga"});
    stock.skys.assign({"dusk"});
    return stock;
}

std::vector<std::string> Lines(const VerifyReport& report) {
    std::vector<std::string> lines;
    for (const auto& problem : report.problems) lines.push_back(ProblemLine(problem));
    return lines;
}

// folders folders of 250 characters, one below the other, and a file in the last.
std::string LongPath(int folders) {
    std::string path;
    for (int i = 0; i < folders; ++i) path += std::string(250, 'd') + "/";
    return path + "file.txt";
}

VerifyReport Verify(const Bytes& file, const StockLists& stock = {}) { return VerifyArchive(file, stock, nullptr); }

// Packed names match ignoring case and with "\" for "/"; stock names are
// not needed; the rest is reported with the map that needs it.
TEST(VerifyArchive, ReportsWhatAMapNeedsThatIsNeitherPackedNorStock) {
    const Bytes zip = BuildZip({
        {"main/maps/Canyon.BSP", CanyonMap()},
        {"MAIN\\Textures\\canyon\\ROCK.tga", "rock"},
    });
    const VerifyReport report = Verify(zip, Stock());
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.entries, 2u);
    EXPECT_EQ(report.maps, 1u);
    EXPECT_FALSE(report.selfExtracting);
    EXPECT_EQ(Lines(report), (std::vector<std::string>{
                                 "missing    main/sound/canyon/wind.wav (needed by main/maps/Canyon.BSP)",
                                 "missing    main/textures/canyon/sand.tga (needed by main/maps/Canyon.BSP)",
                             }));
}

TEST(VerifyArchive, ReadsMapSourcesWithTheScansRules) {
    const std::string source = mapgen::MapSourceText({{{{"classname", "worldspawn"}, {"sky", "night"}}}},
                                                     {"test/num_0"});
    std::vector<FixtureEntry> entries = {{"main/maps/clock.map", source}};
    const char* numbers[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "colon", "minus", "space"};
    for (const char* n : numbers) entries.push_back({std::string("main/textures/test/num_") + n + ".tga", "x"});
    for (const char* face : {"bk", "dn", "ft", "lf", "rt"}) entries.push_back({std::string("main/env/night") + face + ".tga", "x"});
    const VerifyReport report = Verify(BuildZip(entries));
    EXPECT_EQ(Lines(report),
              (std::vector<std::string>{"missing    main/env/nightup.tga (needed by main/maps/clock.map)"}));
}

TEST(VerifyArchive, AMapItsReaderRefusesIsReportedAndNeedsNothing) {
    // A compiled map cut short: the reader's own words, and what they mean
    // here, where no disk failed.
    std::string cut = CanyonMap();
    cut.resize(cut.size() / 2);
    const VerifyReport report =
        Verify(BuildZip({{"main/maps/broken.bsp", "not a compiled map"}, {"main/maps/cut.bsp", cut}}));
    EXPECT_EQ(Lines(report),
              (std::vector<std::string>{"unreadable main/maps/broken.bsp: Invalid BSP file.",
                                        "unreadable main/maps/cut.bsp: File I/O error. The map main/maps/cut.bsp in "
                                        "the archive is damaged: its records do not fit its " +
                                            std::to_string(cut.size()) + " bytes."}));
}

// A self-extracting program gives the same answer as its archive, whether
// the converter moved the archive's offsets or the archive was appended.
TEST(VerifyArchive, AProgramIsReadThroughItsHeaderLikeItsArchive) {
    const std::vector<FixtureEntry> entries = {{"main/maps/canyon.bsp", CanyonMap()},
                                               {"main/textures/canyon/rock.tga", "rock", 0}};
    const std::vector<std::string> expected = Lines(Verify(BuildZip(entries), Stock()));
    ASSERT_EQ(expected.size(), 2u);

    Bytes front = zip::test::BuildImage({{0x200, 0x200}}, 0x400);
    zip::test::Append(front, zip::test::EncodeHeader({0, "Canyon", "", "", ""}));
    for (bool moved : {true, false}) {
        const VerifyReport report = Verify(BuildZip(entries, front, moved), Stock());
        EXPECT_EQ(report.error, "") << moved;
        EXPECT_TRUE(report.selfExtracting) << moved;
        EXPECT_EQ(Lines(report), expected) << moved;
    }
}

TEST(VerifyArchive, DamagedAndUncheckableEntriesAreReported) {
    Bytes zip = BuildZip({{"a.txt", "hello world", 0}, {"b.txt", "secret", 0, false, 0x0001}});
    zip[30 + 5 + 3] = std::byte{'X'};  // inside a.txt's stored data
    EXPECT_EQ(Lines(Verify(zip)), (std::vector<std::string>{
                                      "damaged    a.txt: CRC-32 mismatch (the data is damaged)",
                                      "unchecked  b.txt: the entry is encrypted",
                                  }));
}

// Names the stub would refuse to write count as not packed.
TEST(VerifyArchive, NamesThatClimbOutAreRefusedAndDoNotCountAsPacked) {
    const Bytes zip = BuildZip({
        {"main/maps/canyon.bsp", CanyonMap()},
        {"main/textures/../textures/canyon/rock.tga", "rock"},
        {"/main/textures/canyon/sand.tga", "sand"},
    });
    const auto lines = Lines(Verify(zip, Stock()));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "refused    main/textures/../textures/canyon/rock.tga: the name climbs out of the folder with \"..\"");
    EXPECT_EQ(lines[1], "refused    /main/textures/canyon/sand.tga: the name is an absolute path");
    EXPECT_EQ(lines[3], "missing    main/textures/canyon/rock.tga (needed by main/maps/canyon.bsp)");
}

// Verify answers as the stub acts: names that Windows takes for one file,
// or for a file and a folder, are refused after the first, like the stub
// refuses them; what the stub accepts is complete.
TEST(VerifyArchive, PredictsWhatTheStubDoesWithNamesThatMeet) {
    // bsdtar's "./" for the folder it packed, and an empty file stored as
    // deflated with no bytes at all.
    const Bytes bsdtar_like = [] {
        Bytes zip = BuildZip({{"empty.txt", "", 0}, {"./", "", 0}, {"a.txt", "a"}});
        PutU16(&zip[8], 8);  // method, in the local header and the directory record
        const std::string text = zip::test::ToString(zip);
        PutU16(&zip[text.find("PK\x01\x02") + 10], 8);
        return zip;
    }();
    struct Case {
        const char* what;
        Bytes zip;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"exact duplicate", BuildZip({{"x.txt", "one"}, {"x.txt", "two"}}),
         {"refused    x.txt: it names the same file as the earlier \"x.txt\""}},
        {"./ in front", BuildZip({{"./x.txt", "one"}, {"x.txt", "two"}}),
         {"refused    x.txt: it names the same file as the earlier \"./x.txt\""}},
        {"backslash and slash", BuildZip({{"d\\x.txt", "one"}, {"d/x.txt", "two"}}),
         {"refused    d/x.txt: it names the same file as the earlier \"d\\x.txt\""}},
        {"letter case", BuildZip({{"Readme.txt", "one"}, {"readme.txt", "two"}}),
         {"refused    readme.txt: it names the same file as the earlier \"Readme.txt\""}},
        {"file and folder", BuildZip({{"a/b", "file"}, {"a/b/", "", 0}}),
         {"refused    a/b/: a folder on its path is the earlier file \"a/b\""}},
        {"folder and file", BuildZip({{"a/b/c", "file"}, {"a/b", "file"}}),
         {"refused    a/b: it names the folder made for the earlier \"a/b/c\""}},
        {"names shown escaped", BuildZip({{"x\x7Fok", "one"}, {"X\x7FOK", "two"}}),
         {"refused    X\\x7FOK: it names the same file as the earlier \"x\\x7Fok\""}},
        {"bsdtar's ./ and a deflated entry of no bytes", bsdtar_like, {}},
        {"./ and folders in two letter cases", BuildZip({{"./", "", 0}, {"D/", "", 0}, {"d/", "", 0}, {"d/x.txt", "x"}}),
         {}},
    };
    for (const Case& c : cases) {
        const VerifyReport report = Verify(c.zip);
        EXPECT_EQ(report.error, "") << c.what;
        EXPECT_EQ(Lines(report), c.lines) << c.what;
    }
}

// Many directory records that all point at one small stretch of data: each
// would expand it again. Only the first is read.
TEST(VerifyArchive, EntriesSharingTheirDataAreDamaged) {
    Bytes zip = BuildZip({{"one.txt", std::string(1000, 'a')}, {"two.txt", std::string(1000, 'a')}});
    // Point the second directory record at the first local header.
    const std::string text = zip::test::ToString(zip);
    const std::size_t second_record = text.find("PK\x01\x02", text.find("PK\x01\x02") + 1);
    ASSERT_NE(second_record, std::string::npos);
    PutU32(&zip[second_record + 42], 0);
    EXPECT_EQ(Lines(Verify(zip)),
              (std::vector<std::string>{"damaged    two.txt: its data lies inside that of one.txt"}));
}

TEST(VerifyArchive, ArchivesThatCannotBeReadGiveAnError) {
    Bytes huge_count = BuildZip({{"a.txt", "a"}});
    PutU16(&huge_count[huge_count.size() - 22 + 8], 0xFFFF);
    PutU16(&huge_count[huge_count.size() - 22 + 10], 0xFFFF);
    Bytes past_end = BuildZip({{"a.txt", "a"}});
    PutU32(&past_end[past_end.size() - 22 + 12], 0x7FFFFFFF);
    const std::pair<const char*, Bytes> cases[] = {
        {"not an archive", zip::test::ToBytes("just some text")},
        {"empty file", {}},
        {"entry count beyond the directory", huge_count},
        {"directory larger than the file", past_end},
    };
    for (const auto& [what, bytes] : cases) {
        const VerifyReport report = Verify(bytes);
        EXPECT_NE(report.error, "") << what;
        EXPECT_TRUE(report.problems.empty()) << what;
    }
}

}  // namespace
}  // namespace orbx::verify

namespace orbx::verify {
namespace {

// One verdict on an archive: the packer's warning, orbx verify's report and
// the converter's refusal name the same entries for the same reasons. The
// installer's own outcome on these archives is checked under Wine
// (sfx/tests/wine_stub_test.py, the agree case).
struct VerdictCase {
    const char* what;
    std::vector<FixtureEntry> entries;
    std::function<void(Bytes&)> mangle;          // what is done to the archive after it is written
    std::set<std::pair<std::string, std::string>> refused;  // (entry, why); empty: complete
};

// Where an entry's local header and directory record start.
std::pair<std::size_t, std::size_t> Records(const Bytes& zip, std::string_view name) {
    std::size_t local = 0;
    while (GetU32(&zip[local]) == 0x04034B50) {
        const std::size_t size = 30 + GetU16(&zip[local + 26]) + GetU16(&zip[local + 28]) + GetU32(&zip[local + 18]);
        if (zip::test::ToString(Bytes(&zip[local + 30], &zip[local + 30] + GetU16(&zip[local + 26]))) == name) break;
        local += size;
    }
    std::size_t central = local;
    while (GetU32(&zip[central]) != 0x02014B50 || GetU32(&zip[central + 42]) != local) ++central;
    return {local, central};
}

std::function<void(Bytes&)> SetBoth(std::size_t localField, std::size_t centralField, std::uint16_t value) {
    return [=](Bytes& zip) {
        const auto [local, central] = Records(zip, "a.txt");
        PutU16(&zip[local + localField], value);
        PutU16(&zip[central + centralField], value);
    };
}

TEST(OneVerdict, VerifyAndTheConverterRefuseTheSameEntriesForTheSameReasons) {
    const std::string data(500, 'a');
    const auto two = [&](std::string extra = {}) {
        return std::vector<FixtureEntry>{{"a.txt", data, 0, false, 0, std::move(extra)}, {"b.txt", "bravo"}};
    };
    const VerdictCase cases[] = {
        {"complete", two(), {}, {}},
        {"damaged data", two(), [](Bytes& zip) { zip[Records(zip, "a.txt").first + 30 + 5 + 100] ^= std::byte{1}; },
         {{"a.txt", "CRC-32 mismatch (the data is damaged)"}}},
        {"encrypted", two(), SetBoth(6, 8, 1), {{"a.txt", "the entry is encrypted"}}},
        {"bzip2", two(), SetBoth(8, 10, 12), {{"a.txt", "compression method 12 is not supported"}}},
        {"XZ", two(), SetBoth(8, 10, 95), {{"a.txt", "compression method 95 is not supported"}}},
        {"a folder's name holding data", {{"dir\\", "data", 0}, {"b.txt", "bravo"}}, {},
         {{"dir\\", "the name is a folder's, yet the entry holds data"}}},
        {"local header names another file", two(), [](Bytes& zip) { zip[Records(zip, "a.txt").first + 30] = std::byte{'x'}; },
         {{"a.txt", "its local header names another file"}}},
        {"damaged extra field", two(std::string("\x99\x99\x04\x00" "abcd", 8)),
         [](Bytes& zip) { PutU16(&zip[Records(zip, "a.txt").second + 46 + 5 + 2], 0x40); },
         {{"a.txt", "its extra field is damaged"}}},
        {"data past the directory's start",
         two(),
         [](Bytes& zip) {
             const auto [local, central] = Records(zip, "a.txt");
             const Bytes copy(zip.begin() + static_cast<std::ptrdiff_t>(local),
                              zip.begin() + static_cast<std::ptrdiff_t>(local + 30 + 5 + 500));
             PutU32(&zip[central + 42], static_cast<std::uint32_t>(zip.size()));
             zip.insert(zip.end(), copy.begin(), copy.end());
         },
         {{"a.txt", "its data does not lie before the central directory"}}},
        {"device name and letter case beyond ASCII", {{"con.txt", "c"}, {"\xC3\x84.txt", "A"}, {"\xC3\xA4.txt", "a"}}, {},
         {{"con.txt", "the name is a device name"},
          {"\xC3\xA4.txt", "it names the same file as the earlier \"\xC3\x84.txt\""}}},
        {"a name longer than 255 characters", {{std::string(256, 'n'), "n"}}, {},
         {{std::string(256, 'n'), "a name in the path is longer than 255 characters"}}},
        {"a path longer than Windows allows", {{LongPath(131), "n"}, {LongPath(129), "n"}}, {},
         {{LongPath(131), "with the folder, the path is longer than the 32,767 characters Windows allows"}}},
    };
    test::TempDir dir;
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes zip = BuildZip(c.entries);
        if (c.mangle) c.mangle(zip);

        std::set<std::pair<std::string, std::string>> verified;
        for (const VerifyProblem& problem : Verify(zip).problems) verified.insert({problem.entry, problem.detail});
        EXPECT_EQ(verified, c.refused);

        const auto path = dir / "case.zip";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()),
                                                    static_cast<std::streamsize>(zip.size()));
        const auto refusal = StubRefusal(path);
        EXPECT_EQ(refusal.has_value(), !c.refused.empty()) << refusal.value_or("");
        for (const auto& [entry, why] : c.refused)
            EXPECT_NE(refusal.value_or("").find(entry + " (" + why + ")"), std::string::npos) << *refusal;

        // The packer judges the names of the files it packed, as they are
        // written; it packs no folder entries.
        if (c.mangle) continue;
        std::vector<std::string> names;
        for (const FixtureEntry& e : c.entries) names.push_back(e.name);
        if (names[0].ends_with('\\')) continue;
        std::set<std::pair<std::string, std::string>> packer;
        for (const RefusedName& refused : RefusedOnWindows(names)) packer.insert({refused.name, refused.reason});
        EXPECT_EQ(packer, c.refused);
    }
}

}  // namespace
}  // namespace orbx::verify
