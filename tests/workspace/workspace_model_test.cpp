// The workspace model's commands without a window: the steps each runs and
// their order, and what they do to the map list, the include list and the
// package.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "tests/support/file_text.h"
#include "tests/workspace/workspace_fixture.h"

namespace orbx::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Each TEST_F gets its own object, and with it a fresh scratch install, state and model, so no
// test sees another's lists. The protected base lets the test bodies use the fixture's members
// directly.
class WorkspaceCommands : public ::testing::Test, protected WorkspaceFixture {};

// A plain TEST, because each row of the table needs a new WorkspaceFixture of its own. An exact
// comparison of the step lists catches a step that is missing, doubled or out of place.
TEST(WorkspaceSteps, EachCommandRunsItsStepsInTheirOrder) {
    struct Case {
        const char* command;
        Strings maps;     // listed before the command
        Strings include;  // listed before the command
        std::function<void(WorkspaceModel&)> run;
        Strings steps;
    };
    // A command that rescans gives these three steps. Those that replace or shorten the map list
    // add "preview" at the end, since the map shown may be gone.
    const Strings scanned = {"map buttons", "scanned", "refresh"};
    const Strings scannedAndPreview = {"map buttons", "scanned", "refresh", "preview"};
    const Case cases[] = {
        {"add", {}, {}, [](WorkspaceModel& m) { m.AddMaps({"dm1.bsp"}); }, scanned},
        {"add of nothing", {"dm1.bsp"}, {}, [](WorkspaceModel& m) { m.AddMaps({}); }, scanned},
        {"delete", {"dm1.bsp"}, {}, [](WorkspaceModel& m) { m.RemoveMaps({0}); }, scannedAndPreview},
        {"clear", {"dm1.bsp"}, {}, [](WorkspaceModel& m) { m.ClearMaps(); }, scannedAndPreview},
        {"load", {}, {}, [](WorkspaceModel& m) { m.LoadMapList({"dm2.bsp"}); }, scannedAndPreview},
        {"switch", {"dm1.bsp"}, {}, [](WorkspaceModel& m) { m.SwitchClicked(); }, scanned},
        {"switch without maps", {}, {}, [](WorkspaceModel& m) { m.SwitchClicked(); }, {}},
        {"include delete", {}, {"/a.txt", "/b.txt"}, [](WorkspaceModel& m) { m.RemoveIncludeEntries({1}); },
         {"include- 1", "include buttons", "refresh"}},
        {"include delete of nothing", {}, {"/a.txt"}, [](WorkspaceModel& m) { m.RemoveIncludeEntries({}); },
         {"include buttons", "refresh"}},
        {"include clear", {}, {"/a.txt", "/b.txt"}, [](WorkspaceModel& m) { m.ClearIncludeList(); },
         {"include- 0 1", "include buttons", "refresh", "include buttons"}},
        {"include load", {}, {"/a.txt"},
         [](WorkspaceModel& m) { m.LoadIncludeList([] { return Strings{"/c.txt"}; }); },
         {"include- 0", "include buttons", "refresh", "include buttons", "include+ /c.txt", "refresh"}},
        {"include load into an empty list", {}, {},
         [](WorkspaceModel& m) { m.LoadIncludeList([] { return Strings{"/c.txt"}; }); },
         {"include+ /c.txt", "refresh"}},
        {"also include's OK", {}, {}, [](WorkspaceModel& m) { m.IncludeDialogAccepted(); }, {"refresh"}},
    };
    // Maps().Add lists a name without running a command, so a row starts with its maps listed but
    // not scanned. Clearing the steps afterwards drops whatever the setup recorded, which leaves
    // only the steps of the command under test.
    for (const Case& c : cases) {
        WorkspaceFixture f;
        for (const auto& name : c.maps) f.model.Maps().Add(name);
        for (const auto& entry : c.include) f.model.AddToIncludeList(entry);
        f.view.steps.clear();
        c.run(f.model);
        EXPECT_EQ(f.view.steps, c.steps) << c.command;
    }
}

