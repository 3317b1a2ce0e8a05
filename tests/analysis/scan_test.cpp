/*
 * Runs whole map scans over a temporary folder and checks the package list, the messages and the
 * progress calls they give. The fixture writes the maps and stock lists, and each test changes the
 * input, calls Scan and looks at the members the scan filled. Map contents yield resource names,
 * stock names are left out, and include entries are applied to the maps that were found. Recorders
 * stand in for the busy window and the message boxes, so the order of calls can be compared as
 * text.
 */
#include <gtest/gtest.h>

#include "analysis/scan.h"
#include "demo/mapgen.h"
#include "tests/support/recorders.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

using mapgen::CompiledMap;
using mapgen::Entity;

std::vector<std::string> Entries(const PackageList& list) { return {list.begin(), list.end()}; }

// Holds everything a scan reads or fills. gtest builds a new fixture for each test, so changes
// made to stock or input in one test do not reach the next.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        Entity world{{{"classname", "worldspawn"}, {"sky", "Night1"}}};
        // The spellings test the ".wav" rule: "amb" and "amb.WAV" become one entry, while
        // "amb.wave" already contains ".wav" and stays as it is.
        Entity amb{{{"noise", "amb.WAV"}}}, plain{{{"noise", "amb"}}}, wave{{{"noise", "amb.wave"}}};
        Entity stockSound{{{"noise", "world/stock"}}};
        CompiledMap map;
        // "city/Wall" and "city/wall" are one texture, kept in the first spelling; "stock/floor"
        // drops out because the stock list has it in capitals.
        map.textureNames = {"city/Wall", "stock/floor", "city/wall"};
        map.entityText = mapgen::EntityText({world, amb, plain, wave, stockSound});
        mapgen::WriteFile(dir / "maps/dm1.bsp", map.bytes());
        mapgen::WriteFile(dir / "maps/Foo.BSP", map.bytes());
        mapgen::WriteFile(dir / "maps/notes.txt", "not a map");
        mapgen::WriteFile(dir / "maps/src.map", mapgen::MapSourceText({world}, {"city/WALL", "src/only"}));
        mapgen::WriteFile(dir / "maps/noext", "x");

        // The blank after "night1" makes this a different entry, so the map's sky "Night1" does
        // not count as stock here.
        stock.skys.assign({"nothing", "night1 "});
        stock.textures.assign({"STOCK/FLOOR.TGA"});
        stock.sounds.assign({"world/stock.wav"});
        input.mapDir = dir / "maps";
        // The input only points at the stock lists, so a test can reassign them after SetUp and
        // the scan sees the change.
        input.stock = &stock;
    }

    // The maps go into a member because ScanMaps takes missing ones out of that list. The package
    // list starts afresh with each scan, but recorded messages and busy calls pile up until a test
    // clears them.
    std::vector<std::string> Scan(std::vector<std::string> maps) {
        mapList = std::move(maps);
        result = ScanMaps(input, mapList, packageList, resources, busy, messages);
        return Entries(packageList);
    }

    test::TempDir dir;
    StockLists stock;
    ScanInput input;
    std::vector<std::string> mapList;
    PackageList packageList;
    MapResourceSet resources;
    test::RecordingBusy busy;
    test::RecordingMessages messages;
    ScanResult result;
};

TEST_F(ScanTest, CompiledMapGivesMapFilesSkyTexturesAndSounds) {
    // One sky name gives six faces. The sounds are walked in sorted order, so "amb" supplies the
    // spelling "amb.wav" before "amb.WAV" is reached.
    EXPECT_EQ(Scan({"dm1.bsp"}), (std::vector<std::string>{
                                     "/main/env/Night1bk.tga", "/main/env/Night1dn.tga", "/main/env/Night1ft.tga",
                                     "/main/env/Night1lf.tga", "/main/env/Night1rt.tga", "/main/env/Night1up.tga",
                                     "/main/maps/dm1.bsp", "/main/sound/amb.wav", "/main/sound/amb.wave",
                                     "/main/textures/city/Wall.tga"}));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ScanTest, StockNamesMatchWholeEntriesIgnoringCase) {
    stock.skys.assign({"NIGHT1"});
    const auto entries = Scan({"dm1.bsp"});
    // rfind with position 0 can match only at the start of the entry, so this counts entries
    // beginning with the prefix.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](auto& e) { return e.rfind("/main/env/", 0) == 0; }), 0);
}

TEST_F(ScanTest, SwitchesAndExtensions) {
    struct Case {
        const char* name;
        // The last three switches are, in order, textures, the .bsp entry and the .map entry. The
        // map file entries are made from the base name, whether or not such a file exists:
        // "notes.txt" gives notes.bsp.
        ScanSwitches on;
        std::vector<std::string> maps;
        std::vector<std::string> expected;
    } cases[] = {
        {"all off", {false, false, false, false, false}, {"dm1.bsp"}, {}},
        {"map files only, base name keeps its case", {false, false, false, true, true}, {"Foo.BSP"},
         {"/main/maps/Foo.bsp", "/main/maps/Foo.map"}},
        {"another extension is not read", {true, true, true, true, false}, {"notes.txt"}, {"/main/maps/notes.bsp"}},
        {"no extension is not read", {true, true, true, true, false}, {"noext"}, {"/main/maps/noext.bsp"}},
        {"source, textures only", {false, false, true, false, false}, {"src.map"},
         {"/main/textures/city/WALL.tga", "/main/textures/src/only.tga"}},
        {"two maps share a texture, first spelling stays", {false, false, true, false, false}, {"dm1.bsp", "src.map"},
         {"/main/textures/city/Wall.tga", "/main/textures/src/only.tga"}},
    };
    // The cases share one fixture, so an entry left over from the scan before would show up in the
    // next comparison.
    for (const auto& c : cases) {
        input.switches = c.on;
        EXPECT_EQ(Scan(c.maps), c.expected) << c.name;
    }
}

