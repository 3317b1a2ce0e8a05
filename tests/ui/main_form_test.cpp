// The main window driven offscreen: its layout and start state, and the
// command sequences of the map list, the switches, the include list and
// the tool bar that never shows. The window's size and place are tested
// under a window manager (window_frame_test.cpp).

#include <gtest/gtest.h>

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "packaging/make_zip_run.h"
#include "tests/ui/support.h"
#include "ui/shared/file_names.h"
#include "ui/package/sort_grid.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

using Strings = std::vector<std::string>;

// Fixture for the window's commands. The folders are built before the harness that needs their
// paths, and the controls after the window they are found in. Tests call a handler such as
// SpdBtnAddClick directly where only its effect matters, and click the control where its state or
// wiring counts, since a disabled button ignores click().
class MainForm : public ::testing::Test {
protected:
    void SetUp() override {
        // dm1 has a sky, a stock and two custom textures (one on disk) and a
        // sound; dm2 shares a texture; notes.txt is no map.
        WriteBytes(ws.maps / "dm1.bsp", CompiledMapBytes("night", {"city/wall1", "e1/stock", "city/floor"},
                                                         {"amb/wind"}));
        WriteBytes(ws.maps / "dm2.bsp", CompiledMapBytes("stocksky", {"city/wall1", "dm2/door"}, {"world/stock"}));
        WriteBytes(ws.maps / "notes.txt", "not a map");
        // Only wall1.tga and wind.wav exist on the disk. The map also names city/floor, which has
        // no file, so the grid can show both "Yes" and "No" under Exists.
        WriteBytes(ws.install / "main/textures/city/wall1.tga", "x");
        WriteBytes(ws.install / "main/sound/amb/wind.wav", "x");
    }

    // Adds maps through the map chooser.
    void AddMaps(const QStringList& names) {
        // The chooser's answer has to be waiting before the handler runs, because the handler
        // opens the chooser, scans and refreshes before it returns.
        form.QueueMapChoice(names);
        form->SpdBtnAddClick();
    }

    bool Has(const std::string& entry) const { return form.state.packageList.contains(entry); }

    // What dm1 alone gives with the switches as they are at start, in the package list's order.
    // The sky "night" becomes six pictures, one for each side, and with the map, the sound and two
    // textures that makes ten paths. The stock texture e1/stock is left out. floor.tga is listed
    // although it is not on the disk.
    Strings Dm1Packages() const {
        return {"/main/env/nightbk.tga", "/main/env/nightdn.tga", "/main/env/nightft.tga",
                "/main/env/nightlf.tga", "/main/env/nightrt.tga", "/main/env/nightup.tga",
                "/main/maps/dm1.bsp",    "/main/sound/amb/wind.wav", "/main/textures/city/floor.tga",
                "/main/textures/city/wall1.tga"};
    }

    Workspace ws;
    TempDir markers;
    FormHarness form{ws.folder(), markers.path()};
    MainFormControls controls{*form};
};