// The expected package shows three rules of the scan. The sky "night" becomes six env files,
// "e1/stock" is left out as a stock texture, and city/floor.tga is listed although the fixture
// writes no such file. The single caption shows that one scan ran.
TEST_F(WorkspaceCommands, AddScansTheChosenMapsIntoThePackage) {
    model.AddMaps({"dm1.bsp"});
    EXPECT_EQ(model.MapList(), Strings{"dm1.bsp"});
    EXPECT_EQ(Packages(), Dm1Packages());
    EXPECT_EQ(busy.with("caption"), Strings{"caption Scanning Map Files"});
}

// The second call adds to a list that already holds dm1.bsp, so new names have to be merged into
// place and not appended. Dm1.BSP differs only in case and is dropped, and "B.map" lands between
// "a_first" and "dm1" because the order ignores case too.
TEST_F(WorkspaceCommands, AddKeepsTheMapListSortedAndSkipsNamesListedInOtherCase) {
    mapgen::WriteFile(dir / "Dravik/main/maps/Dm1.BSP", "x");
    mapgen::WriteFile(dir / "Dravik/main/maps/a_first.bsp", CompiledMapBytes("", {}, {}));
    mapgen::WriteFile(dir / "Dravik/main/maps/B.map", "{\n}\n");
    mapgen::WriteFile(dir / "Dravik/main/maps/dm_canyon.bsp", CompiledMapBytes("", {}, {}));
    model.AddMaps({"dm1.bsp"});
    model.AddMaps({"Dm1.BSP", "dm_canyon.bsp", "B.map", "a_first.bsp"});
    // The order orbx gives its MAP arguments: "_" after the digits.
    EXPECT_EQ(model.MapList(), (Strings{"a_first.bsp", "B.map", "dm1.bsp", "dm_canyon.bsp"}));
}

// The map list is sorted, so row 1 is dm2.bsp, and after its removal dm1.bsp is still row 0. The
// texture city/wall1.tga, which both maps use, has to stay as long as dm1 is listed. The include
// entry comes first in the expected package because "/docs" sorts before "/main".
TEST_F(WorkspaceCommands, DeleteTakesTheMapsShareOutAndKeepsTheIncludeEntries) {
    mapgen::WriteFile(dir / "Dravik/docs/readme.tga", "x");
    model.AddToIncludeList("/docs/readme.tga");
    model.AddMaps({"dm1.bsp", "dm2.bsp"});
    EXPECT_TRUE(Has("/main/textures/dm2/door.tga"));

    model.RemoveMaps({1});
    EXPECT_EQ(model.MapList(), Strings{"dm1.bsp"});
    Strings expected = Dm1Packages();
    expected.insert(expected.begin(), "/docs/readme.tga");
    EXPECT_EQ(Packages(), expected);

    model.RemoveMaps({0});
    EXPECT_TRUE(model.MapList().empty());
    EXPECT_EQ(Packages(), Strings{"/docs/readme.tga"});
}

// An entry with <MAP> stands for one path per listed map, here /main/maps/dm1.txt. With no maps
// left it gives nothing, while an entry without the placeholder does not depend on the maps and
// stays.
TEST_F(WorkspaceCommands, ClearEmptiesTheMapListAndKeepsOnlyPlainIncludeEntries) {
    model.AddToIncludeList("/main/maps/<MAP>.txt");
    model.AddToIncludeList("/docs/readme.txt");
    model.AddMaps({"dm1.bsp"});
    EXPECT_TRUE(Has("/main/maps/dm1.txt"));

    // Forgets the calls of the scan that AddMaps ran, so that the first "max" found below belongs
    // to the scan of ClearMaps.
    busy.calls.clear();
    model.ClearMaps();
    EXPECT_TRUE(model.MapList().empty());
    EXPECT_EQ(Packages(), Strings{"/docs/readme.txt"});
    // The scan's busy window opens with maximum 0 even for no maps.
    EXPECT_EQ(busy.with("max").front(), "max 0");
}