TEST_F(ScanTest, MissingMapsAreReportedThenDroppedBeforeTheIncludeList) {
    input.includeList = {"/main/pics/<map>.pcx", "/main/readme.txt", "/Main/Readme.TXT"};
    input.switches = {false, false, false, false, false};
    const auto entries = Scan({"a.bsp", "dm1.bsp", "b.bsp", "c.map"});
    // Two blanks stand between the last name and "not found"; the comparison is exact and needs
    // both.
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"a.bsp b.bsp c.map  not found and will be removed from map list."});
    EXPECT_EQ(messages.messages[0].kind, MessageKind::Information);
    EXPECT_EQ(mapList, std::vector<std::string>{"dm1.bsp"});
    // These are places in the list as it was passed, not in the shortened one: dm1.bsp held place
    // 1.
    EXPECT_EQ(result.missing, (std::vector<std::size_t>{0, 2, 3}));
    // The rule is expanded for dm1.bsp alone, as the missing maps are gone by then, and the two
    // spellings of the readme count once.
    EXPECT_EQ(entries, (std::vector<std::string>{"/main/pics/dm1.pcx", "/main/readme.txt"}));
}

TEST_F(ScanTest, BusyWindowFollowsEveryMap) {
    Scan({"dm1.bsp", "gone.bsp"});
    // The maximum is the number of maps passed, and the position moves on for a missing map too,
    // so it reaches the maximum.
    EXPECT_EQ(busy.calls, (std::vector<std::string>{"caption Scanning Map Files", "msg1 Scanning file:", "max 2", "show",
                                                    "msg2 dm1.bsp", "pos 1", "repaint", "msg2 gone.bsp", "pos 2",
                                                    "repaint", "hide"}));
    busy.calls.clear();
    input.includeList = {"/x/<MAP>.txt", "/plain.txt"};
    // With no maps the rule expands to nothing, but the plain entry still goes in, and the window
    // is still shown and hidden.
    EXPECT_EQ(Scan({}), std::vector<std::string>{"/plain.txt"});
    EXPECT_EQ(busy.calls, (std::vector<std::string>{"caption Scanning Map Files", "msg1 Scanning file:", "max 0",
                                                    "show", "hide"}));
}

TEST_F(ScanTest, ABrokenMapStillGivesItsMapFilesAndTheScanGoesOn) {
    // The file ends after these four bytes, so the reader fails on it, yet the file exists and is
    // not reported as missing.
    mapgen::WriteFile(dir / "maps/broken.bsp", "IBSP");
    const auto entries = Scan({"broken.bsp", "dm1.bsp"});
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"File I/O error."});
    EXPECT_TRUE(result.readerFailed);
    // The sky comes from dm1.bsp, which shows that the map after the broken one was still read.
    EXPECT_EQ(entries.front(), "/main/env/Night1bk.tga");
    EXPECT_NE(std::find(entries.begin(), entries.end(), "/main/maps/broken.bsp"), entries.end());
}

// A list that names one map many times (in any letter case) gives what the
// map gives once: it is read once, and a reader's failure is told once. The
// resources left behind are still the last map's.
TEST_F(ScanTest, AMapNamedAgainIsReadOnceAndTheLastMapLeavesItsResources) {
    mapgen::WriteFile(dir / "maps/broken.bsp", "IBSP");
    const auto once = Scan({"broken.bsp", "dm1.bsp", "src.map"});
    EXPECT_TRUE(resources.sounds.empty());  // src.map's, read last
    // The first scan has already recorded the broken map's message, which would otherwise be
    // counted with the second scan's.
    messages.messages.clear();

    const auto again = Scan({"broken.bsp", "dm1.bsp", "BROKEN.bsp", "src.map", "broken.bsp", "DM1.bsp"});
    EXPECT_EQ(again, once);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"File I/O error."});
    EXPECT_TRUE(result.readerFailed);
    // The four include the stock sound, since the resources hold what the map names before stock
    // names are left out.
    EXPECT_EQ(resources.sounds.size(), 4u);  // DM1.bsp's, the last map
    // Repeats are skipped when reading but stay in the map list; only missing maps are removed
    // from it.
    EXPECT_EQ(mapList.size(), 6u);
}

TEST_F(ScanTest, MapNamesAreFoundIgnoringCase) {
    input.switches = {false, false, true, false, false};
    // The file on disk is "dm1.bsp". It is found by ignoring case, and the list below keeps the
    // name as it was asked.
    EXPECT_EQ(Scan({"DM1.bsp"}), std::vector<std::string>{"/main/textures/city/Wall.tga"});
    EXPECT_EQ(mapList, std::vector<std::string>{"DM1.bsp"});
}

TEST(SoundFileName, WavAnywhereIgnoringCaseKeepsTheName) {
    EXPECT_EQ(SoundFileName("amb.WAV"), "amb.WAV");
    EXPECT_EQ(SoundFileName("amb"), "amb.wav");
    // ".wav" is looked for anywhere in the name, not just at its end, so ".wave" gets nothing
    // added.
    EXPECT_EQ(SoundFileName("amb.wave"), "amb.wave");
    EXPECT_EQ(SoundFileName(""), ".wav");
}

}  // namespace
}  // namespace orbx