// Checks a window on which nothing has been clicked yet, so each value here is a default that the
// other tests build on.
TEST_F(MainForm, StartsWithTheLayoutCaptionsAndStates) {
    ui::TMainForm& f = *form;
    EXPECT_EQ(f.windowTitle(), "Orbanex v1.4");
    EXPECT_TRUE(controls.ToolBar->isHidden());
    EXPECT_FALSE(controls.ToolBar->isEnabled());

    // Panel sizes that carry meaning.
    EXPECT_EQ(controls.PanelL->width(), 161);
    EXPECT_EQ(controls.PanelLB->height(), 210);
    EXPECT_EQ(controls.PanelRB->height(), 146);
    EXPECT_EQ(controls.PanelRBR->width(), 143);
    EXPECT_EQ(controls.PanelRBLR->width(), 64);
    EXPECT_EQ(controls.PanelRBLLT->height(), 25);
    EXPECT_EQ(controls.PanelRTT->height(), 25);
    EXPECT_EQ(controls.StatusBar->height(), 19);
    EXPECT_EQ(controls.PanelRTT->text(), "PACKAGE CONTENTS");
    EXPECT_EQ(controls.PanelRBLLT->text(), "Also Include ...");

    // Buttons and switches at their places, with their captions.
    struct Placed {
        QWidget* control;
        QString caption;
        QRect geometry;
    };
    // Places are relative to the control's parent. That is why "Sky" and ".bsp" can share {8, 16,
    // 97, 17}: they sit in two different group boxes.
    for (const Placed& p : std::vector<Placed>{
             {controls.SpdBtnAdd, "Add", {8, 4, 41, 17}},         {controls.SpdBtnDelete, "Delete", {56, 4, 41, 17}},
             {controls.SpdBtnLoad, "Load", {112, 4, 41, 17}},     {controls.SpdBtnClear, "Clear", {56, 28, 41, 17}},
             {controls.SpdBtnSave, "Save", {112, 28, 41, 17}},    {controls.GBCheckFor, "Check For", {8, 57, 145, 73}},
             {controls.GBInclude, "Include", {8, 136, 145, 73}},  {controls.CBSky, "Sky", {8, 16, 97, 17}},
             {controls.CBSounds, "Sounds", {8, 32, 97, 17}},      {controls.CBTextures, "Textures", {8, 48, 97, 17}},
             {controls.CBBsp, ".bsp", {8, 16, 97, 17}},           {controls.CBMap, ".map", {8, 32, 97, 17}},
             {controls.CBFileId, "File_ID.diz", {8, 48, 78, 17}}, {controls.BtnEdit, "Edit", {88, 48, 33, 17}},
             {controls.BtnAdd, "Add", {8, 24, 51, 17}},           {controls.BtnDelete, "Delete", {8, 48, 51, 17}},
             {controls.BtnClear, "Clear", {8, 72, 51, 17}},       {controls.BtnLoad, "Load", {8, 104, 51, 17}},
             {controls.BtnSave, "Save", {8, 128, 51, 17}}}) {
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.control->objectName().toStdString();
        QString caption;
        // The check boxes are buttons to Qt as well, so two casts cover every control in the
        // table. A control of another kind would keep an empty caption and fail the comparison.
        if (auto* b = qobject_cast<QAbstractButton*>(p.control)) caption = b->text();
        if (auto* g = qobject_cast<QGroupBox*>(p.control)) caption = g->title();
        EXPECT_EQ(caption, p.caption) << p.control->objectName().toStdString();
    }
    EXPECT_TRUE(controls.CBSky->isChecked());
    EXPECT_TRUE(controls.CBSounds->isChecked());
    EXPECT_TRUE(controls.CBTextures->isChecked());
    EXPECT_TRUE(controls.CBBsp->isChecked());
    EXPECT_FALSE(controls.CBMap->isChecked());
    EXPECT_FALSE(controls.CBFileId->isChecked());

    EXPECT_EQ(controls.ListBoxMaps->toolTip(), "Map List");
    EXPECT_EQ(controls.ListBoxInclude->toolTip(), "Include List");
    EXPECT_EQ(controls.PanelRBR->toolTip(), "Image Preview");

    // Menus with every item, in order.
    QStringList menu;
    // Flattens the menus into one list: a menu's title, then its items indented by two blanks,
    // with "-" for a separator. An item that is added, moved or renamed shows up as a difference.
    for (QAction* top : f.menuBar()->actions()) {
        menu << top->text();
        for (QAction* item : top->menu()->actions()) menu << "  " + (item->isSeparator() ? "-" : item->text());
    }
    EXPECT_EQ(menu, (QStringList{"&File", "  Make &Zip...", "  -", "  E&xit", "&Option", "  &Directories...",
                                 "  Sf&x...", "  Stock Lists from Install...", "  &Auto Convert to Sfx", "&Window", "  640x480", "  800x600",
                                 "  1024x768", "&Help", "  About..."}));

    // Enabled at start: everything but the commands that need a list.
    EXPECT_FALSE(controls.MMFileZip->isEnabled());
    // The casts give the braces one common type; a list of mixed pointer types would not compile.
    for (QWidget* off : {(QWidget*)controls.SpdBtnClear, (QWidget*)controls.SpdBtnDelete,
                         (QWidget*)controls.SpdBtnSave, (QWidget*)controls.BtnClear, (QWidget*)controls.BtnDelete,
                         (QWidget*)controls.BtnSave})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    for (QWidget* on : {(QWidget*)controls.SpdBtnAdd, (QWidget*)controls.SpdBtnLoad, (QWidget*)controls.BtnAdd,
                        (QWidget*)controls.BtnLoad, (QWidget*)controls.BtnEdit, (QWidget*)controls.CBSky,
                        (QWidget*)controls.CBFileId})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    for (QAction* on : {controls.MMFileExit, controls.MMOptionDir, controls.MMOptionSfx, controls.MMOptionAutoSfx,
                        controls.MMWindow640, controls.MMWindow1024, controls.MMHelpAbout})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    EXPECT_FALSE(controls.MMOptionAutoSfx->isChecked());

    // Only the two lists and the grid are in the tab order.
    for (QWidget* out : {(QWidget*)controls.CBSky, (QWidget*)controls.CBFileId, (QWidget*)controls.BtnEdit,
                         (QWidget*)controls.BtnAdd, (QWidget*)controls.BtnSave, (QWidget*)controls.SpdBtnAdd})
        EXPECT_FALSE(out->focusPolicy() & Qt::TabFocus) << out->objectName().toStdString();
    std::vector<QWidget*> tabbing;
    // The focus chain is a ring, so the walk starts after the map list and stops when it is back
    // there. A widget with a focus proxy is passed over because it hands the focus on to another.
    for (QWidget* w = controls.ListBoxMaps->nextInFocusChain(); w != controls.ListBoxMaps; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) tabbing.push_back(w);
    // From the map list, Tab goes to the grid and then to the include list.
    EXPECT_EQ(tabbing, (std::vector<QWidget*>{controls.SortGridFiles, controls.ListBoxInclude}));

    // The grid as InitPackageGrid leaves it.
    const ui::TSortGrid& grid = *controls.SortGridFiles;
    EXPECT_EQ(grid.ColCount(), 4);
    // Row 0 holds the headings. The second row is the blank one that an empty grid keeps.
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(QStringList({grid.Cell(0, 0), grid.Cell(1, 0), grid.Cell(2, 0), grid.Cell(3, 0)}),
              (QStringList{"File Name", "Type", "Directory", "Exists"}));
    // The last column is far wider than the others, and the horizontal scroll bar is off, so the
    // grid never offers to scroll sideways across it.
    EXPECT_EQ((std::vector<int>{grid.ColWidth(0), grid.ColWidth(1), grid.ColWidth(2), grid.ColWidth(3)}),
              (std::vector<int>{110, 48, 230, 2000}));
    EXPECT_EQ(grid.DefaultRowHeight(), 16);
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(grid.SortColumn(), 0);
    EXPECT_FALSE(grid.CaseSensitive);

    // The directories and stock lists of the working folder.
    EXPECT_EQ(form.state.workingFolder, ws.folder());
    EXPECT_EQ(form.state.installDir, ws.install.string());
    EXPECT_EQ(form.state.mapDir, ws.maps.string());
    EXPECT_EQ(form.state.outputDir, (ws.folder() / "out").string());
    // Asked for in capitals, while dm1 names the same texture in small letters.
    EXPECT_TRUE(form.state.stock.textures.contains("E1/STOCK.TGA"));
    EXPECT_TRUE(form.dialogs.messages.empty());
}

