// The package contents grid's rows: the cell texts of an entry, the
// "Exists" test under the install directory, and the refresh with its busy
// window figures and its sort.

#include <gtest/gtest.h>

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "analysis/install_files.h"
#include "common/named_files.h"
#include "tests/ui/support.h"
#include "ui/package/package_grid.h"
#include "ui/package/sort_grid.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

using ui::PackageRowTexts;

// One table row: the install directory and package entry that go in, and the file name, extension
// and folder texts that must come out.
struct CellCase {
    const char* installDir;
    const char* entry;
    PackageRowTexts expected;
};

class CellTexts : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellTexts, SplitTheShownPath) {
    const CellCase& c = GetParam();
    // The path is joined first and cut afterwards. "/g" and "/main/maps/dm.1.bsp" make
    // "/g/main/maps/dm.1.bsp"; the last "/" ends the folder and the last dot starts the extension,
    // leaving "dm.1" and "bsp". The dot belongs to neither cell, so "x." has an empty extension
    // and ".tga" an empty name.
    EXPECT_EQ(ui::SplitShownPath(ui::ShownPackagePath(c.installDir, c.entry)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, CellTexts,
    ::testing::Values(
        CellCase{"/games/dravik", "/main/textures/wall.tga", {"wall", "tga", "/games/dravik/main/textures"}},
        CellCase{"/g", "/main/maps/dm.1.bsp", {"dm.1", "bsp", "/g/main/maps"}},
        CellCase{"/g", "/main/readme", {"readme", "", "/g/main"}},
        CellCase{"/g", "/main/pics/x.", {"x", "", "/g/main/pics"}},
        CellCase{"/g", "/main/env/.tga", {"", "tga", "/g/main/env"}},
        // A backslash in an entry is a folder separator, shown as "/".
        CellCase{"/g", "/main/pics\\x.pcx", {"x", "pcx", "/g/main/pics"}},
        CellCase{"/g", "/main/pics/x.pcx", {"x", "pcx", "/g/main/pics"}},
        // Without an install directory the entry stands alone, from the root.
        CellCase{"", "/main/x.tga", {"x", "tga", "/main"}},
        CellCase{"", "/x.tga", {"x", "tga", "/"}},
        CellCase{"", "x.tga", {"x", "tga", ""}},
        // An install directory given with a closing "/" shows no "//".
        CellCase{"/g/", "/x.tga", {"x", "tga", "/g"}},
        CellCase{"/g//", "/main/x.tga", {"x", "tga", "/g/main"}},
        CellCase{"/", "/main/x.tga", {"x", "tga", "/main"}},
        CellCase{"/g/", "x.tga", {"x", "tga", "/g"}},
        // A separator after another one within the entry stays in the folder text.
        CellCase{"/g", "//x.tga", {"x", "tga", "/g//"}}),
    [](const auto& info) {
        // The leading index keeps the names unique, as GoogleTest demands: "pics\x.pcx" and
        // "pics/x.pcx" become the same text once their separators turn into underscores.
        std::string name = std::to_string(info.index) + "_" + info.param.installDir + "_" + info.param.entry;
        // GoogleTest takes only letters, digits and underscores here. The cast matters because
        // isalnum is undefined for a negative char.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

class InstallFiles : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(dir / "main/Textures/City/Wall1.TGA", "t");
        WriteBytes(dir / "main/maps/dm1.bsp", "m");
        // Folders named like files, so that a match on the name alone would give a wrong "exists".
        fs::create_directories(dir / "main/maps/folder.bsp");
        fs::create_directories(dir / "main/pics/a_dir.pcx");
        WriteBytes(dir / "main/pics/b.pcx", "p");
    }
    TempDir dir;
};

TEST_F(InstallFiles, ExistsMeansARegularFileFoundIgnoringCase) {
    InstallFileFinder finder(dir.path());
    EXPECT_TRUE(finder.Exists("/main/maps/dm1.bsp"));
    EXPECT_TRUE(finder.Exists("/main/textures/city/wall1.tga"));
    // Case and separators may both differ from the disk: this entry reaches
    // main/Textures/City/Wall1.TGA.
    EXPECT_TRUE(finder.Exists("/MAIN/TEXTURES\\CITY\\WALL1.tga"));
    EXPECT_FALSE(finder.Exists("/main/maps/folder.bsp"));
    EXPECT_FALSE(finder.Exists("/main/maps/dm2.bsp"));
    EXPECT_FALSE(finder.Exists("/nothing/here/dm1.bsp"));
    // Wildcards are accepted in the last part of the entry. "b.*" finds b.pcx, while "a_*" meets
    // nothing but the folder a_dir.pcx and so fails.
    EXPECT_TRUE(finder.Exists("/main/pics/b.*"));
    EXPECT_FALSE(finder.Exists("/main/pics/a_*"));
    EXPECT_FALSE(finder.Exists("/main/pics/z?.pcx"));
}

TEST_F(InstallFiles, ResolvesAsTheSharedCaseInsensitiveLookupDoes) {
    InstallFileFinder finder(dir.path());
    // The finder must agree with ResolveUnder on awkward entries too: a folder that is missing
    // halfway, backslashes without a leading separator, and a ".." step.
    for (const char* entry : {"/main/textures/city/wall1.tga", "/main/Textures/missing/x.tga", "main\\maps\\DM1.BSP",
                              "/main/maps/../maps/dm1.bsp"})
        EXPECT_EQ(finder.Resolve(entry), ResolveUnder(dir.path(), entry, true)) << entry;
}

// The maximum is the entry count divided by ten, rounded down: 9 entries give 0 and 25 give 2.
struct RefreshFigures {
    int entries;
    int maximum;
};

class RefreshBusyWindow : public ::testing::TestWithParam<RefreshFigures> {};

TEST_P(RefreshBusyWindow, CountsInTensButFollowsEveryEntry) {
    const int n = GetParam().entries;
    PackageList list;
    // The changing first letter varies the names, and the number keeps them distinct after the
    // alphabet wraps at 26.
    for (int i = 0; i < n; ++i) list.add("/main/t/" + std::string(1, char('a' + i % 26)) + std::to_string(i) + ".tga");
    ui::TSortGrid grid;
    RecordingBusy busy;
    // The install directory does not exist; the busy window's figures must not depend on files
    // being found.
    ui::FillPackageGrid(grid, list, "/nowhere", busy);

    EXPECT_EQ(busy.calls.front(), "caption Updating Custom List");
    EXPECT_EQ(busy.with("msg1"), std::vector<std::string>{"msg1 Updating file:"});
    EXPECT_EQ(busy.with("max"), std::vector<std::string>{"max " + std::to_string(GetParam().maximum)});
    std::vector<std::string> positions, texts;
    int i = 0;
    for (const auto& entry : list) {
        // A position is expected for each entry, even when it repeats the one before. With 25
        // entries that is ten times 0, ten times 1 and five times 2.
        positions.push_back("pos " + std::to_string(i++ / 10));
        texts.push_back("msg2 " + entry);
    }
    EXPECT_EQ(busy.with("pos"), positions);
    EXPECT_EQ(busy.with("msg2"), texts);
    EXPECT_EQ(busy.calls.back(), "hide");
    // Row 0 holds the headings, hence one row more than there are entries.
    EXPECT_EQ(grid.RowCount(), n + 1);
}

TEST(RefreshBusyWindow, PaintsShowTheEntryAtHandWithItsPosition) {
    PackageList list;
    // Counting from 1000 keeps the number four digits long, so it can be cut out of the painted
    // text at a fixed place.
    for (int i = 0; i < 300; ++i) list.add("/main/t/" + std::to_string(1000 + i) + ".tga");
    ui::TSortGrid grid;
    ui::TFormUpdate window;
    RecordingBusy busy(&window);
    // What reaches the screen: the second line and the bar at each paint.
    struct Frames final : QObject {
        // An event filter runs before the label handles its own Paint event, so it reads the text
        // and bar value that belong to that paint. Returning false lets the painting go on.
        explicit Frames(ui::TFormUpdate& w) : window(w) { w.Msg2->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) shown.push_back({window.Msg2->text(), window.ProgressBar->value()});
            return false;
        }
        ui::TFormUpdate& window;
        std::vector<std::pair<QString, int>> shown;
    } frames(window);
    ui::FillPackageGrid(grid, list, "/nowhere", busy);

    ASSERT_FALSE(frames.shown.empty()) << "the busy window never reached the screen";
    EXPECT_EQ(frames.shown.front(), std::make_pair(QString("/main/t/1000.tga"), 0));
    // Not all entries need to be painted, but a painted one must carry its own position.
    // "/main/t/" is 8 characters long, so "/main/t/1042.tga" yields 1042, index 42 and position 4.
    // Comparing the rebuilt text catches a label that did not parse.
    for (const auto& [text, position] : frames.shown) {
        const int i = text.mid(8, 4).toInt() - 1000;
        EXPECT_EQ(text, "/main/t/" + QString::number(1000 + i) + ".tga");
        EXPECT_EQ(position, i / 10) << text.toStdString();
    }
    EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Sizes, RefreshBusyWindow,
                         ::testing::Values(RefreshFigures{1, 0}, RefreshFigures{9, 0}, RefreshFigures{25, 2}),
                         [](const auto& info) { return std::to_string(info.param.entries) + "Entries"; });

TEST(RefreshGrid, RowsSortedByTheSortColumnWithRowOneSelected) {
    TempDir install;
    // Just this spelling with this name exists on disk, so one row of three must say "Yes".
    WriteBytes(install / "main/textures/Wall.tga", "x");
    PackageList list;
    for (const char* entry : {"/main/textures/walls.tga", "/main/textures/Wall.tga", "/main/sound/wall.wav"})
        list.add(entry);
    ui::TSortGrid grid;
    grid.SetColCount(4);
    std::vector<int> selectedRows;
    // The handler has to be set before the fill, because the selection it records is made during
    // the fill.
    grid.OnSelectCell = [&](ui::TSortGrid&, int, int row, bool&) { selectedRows.push_back(row); };
    RecordingBusy busy;
    ui::FillPackageGrid(grid, list, install.path().string(), busy);

    const std::string root = install.path().string();
    // Plain byte order would put "Wall" before "wall"; here the lower case name leads, and the
    // longer "walls" follows both.
    const QStringList expected[] = {
        {"wall", "wav", QString::fromStdString(root + "/main/sound"), "No"},
        {"Wall", "tga", QString::fromStdString(root + "/main/textures"), "Yes"},
        {"walls", "tga", QString::fromStdString(root + "/main/textures"), "No"},
    };
    for (int row = 1; row <= 3; ++row) {
        QStringList cells;
        for (int col = 0; col < 4; ++col) cells << grid.Cell(col, row);
        EXPECT_EQ(cells, expected[row - 1]) << "row " << row;
    }
    ASSERT_FALSE(selectedRows.empty());
    // Earlier selections are allowed while the rows are being built; what counts is that the last
    // one is row 1.
    EXPECT_EQ(selectedRows.back(), 1);
    EXPECT_EQ(grid.Row(), 1);
}

// The refresh sorts by the column the user chose last, always ascending and
// with letter case counting, whatever the last header click used.
TEST(RefreshGrid, SortsAscendingWithCaseByTheUsersColumn) {
    Workspace ws;
    TempDir markers;
    FormHarness form(ws.folder(), markers.path());
    ui::TSortGrid& grid = *Controls(*form).SortGridFiles;
    form->resize(900, 600);
    form->show();
    const auto names = [&] {
        QStringList column;
        for (int row = 1; row < grid.RowCount(); ++row) column << grid.Cell(0, row);
        return column;
    };
    // The click goes to the header's viewport, which receives the mouse in Qt's scrolling views,
    // 20 pixels into the section and halfway down.
    const auto clickHeader = [&](int col, Qt::MouseButton button) {
        QHeaderView* header = grid.horizontalHeader();
        QTest::mouseClick(header->viewport(), button, {},
                          {header->sectionViewportPosition(col) + 20, header->height() / 2});
    };

    // Lower case first only between names equal but for case.
    for (const char* entry : {"/a/walls.tga", "/b/Wall.tga", "/c/wall.tga", "/d/Vault.tga", "/e/wallpaper.tga"})
        form.state.packageList.add(entry);
    form->RefreshPackageGrid();
    // Letters are compared without case first: "wallpaper" precedes "walls" because p comes before
    // s, and case decides just between "wall" and "Wall".
    EXPECT_EQ(names(), (QStringList{"Vault", "wall", "Wall", "wallpaper", "walls"}));

    // Numbers: numeric on a header click, text at the refresh.
    form.state.packageList.clear();
    for (const char* entry : {"/m/10.bsp", "/m/2.bsp", "/m/1.bsp"}) form.state.packageList.add(entry);
    form->RefreshPackageGrid();
    clickHeader(0, Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"1", "2", "10"}));
    form->RefreshPackageGrid();
    // As text, "10" comes before "2" because its first character is smaller.
    EXPECT_EQ(names(), (QStringList{"1", "10", "2"}));

    // A right click on "Exists" sorts descending; the refresh keeps the
    // column but sorts ascending again, and the arrow points up.
    WriteBytes(ws.install / "main/x/b.tga", "x");
    WriteBytes(ws.install / "main/x/d.tga", "x");
    form.state.packageList.clear();
    for (const char* entry : {"/main/x/a.tga", "/main/x/b.tga", "/main/x/c.tga", "/main/x/d.tga"})
        form.state.packageList.add(entry);
    form->RefreshPackageGrid();
    clickHeader(3, Qt::RightButton);
    EXPECT_EQ(names(), (QStringList{"b", "d", "a", "c"}));
    form->RefreshPackageGrid();
    EXPECT_EQ(grid.SortColumn(), 3);
    EXPECT_EQ(grid.SortDirection(), ui::sdAscending);
    EXPECT_EQ(static_cast<ui::SortGridHeader*>(grid.horizontalHeader())->arrowDirection(), ui::sdAscending);
    EXPECT_EQ(names(), (QStringList{"a", "c", "b", "d"}));
    EXPECT_EQ(grid.Row(), 1);
    // The refresh ends by selecting row 1, which records its path for the preview even though
    // a.tga is not on disk.
    EXPECT_EQ(form.state.lastPreviewPath, (ws.install / "main/x/a.tga").string());
}

TEST(RefreshGrid, EmptyPackageListLeavesOneBlankRowAndNoBusyWindow) {
    ui::TSortGrid grid;
    grid.SetColCount(4);
    // Rows and a text left from earlier use, so the checks below prove that the refresh clears
    // them. Two rows remain: the headings and one blank row.
    grid.SetRowCount(4);
    grid.SetCell(0, 1, "old");
    int selections = 0;
    grid.OnSelectCell = [&](ui::TSortGrid&, int, int, bool&) { ++selections; };
    RecordingBusy busy;
    ui::FillPackageGrid(grid, PackageList(), "/x", busy);
    EXPECT_EQ(grid.RowCount(), 2);
    for (int col = 0; col < 4; ++col) EXPECT_EQ(grid.Cell(col, 1), "");
    EXPECT_TRUE(busy.calls.empty());
    // The blank row stands for no entry, so it must not be reported as selected.
    EXPECT_EQ(selections, 0);
}

}  // namespace
}  // namespace orbx::uitest