// The two missing maps come about differently: dm2.bsp was scanned once and then deleted, and
// gone.bsp never existed. The rescan reports both in one message, in list order, and goes on with
// dm1.bsp.
TEST_F(WorkspaceCommands, MissingMapsAreReportedAndLeaveTheMapList) {
    model.AddMaps({"dm1.bsp", "dm2.bsp"});
    fs::remove(dir / "Dravik/main/maps/dm2.bsp");
    model.Maps().Add("gone.bsp");
    model.SwitchClicked();
    EXPECT_EQ(messages.texts(), Strings{"dm2.bsp gone.bsp  not found and will be removed from map list."});
    EXPECT_EQ(messages.messages[0].kind, MessageKind::Information);
    EXPECT_EQ(model.MapList(), Strings{"dm1.bsp"});
}

TEST_F(WorkspaceCommands, TheSwitchesCountFromTheNextScanAndRescanOnlyWithMaps) {
    // No maps: nothing runs.
    state.packageList.add("/kept.txt");
    // The model asks the view for its switches, so setting them here is like ticking a box in the
    // window. The new value counts only once a scan reads it.
    view.switches.textures = false;
    model.SwitchClicked();
    EXPECT_TRUE(busy.calls.empty());
    EXPECT_EQ(Packages(), Strings{"/kept.txt"});

    // This first real scan builds the package anew. /kept.txt, which comes from neither a map nor
    // the include list, is therefore not in the exact list compared further down.
    model.AddMaps({"dm1.bsp"});
    for (const auto& entry : Packages()) EXPECT_EQ(entry.find("/main/textures/"), std::string::npos) << entry;

    busy.calls.clear();
    // Three switches change but one click runs a single scan. With sky off the six env files go,
    // and with map on dm1.map is listed although the fixture writes no such file.
    view.switches.sky = false;
    view.switches.map = true;
    view.switches.textures = true;
    model.SwitchClicked();
    EXPECT_EQ(busy.with("caption Scanning").size(), 1u);
    EXPECT_EQ(Packages(), (Strings{"/main/maps/dm1.bsp", "/main/maps/dm1.map", "/main/sound/amb/wind.wav",
                                   "/main/textures/city/floor.tga", "/main/textures/city/wall1.tga"}));
}

// The include list keeps the order in which entries were added, so rows 0 and 1 are the Readme
// pattern and the wall texture. The placeholder is written <Map> here and <MAP> elsewhere, and
// both work. One pattern row gave two package paths, one for each map, and both have to go with
// it.
TEST_F(WorkspaceCommands, IncludeDeleteRemovesWhatTheChosenEntriesGave) {
    for (const char* entry : {"/main/maps/Readme_<Map>.txt", "/main/textures/city/wall1.tga", "/extra/a.txt"})
        model.AddToIncludeList(entry);
    model.AddMaps({"dm1.bsp", "dm2.bsp"});
    ASSERT_TRUE(Has("/main/maps/Readme_dm1.txt") && Has("/main/maps/Readme_dm2.txt") && Has("/extra/a.txt"));

    busy.calls.clear();
    model.RemoveIncludeEntries({0, 1});
    EXPECT_EQ(model.IncludeList(), Strings{"/extra/a.txt"});
    EXPECT_FALSE(Has("/main/maps/Readme_dm1.txt"));
    EXPECT_FALSE(Has("/main/maps/Readme_dm2.txt"));
    // Also a path that a map needs, until the next scan.
    EXPECT_FALSE(Has("/main/textures/city/wall1.tga"));
    EXPECT_TRUE(Has("/extra/a.txt"));
    // The paths were taken out of the package directly, without a scan. That is why the wall
    // texture stays away until the SwitchClicked below rescans the maps that use it.
    EXPECT_TRUE(busy.calls.empty());

    model.SwitchClicked();
    EXPECT_TRUE(Has("/main/textures/city/wall1.tga"));

    // Nothing chosen: the package stays.
    const Strings before = Packages();
    model.RemoveIncludeEntries({});
    EXPECT_EQ(model.IncludeList(), Strings{"/extra/a.txt"});
    EXPECT_EQ(Packages(), before);
}