TEST_F(MainForm, AddThroughTheChooserScansAndRefreshes) {
    AddMaps({"dm1.bsp"});

    ui::TOpenMapDialog& chooser = *form.openMapDialog;
    EXPECT_EQ(chooser.Directory(), ws.maps);
    // The folder also holds notes.txt, which the chooser leaves out.
    EXPECT_EQ(chooser.Names(), (QStringList{"dm1.bsp", "dm2.bsp"}));
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    EXPECT_EQ(form.Packages(), Dm1Packages());

    // The busy window: the scan, then the refresh.
    EXPECT_EQ(form.busy.with("caption"),
              (Strings{"caption Scanning Map Files", "caption Updating Custom List"}));
    // One map was added, and each pass sets its maximum to 1, although the package list holds ten
    // paths.
    EXPECT_EQ(form.busy.with("max"), (Strings{"max 1", "max 1"}));
    EXPECT_EQ(form.busy.with("msg1"), (Strings{"msg1 Scanning file:", "msg1 Updating file:"}));
    // Only the first of these lines is checked: it comes from the scan and names the map being
    // read.
    EXPECT_EQ(form.busy.with("msg2").front(), "msg2 dm1.bsp");
    EXPECT_FALSE(form.busyWindow->isVisible());
    EXPECT_EQ(form.busyWindow->Maximum(), 1);

    // Rows sorted by File Name, row 1 selected and previewed.
    const QString textures = QString::fromStdString((ws.install / "main/textures/city").string());
    const QStringList rows = form.GridRows();
    // Must hold before rows[0] is read, and it matches the ten paths of Dm1Packages.
    ASSERT_EQ(rows.size(), 10);
    // A row reads name, type, folder and whether the file exists. GridRows leaves out the
    // headings, so rows[0] is the grid's row 1; "dm1" comes before "floor", the "night" pictures,
    // "wall1" and "wind".
    EXPECT_EQ(rows[0], "dm1|bsp|" + QString::fromStdString((ws.install / "main/maps").string()) + "|Yes");
    EXPECT_TRUE(rows.contains("wall1|tga|" + textures + "|Yes"));
    EXPECT_TRUE(rows.contains("floor|tga|" + textures + "|No"));
    EXPECT_EQ(controls.SortGridFiles->Row(), 1);
    // The path is recorded for the selected row even though that row is a map and not a picture.
    EXPECT_EQ(form.state.lastPreviewPath, (ws.install / "main/maps/dm1.bsp").string());

    EXPECT_TRUE(controls.MMFileZip->isEnabled());
    EXPECT_TRUE(controls.SpdBtnDelete->isEnabled());
    EXPECT_TRUE(controls.SpdBtnSave->isEnabled());
    EXPECT_TRUE(controls.SpdBtnClear->isEnabled());
    // The include list is still empty, so adding maps must not enable its Delete.
    EXPECT_FALSE(controls.BtnDelete->isEnabled());
}

