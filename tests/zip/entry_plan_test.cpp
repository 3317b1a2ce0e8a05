#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zip/entry_plan.h"
#include "zip/decoded_name.h"
#include "zip/zip_reader.h"
#include "tests/zip/fixtures.h"

namespace orbx::zip {
namespace {

using test::BuildZip;
using test::FixtureEntry;

struct Expected {
    Clash clash = Clash::None;
    std::size_t earlier = 0;
};

constexpr Expected Kept{};
constexpr Expected Same(std::size_t earlier) { return {Clash::SameFile, earlier}; }
constexpr Expected FolderTaken(std::size_t earlier) { return {Clash::FolderTaken, earlier}; }
constexpr Expected FileInTheWay(std::size_t earlier) { return {Clash::FileInTheWay, earlier}; }

struct PlanCase {
    const char* what;
    std::vector<std::string> names;  // read back through the archive reader, encodings and all
    std::vector<Expected> expected;
};

// The entries as the stub meets them: written into an archive and read back.
std::vector<ZipEntry> ReadBack(const std::vector<std::string>& names) {
    std::vector<FixtureEntry> entries;
    for (const std::string& name : names) {
        const bool folder = name.back() == '/' || name.back() == '\\';
        entries.push_back({name, folder ? std::string() : "data of " + name, 0});
    }
    const test::Bytes file = BuildZip(entries);
    ArchiveResult r = ReadZipArchive(file, 0);
    EXPECT_TRUE(r.archive) << r.error;
    return r.archive ? r.archive->entries : std::vector<ZipEntry>{};
}

TEST(EntryPlan, NamesWindowsTakesForOneFileOrForAFolderAndAFile) {
    const PlanCase cases[] = {
        {"exact duplicate", {"x.txt", "x.txt"}, {Kept, Same(0)}},
        {"with ./ in front", {"./x.txt", "x.txt"}, {Kept, Same(0)}},
        {"backslash and slash", {"d\\x.txt", "d/x.txt"}, {Kept, Same(0)}},
        {"letter case", {"Readme.txt", "readme.txt"}, {Kept, Same(0)}},
        {"letter case in a folder", {"Main/Maps/dm1.bsp", "main/maps/DM1.BSP"}, {Kept, Same(0)}},
        {"UTF-8 letter case", {"Caf\xC3\xA9.txt", "CAF\xC3\x89.TXT"}, {Kept, Same(0)}},
        {"Greek final sigma", {"\xCF\x83.txt", "\xCF\x82.txt", "\xCE\xA3.txt"}, {Kept, Same(0), Same(0)}},
        {"code page 437 letter case", {"caf\x82.txt", "CAF\x90.TXT"}, {Kept, Same(0)}},
        {"code page 437 and UTF-8 name one file", {"caf\x82.txt", "caf\xC3\xA9.txt"}, {Kept, Same(0)}},
        {"file, then a folder of that name", {"a/b", "a/b/"}, {Kept, FileInTheWay(0)}},
        {"folder, then a file of that name", {"a/b/", "a/b"}, {Kept, FolderTaken(0)}},
        {"file, then a file below it", {"a/b", "a/b/c"}, {Kept, FileInTheWay(0)}},
        {"file below, then the file of its folder's name", {"a/b/c", "A/B"}, {Kept, FolderTaken(0)}},
        {"a refused entry claims no name", {"a/b", "A/B", "a/b/c", "x./y.txt", "x/y.txt"},
         {Kept, Same(0), FileInTheWay(0), Kept, Kept}},
        {"folders meet as folders", {"d/", "D/", "d/x.txt", "D/y.txt", "./", "d/./z/", "dx.txt"},
         {Kept, Kept, Kept, Kept, Kept, Kept, Kept}},
        // Windows neither expands the sharp s nor joins composed letters.
        {"not one file on Windows", {"\xC3\x9F.txt", "SS.txt", "\xC3\xA9.txt", "e\xCC\x81.txt", "a.txt", "a.txt.txt"},
         {Kept, Kept, Kept, Kept, Kept, Kept}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ZipEntry> entries = ReadBack(c.names);
        const std::vector<PlannedEntry> plan = PlanEntries(entries);
        ASSERT_EQ(plan.size(), c.expected.size());
        for (std::size_t i = 0; i < plan.size(); ++i) {
            SCOPED_TRACE(c.names[i]);
            EXPECT_EQ(plan[i].clash, c.expected[i].clash);
            if (c.expected[i].clash == Clash::None) continue;
            EXPECT_EQ(plan[i].earlier, c.expected[i].earlier);
            EXPECT_EQ(plan[i].name.verdict, NameVerdict::Refused);
            EXPECT_TRUE(plan[i].name.relative.empty());
        }
    }
}

TEST(EntryPlan, RefusalsNameTheEarlierEntryShownSafely) {
    const std::vector<ZipEntry> entries =
        ReadBack({"Readme.txt", "readme.txt", "a/b\x7F/", "A/B\x7F", "../up.txt", "a/b\x7F/c/"});
    const std::vector<PlannedEntry> plan = PlanEntries(entries);
    EXPECT_EQ(RefusalText(entries, plan[1]), "it names the same file as the earlier \"Readme.txt\"");
    EXPECT_EQ(RefusalText(entries, plan[3]), "it names the folder made for the earlier \"a/b\\x7F/\"");
    EXPECT_EQ(RefusalText(entries, plan[4]), "the name climbs out of the folder with \"..\"");
    EXPECT_EQ(plan[5].clash, Clash::None);
}

// A path of folders of 250 UTF-16 units each, then a file: units long in
// UTF-16 below the chosen folder, as the stub would write it.
std::string PathOfUnits(std::size_t units, const std::string& character) {
    const std::size_t width = character.size() == 4 ? 2 : 1;  // a character outside the BMP takes two units
    std::string path;
    std::size_t length = 0;
    while (units - length > 251) {
        for (std::size_t i = 0; i < 250 / width; ++i) path += character;
        path += '/';
        length += 250 / width * width + 1;
    }
    while (length + width <= units) {
        path += character;
        length += width;
    }
    while (length++ < units) path += 'x';
    return path;
}

TEST(EntryPlan, RefusesAPathLongerThanWindowsAllowsWithTheFolder) {
    // The folder's units, its separator and the name, with the room the
    // stub needs to write the file: at most 32,767 UTF-16 units in all.
    const std::size_t longest = kLongestPath - kWritingRoom - 1;
    for (const std::string character : {"d", "\xC3\xA9", "\xF0\x9F\x98\x80"}) {
        const std::size_t shortest = kShortestFolder;
        const std::vector<ZipEntry> entries =
            ReadBack({PathOfUnits(longest - shortest, character), PathOfUnits(longest - shortest + 1, character)});
        const std::vector<PlannedEntry> plan = PlanEntries(entries);
        EXPECT_EQ(plan[0].name.verdict, NameVerdict::File) << character;
        EXPECT_EQ(plan[1].name.verdict, NameVerdict::Refused) << character;
        EXPECT_EQ(plan[1].name.reason, kPathTooLong);
        // In a deeper folder the first is too long as well.
        const std::vector<PlannedEntry> deeper = PlanEntries(entries, shortest + 10);
        EXPECT_EQ(deeper[0].name.verdict, NameVerdict::Refused);
        EXPECT_EQ(deeper[0].name.reason, kPathTooLong);
    }
    // A name is counted in UTF-16 units as well: 200 characters outside the
    // BMP are 400 of them.
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "\xF0\x9F\x98\x80";
    const std::vector<PlannedEntry> plan = PlanEntries(ReadBack({wide}));
    EXPECT_EQ(plan[0].name.verdict, NameVerdict::Refused);
    EXPECT_EQ(plan[0].name.reason, "a name in the path is longer than 255 characters");
}

TEST(WindowsName, DecodedAsTheStubWritesItAndFoldedAsWindowsCompares) {
    EXPECT_EQ(DecodeEntryName("caf\x82 \x90\xE1", false), L"caf\u00E9 \u00C9\u00DF");
    EXPECT_EQ(DecodeEntryName("caf\xC3\xA9 \xF0\x9F\x97\xBA", true), L"caf\u00E9 \xD83D\xDDFA");
    // Every byte of a sequence that is not UTF-8 stands for itself.
    EXPECT_EQ(DecodeEntryName("a\xC3(\xE0\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80", true),
              std::wstring(L"a\uFFFD(") + std::wstring(10, L'\uFFFD'));

    const std::pair<wchar_t, wchar_t> folds[] = {
        {L'a', L'A'},         {L'z', L'Z'},         {L'A', L'A'},          {L'0', L'0'},
        {L'\u00E9', L'\u00C9'}, {L'\u00FF', L'\u0178'}, {L'\u00DF', L'\u00DF'},  {L'\u0101', L'\u0100'},
        {L'\u0100', L'\u0100'}, {L'\u03C2', L'\u03A3'}, {L'\u0436', L'\u0416'},  {L'\u0450', L'\u0400'},
        {L'\uFF41', L'\uFF21'}, {L'\u2170', L'\u2160'}, {wchar_t(0xD801), wchar_t(0xD801)}, {L'\uFFFD', L'\uFFFD'},
    };
    for (const auto& [unit, upper] : folds) EXPECT_EQ(UpcaseUnit(unit), upper) << std::hex << static_cast<unsigned>(unit);
}

}  // namespace
}  // namespace orbx::zip