// /extra/a.txt is listed twice. Clearing must take it out of the package whatever the number of
// repeats, which leaves exactly what dm1 alone gives.
TEST_F(WorkspaceCommands, IncludeClearRemovesEveryContributionRepeatsToo) {
    for (const char* entry : {"/main/maps/<MAP>.txt", "/extra/a.txt", "/extra/a.txt"}) model.AddToIncludeList(entry);
    model.AddMaps({"dm1.bsp"});
    model.ClearIncludeList();
    EXPECT_TRUE(model.IncludeList().empty());
    EXPECT_EQ(Packages(), Dm1Packages());
}

TEST_F(WorkspaceCommands, AnIncludeListThatCannotBeReadLeavesTheListEmptyAndItsShareGone) {
    model.AddToIncludeList("/main/maps/<MAP>.txt");
    model.AddToIncludeList("/extra/a.txt");
    model.AddMaps({"dm1.bsp"});
    ASSERT_TRUE(Has("/main/maps/dm1.txt") && Has("/extra/a.txt"));

    // The list comes from a callback, so a reader that throws stands in for a file that cannot be
    // opened. The exception reaches the caller, and the old entries and their paths are gone by
    // then; they are not put back.
    EXPECT_THROW(model.LoadIncludeList([]() -> Strings { throw std::runtime_error("Cannot open file x.dil"); }),
                 std::runtime_error);
    EXPECT_TRUE(model.IncludeList().empty());
    EXPECT_EQ(Packages(), Dm1Packages());

    // A list that loads goes into the package as it stands, without a scan.
    busy.calls.clear();
    // Repeated entries stay repeated in the include list. dm1.bsp is still listed from above, so
    // the placeholder has a map to expand to.
    model.LoadIncludeList([] { return Strings{"/main/maps/<MAP>.txt", "/main/maps/<MAP>.txt"}; });
    EXPECT_EQ(model.IncludeList(), (Strings{"/main/maps/<MAP>.txt", "/main/maps/<MAP>.txt"}));
    EXPECT_TRUE(Has("/main/maps/dm1.txt"));
    EXPECT_TRUE(busy.calls.empty());
}

// The grid's tooltip tells why a row is there: the last scan's share, and
// the include list as it is now, edits since the scan included.
TEST_F(WorkspaceCommands, AnEntrysSourcesAreTheScansAndTheIncludeListsAsItIsNow) {
    model.AddToIncludeList("/main/maps/<MAP>.txt");
    model.AddToIncludeList("/main/textures/city/wall1.tga");
    model.AddMaps({"dm1.bsp"});
    // Gives the source kinds in the order SourcesOf returns them, so the comparisons below also
    // fix that the scan's share comes before the include list's. A placeholder entry is named
    // "rule" and a plain one "include".
    const auto kinds = [&](const std::string& entry) {
        Strings names;
        for (const EntrySource& source : model.SourcesOf(entry)) names.push_back(SourceKindName(source.kind));
        return names;
    };
    EXPECT_EQ(kinds("/main/textures/city/wall1.tga"), (Strings{"texture", "include"}));
    EXPECT_EQ(kinds("/main/maps/dm1.txt"), Strings{"rule"});

    // Deleting the include entries takes their share away at once, but "texture" remains, because
    // it comes from the last scan and no new one has run.
    model.RemoveIncludeEntries({0, 1});
    EXPECT_EQ(kinds("/main/textures/city/wall1.tga"), Strings{"texture"});
    EXPECT_TRUE(kinds("/main/maps/dm1.txt").empty());
}