TEST_F(MainForm, CancelledAddChangesNoListButStillScansAndRefreshes) {
    AddMaps({"dm1.bsp"});
    form.busy.calls.clear();
    // The name is picked but the chooser is closed without Open, so dm2.bsp must not reach the
    // list.
    form.QueueMapChoice({"dm2.bsp"}, /*open=*/false);
    form->SpdBtnAddClick();
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    // Cancelling does not end the command early: both passes run as they do after a real Add, and
    // they give the same package list.
    EXPECT_EQ(form.busy.with("caption"),
              (Strings{"caption Scanning Map Files", "caption Updating Custom List"}));
    EXPECT_EQ(form.Packages(), Dm1Packages());
}

TEST_F(MainForm, AddWithAMapDirectoryThatCannotBeEnteredEndsWithAnErrorBox) {
    form.state.mapDir = (ws.folder() / "no such folder").string();
    controls.SpdBtnAdd->click();
    ASSERT_EQ(form.dialogs.messages.size(), 1u);
    EXPECT_EQ(form.dialogs.messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(form.dialogs.messages[0].text.contains("no such folder"));
    // The error comes before the chooser is run. Unlike a cancelled Add, this one leaves without a
    // scan or a refresh.
    EXPECT_EQ(form.dialogs.modalRuns, 0);
    EXPECT_TRUE(form.busy.calls.empty());
}

TEST_F(MainForm, DeleteRunsNothingWithoutASelection) {
    AddMaps({"dm1.bsp", "dm2.bsp"});
    const QStringList rows = form.GridRows();
    form.busy.calls.clear();
    // Makes sure nothing is selected, whatever adding the maps left behind.
    controls.ListBoxMaps->clearSelection();
    form->SpdBtnDeleteClick();
    EXPECT_EQ(form.MapItems(), (QStringList{"dm1.bsp", "dm2.bsp"}));
    // No pass ran at all. The include list's Delete differs here: it refreshes even when nothing
    // is selected.
    EXPECT_TRUE(form.busy.calls.empty());
    EXPECT_EQ(form.GridRows(), rows);
}

TEST_F(MainForm, DeleteRemovesTheSelectedMapsAndRescans) {
    // A real picture that belongs to no map. It keeps the package list from running empty when the
    // last map goes, and gives the refresh something to preview.
    WriteBytes(ws.install / "docs/readme.tga", TinyTgaBytes());
    form->Workspace().AddToIncludeList("/docs/readme.tga");
    AddMaps({"dm1.bsp", "dm2.bsp"});

    // The package each deletion leaves is the workspace's (workspace_model_test.cpp).
    FormHarness::Select(controls.ListBoxMaps, {"dm2.bsp"});
    form->SpdBtnDeleteClick();
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});

    // The last map gone: the refresh previews the picture left in row 1,
    // then the preview empties because no map is left.
    FormHarness::Select(controls.ListBoxMaps, {"dm1.bsp"});
    form->SpdBtnDeleteClick();
    EXPECT_TRUE(form.MapItems().isEmpty());
    // The recorded path is still the one the refresh previewed; emptying the image afterwards does
    // not reset it.
    EXPECT_EQ(form.state.lastPreviewPath, (ws.install / "docs/readme.tga").string());
    EXPECT_EQ(form.GridRows().size(), 1);
    EXPECT_TRUE(controls.Image->IsEmpty());
    EXPECT_FALSE(controls.SpdBtnDelete->isEnabled());
    EXPECT_FALSE(controls.SpdBtnSave->isEnabled());
    EXPECT_FALSE(controls.SpdBtnClear->isEnabled());
    // Make Zip goes by the package list and not by the maps, and readme.tga is still in it. The
    // three buttons above go by the map list.
    EXPECT_TRUE(controls.MMFileZip->isEnabled());
}

TEST_F(MainForm, ClearEmptiesTheMapListItsButtonsAndThePreview) {
    // A rule gives paths for each map, so it gives none once the maps are cleared. The plain entry
    // needs no map.
    form->Workspace().AddToIncludeList("/main/maps/<MAP>.txt");
    form->Workspace().AddToIncludeList("/docs/readme.txt");
    AddMaps({"dm1.bsp"});

    form->SpdBtnClearClick();
    EXPECT_TRUE(form.MapItems().isEmpty());
    EXPECT_EQ(form.GridRows().size(), 1);
    EXPECT_FALSE(controls.SpdBtnClear->isEnabled());
    EXPECT_TRUE(controls.Image->IsEmpty());
}

TEST_F(MainForm, MissingMapsAreToldInABoxAndLeaveTheMapList) {
    AddMaps({"dm1.bsp", "dm2.bsp"});
    fs::remove(ws.maps / "dm2.bsp");
    // The second way for a map to be missing: dm2.bsp was there when it was added and is deleted
    // now, while gone.bsp is put into the list without ever having had a file.
    form->Workspace().Maps().Add("gone.bsp");
    FormHarness::Select(controls.ListBoxMaps, {"dm1.bsp"});
    controls.CBSounds->click();  // a switch click rescans
    // Two maps are missing, but they share one box.
    ASSERT_EQ(form.dialogs.messages.size(), 1u);
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    // Removed after the scan had decided the buttons: they stay as they were.
    EXPECT_TRUE(controls.SpdBtnDelete->isEnabled());
}