TEST_F(WorkspaceCommands, StockListsFromTheInstallKeepTheOldOnesAsCopiesAndWaitForTheNextScan) {
    mapgen::WriteFile(dir / "textures.txt", "e1/stock.tga\r\n");
    mapgen::WriteFile(dir / "Dravik/main/textures/own/loose.tga", "x");
    model.AddMaps({"dm1.bsp"});
    const Strings before = Packages();

    // The new lists replace the ones in memory as well as those on disk, and lookups ignore case.
    // city/wall1.tga is now a stock name, so a rescan would drop it from the package; the
    // unchanged package shows that none ran.
    const auto outcome = model.MakeStockLists(true);
    ASSERT_EQ(outcome.result, WorkspaceModel::StockListsOutcome::Result::Written);
    EXPECT_EQ(outcome.stock.looseFolders, 2u);  // sound and textures
    EXPECT_EQ(ReadText(dir / "textures.txt"), "city/wall1.tga\r\nown/loose.tga\r\n");
    EXPECT_EQ(ReadText(dir / "textures.txt.bak"), "e1/stock.tga\r\n");
    EXPECT_TRUE(state.stock.textures.contains("OWN/LOOSE.TGA"));
    EXPECT_EQ(Packages(), before);  // nothing rescanned
}

TEST_F(WorkspaceCommands, StockListsThatCannotBeHadWriteNoList) {
    // A game archive that cannot be read: its names would be missing.
    mapgen::WriteFile(dir / "Dravik/main/pak0.pak", "not an archive");
    mapgen::WriteFile(dir / "skys.txt", "mine\r\n");
    // The archive is read before any list is touched, so the user's skys.txt keeps its text and
    // gets no .bak copy.
    EXPECT_EQ(model.MakeStockLists(true).result, WorkspaceModel::StockListsOutcome::Result::ArchiveUnreadable);
    EXPECT_EQ(ReadText(dir / "skys.txt"), "mine\r\n");
    EXPECT_FALSE(fs::exists(dir / "skys.txt.bak"));

    // A working folder that is gone names the list it could not write.
    fs::remove(dir / "Dravik/main/pak0.pak");
    state.workingFolder = dir / "gone";
    const auto outcome = model.MakeStockLists(true);
    EXPECT_EQ(outcome.result, WorkspaceModel::StockListsOutcome::Result::NotWritten);
    EXPECT_EQ(outcome.unwritable, dir / "gone");
}

TEST_F(WorkspaceCommands, StockListsAreOfferedAtAFirstStartOrOverTheShippedListsWhenTheInstallHasStock) {
    // The install has no pak file here, only one loose texture and one loose sound, and that
    // already counts as stock content.
    EXPECT_TRUE(model.OfferStockListsAtStart(true));
    // The user's own lists: the install is not looked at.
    mapgen::WriteFile(dir / "skys.txt", "mine\r\n");
    EXPECT_FALSE(model.OfferStockListsAtStart(false));
    // An install without stock content has nothing to offer.
    state.installDir = (dir / "empty install").string();
    fs::create_directories(state.installDir);
    EXPECT_FALSE(model.OfferStockListsAtStart(true));
}

TEST_F(WorkspaceCommands, ListChoosersStartInTheWorkingFolderOrUnderAWorkspaceInTheFolderLastUsed) {
    // With pickerHome unset, choosers start in the working folder, and remembering a folder writes
    // nothing to orbx.ini.
    EXPECT_EQ(model.ListChooserFolder(), dir.path());
    model.RememberListFolder(dir / "lists/maps.dml");
    EXPECT_EQ(ReadText(dir / "orbx.ini").find("LastListFolder"), std::string::npos);

    // Started from the menu: home, then the folder of the list last used.
    state.pickerHome = dir / "home";
    EXPECT_EQ(model.ListChooserFolder(), dir / "home");
    fs::create_directories(dir / "lists");
    // Takes the path of a list file and keeps its parent folder. The folder has to exist to be
    // offered again, but maps.dml itself is never created here.
    model.RememberListFolder(dir / "lists/maps.dml");
    EXPECT_EQ(model.ListChooserFolder(), dir / "lists");
    // A folder orbx.ini cannot keep is not remembered; the last one stays.
    model.RememberListFolder(dir / "two\nlines/maps.dml");
    EXPECT_EQ(model.ListChooserFolder(), dir / "lists");
    // A remembered folder that is gone starts at home again.
    fs::remove(dir / "lists");
    EXPECT_EQ(model.ListChooserFolder(), dir / "home");
}

}  // namespace
}  // namespace orbx::test