TEST_F(MainForm, SwitchClicksRescanOnlyWithMaps) {
    // No maps: only the switch changes.
    controls.CBTextures->click();
    // The click still changes the switch, and that matters below: textures are off when the map is
    // added.
    EXPECT_FALSE(controls.CBTextures->isChecked());
    EXPECT_TRUE(form.busy.calls.empty());

    // Each click reaches the scan with the switches as they are shown.
    AddMaps({"dm1.bsp"});
    form.busy.calls.clear();
    // Sky goes off, .map goes on, and Textures comes back on after the click above. Each click
    // starts a scan of its own, which makes three.
    controls.CBSky->click();
    controls.CBMap->click();
    controls.CBTextures->click();
    EXPECT_EQ(form.busy.with("caption Scanning").size(), 3u);
    // What the three clicks add up to: no sky pictures, a dm1.map beside the .bsp, and the two
    // custom textures back in the list.
    EXPECT_EQ(form.Packages(), (Strings{"/main/maps/dm1.bsp", "/main/maps/dm1.map", "/main/sound/amb/wind.wav",
                                        "/main/textures/city/floor.tga", "/main/textures/city/wall1.tga"}));

    // "File_ID.diz" never rescans.
    form.busy.calls.clear();
    controls.CBFileId->click();
    EXPECT_TRUE(controls.CBFileId->isChecked());
    EXPECT_TRUE(form.busy.calls.empty());
}

TEST_F(MainForm, IncludeDeleteRemovesTheSelectedEntries) {
    // A rule, an entry that a map needs as well, and a plain entry that is to stay.
    for (const char* entry : {"/main/maps/Readme_<Map>.txt", "/main/textures/city/wall1.tga", "/extra/a.txt"})
        form->Workspace().AddToIncludeList(entry);
    AddMaps({"dm1.bsp", "dm2.bsp"});
    // Entries put straight into the workspace do not touch the buttons, so Delete would still be
    // disabled for the check below.
    form->UpdateIncludeButtons();
    ASSERT_TRUE(controls.BtnDelete->isEnabled());

    // What the entries gave leaves with them (workspace_model_test.cpp).
    FormHarness::Select(controls.ListBoxInclude, {"/main/maps/Readme_<Map>.txt", "/main/textures/city/wall1.tga"});
    form.busy.calls.clear();
    form->BtnDeleteClick();
    EXPECT_EQ(form.IncludeItems(), QStringList{"/extra/a.txt"});
    EXPECT_FALSE(Has("/main/maps/Readme_dm1.txt"));
    // The include list's commands only refresh. No map file is read again.
    EXPECT_EQ(form.busy.with("caption"), Strings{"caption Updating Custom List"});
    EXPECT_EQ(form.GridRows().size(), int(form.Packages().size()));
}

TEST_F(MainForm, IncludeDeleteWithoutSelectionStillRefreshes) {
    form->Workspace().AddToIncludeList("/extra/a.txt");
    AddMaps({"dm1.bsp"});
    const Strings before = form.Packages();
    form.busy.calls.clear();
    controls.ListBoxInclude->clearSelection();
    form->BtnDeleteClick();
    EXPECT_EQ(form.IncludeItems(), QStringList{"/extra/a.txt"});
    // Without a selection the package list comes out of the refresh exactly as it went in.
    EXPECT_EQ(form.Packages(), before);
    EXPECT_EQ(form.busy.with("caption"), Strings{"caption Updating Custom List"});
    // UpdateIncludeButtons is not called in this test; the list still has its entry, so Delete
    // must end up enabled.
    EXPECT_TRUE(controls.BtnDelete->isEnabled());
}

TEST_F(MainForm, IncludeClearEmptiesTheListAndItsButtons) {
    for (const char* entry : {"/main/maps/<MAP>.txt", "/extra/a.txt", "/extra/a.txt"})
        form->Workspace().AddToIncludeList(entry);
    AddMaps({"dm1.bsp"});
    form->UpdateIncludeButtons();
    // The same entry is in the list twice, and both copies have to go.
    form->BtnClearClick();
    EXPECT_TRUE(form.IncludeItems().isEmpty());
    EXPECT_EQ(controls.ListBoxInclude->count(), 0);
    EXPECT_FALSE(controls.BtnDelete->isEnabled());
    EXPECT_FALSE(controls.BtnSave->isEnabled());
    EXPECT_FALSE(controls.BtnClear->isEnabled());

    // With the package list empty, the refresh disables "Make Zip" and shows
    // no busy window.
    form->SpdBtnClearClick();
    form.busy.calls.clear();
    // Clears a list that is already empty. The button is disabled by now, so only a direct call
    // gets there.
    form->BtnClearClick();
    EXPECT_FALSE(controls.MMFileZip->isEnabled());
    EXPECT_TRUE(form.busy.calls.empty());
    // The blank row that an empty grid keeps.
    EXPECT_EQ(form.GridRows(), QStringList{"|||"});
}

TEST_F(MainForm, MenuCommandsWithoutADialog) {
    // trigger() acts as a click on the menu item and turns the option on. The direct call to the
    // handler then turns it off again, so the handler switches over rather than setting a fixed
    // value.
    controls.MMOptionAutoSfx->trigger();
    EXPECT_TRUE(form->AutoConvertToSfx());
    form->MMOptionAutoSfxClick();
    EXPECT_FALSE(form->AutoConvertToSfx());

    AddMaps({"dm1.bsp"});
    // The window has to be visible first, or being hidden after Exit would prove nothing.
    form->show();
    controls.MMFileExit->trigger();
    EXPECT_FALSE(form->isVisible());
    // Exit also empties the lists held in the shared state, the package list and the stock
    // textures, and does not just close the window.
    EXPECT_TRUE(form.state.packageList.empty());
    EXPECT_TRUE(form.state.stock.textures.entries().empty());
}

// The names of an archive's entries as bytes, read by Python's zipfile.
Strings ArchiveNames(const fs::path& archive) {
    // zipfile gives names as text, decoded as UTF-8 when the entry's flag says so and as cp437
    // otherwise. Encoding with the same choice brings the stored bytes back, and printing them in
    // hex gets any byte through the pipe unchanged.
    const std::string command = "python3 -c 'import sys, zipfile\n"
                                "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                " print(i.filename.encode(\"utf-8\" if i.flag_bits & 0x800 else \"cp437\").hex())' '" +
                                archive.string() + "'";
    Strings names;
    FILE* pipe = ::popen(command.c_str(), "r");
    // If the command cannot be started the list is empty, and the caller's comparison fails.
    if (!pipe) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string hex(line);
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
        std::string bytes;
        // Takes two digits at a time, so "e9" becomes the one byte 0xE9. The test on i + 1 keeps a
        // single digit left at the end from being read as a pair.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        names.push_back(bytes);
    }
    ::pclose(pipe);
    return names;
}

TEST_F(MainForm, NamesThatAreNotUtf8KeepTheirBytesFromTheChooserToTheArchive) {
    const std::string map = "caf\xe9.bsp";  // Latin-1, not UTF-8
    const std::string texture = "lat/caf\xe9";
    // The file lies exactly where the map's texture name leads, with the same byte in its name, so
    // Exists can say "Yes" only if that byte survives the scan.
    const fs::path textureFile = ws.install / ("main/textures/" + texture + ".tga");
    WriteBytes(ws.maps / map, CompiledMapBytes("", {texture}, {}));
    WriteBytes(textureFile, TinyTgaBytes());

    // Add: the chooser shows the name; the map list gives its bytes back.
    form.openMapDialog->SetDirectory(ws.maps);
    // The chooser holds names as text, so the map is looked for in the form NameToText gives. That
    // same text is then picked, and the workspace must give the original bytes back.
    ASSERT_TRUE(form.openMapDialog->Names().contains(ui::NameToText(map)));
    AddMaps({ui::NameToText(map)});
    EXPECT_EQ(form->Workspace().MapList(), Strings{map});

    // Scan: the map is found, its texture listed as written in the map.
    EXPECT_TRUE(form.dialogs.messages.empty()) << form.dialogs.texts().join("; ").toStdString();
    // Both the map's own name and the texture name read from inside it must keep the byte.
    EXPECT_EQ(form.Packages(), (Strings{"/main/maps/" + map, "/main/textures/" + texture + ".tga"}));

    // Grid and Exists.
    const QString maps = ui::NameToText((ws.install / "main/maps").string());
    const QString textures = ui::NameToText((ws.install / "main/textures/lat").string());
    EXPECT_EQ(form.GridRows(), (QStringList{ui::NameToText("caf\xe9") + "|bsp|" + maps + "|Yes",
                                            ui::NameToText("caf\xe9") + "|tga|" + textures + "|Yes"}));

    // Preview: the texture's row shows its picture.
    controls.SortGridFiles->MoveTo(0, 2);
    EXPECT_EQ(form.state.lastPreviewPath, textureFile.string());
    EXPECT_FALSE(controls.Image->IsEmpty());

    // Pack: the package list the window built goes in under its own bytes.
    ZipPreferences zip;
    MakeZipRequest request;
    request.archivePath = ws.folder() / "out/p.zip";
    request.installDir = form.state.installDir;
    // Hands over the paths just as the window built them. The request is filled in here and passed
    // to MakeZip directly, without the window's Make Zip command.
    request.packageList = form.Packages();
    request.workingFolder = ws.folder();
    // The request keeps only a pointer to this sink, so the sink has to live until MakeZip has
    // returned.
    ui::DialogsMessageSink messages(form.dialogs);
    request.run.messages = &messages;
    EXPECT_TRUE(MakeZip(zip, request).complete());
    // Entries in the archive have no leading slash, though the package list's paths do.
    EXPECT_EQ(ArchiveNames(request.archivePath), (Strings{"main/maps/" + map, "main/textures/" + texture + ".tga"}));
}

TEST_F(MainForm, TheToolBarStaysHiddenWhateverTheUserClicks) {
    form->show();
    // Right-clicking the menu bar offers nothing that could show it.
    EXPECT_EQ(form->createPopupMenu(), nullptr);
    // Sends the right click by hand, at a point in the menu bar's own coordinates together with
    // the matching place on the screen.
    QContextMenuEvent onMenuBar(QContextMenuEvent::Mouse, QPoint(300, 5), form->menuBar()->mapToGlobal(QPoint(300, 5)));
    QCoreApplication::sendEvent(form->menuBar(), &onMenuBar);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // This is the action Qt itself provides to show or hide a tool bar; even triggering it must
    // leave the bar hidden.
    controls.ToolBar->toggleViewAction()->trigger();
    EXPECT_TRUE(controls.ToolBar->isHidden());
    // The central area begins right below the menu bar, so the hidden tool bar takes up no height
    // either.
    EXPECT_EQ(form->centralWidget()->y(), form->menuBar()->height());
}

}  // namespace
}  // namespace orbx::uitest
