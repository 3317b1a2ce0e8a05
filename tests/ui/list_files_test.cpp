// The map list's and the include list's Load and Save, driven through the
// window with a scripted user: the choosers, the files' bytes and what a
// loaded list sets going.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "common/named_files.h"
#include "common/settings.h"
#include "tests/ui/support.h"
#include "ui/shared/file_names.h"
#include "ui/package/preview.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

using Strings = std::vector<std::string>;

// Fixture for the list tests. Its members are built in the order they are declared: the two
// folders come first because the harness takes their paths, and the controls last because they are
// looked up in the window the harness holds. SetUp runs after all of them, so the maps reach the
// disk when the window is already up, and a scan finds them because it reads the folder at that
// time.
class ListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Each map names one texture of its own, so a path such as /main/textures/dm2/door.tga in
        // the package list tells which map was scanned.
        WriteBytes(ws.maps / "dm1.bsp", CompiledMapBytes("", {"city/wall1"}, {}));
        WriteBytes(ws.maps / "dm2.bsp", CompiledMapBytes("", {"dm2/door"}, {}));
    }

    fs::path File(const std::string& name) const { return ws.folder() / name; }
    // The path goes through NameToText, so a name that is not UTF-8 keeps its bytes. Whether the
    // extension differs is what the test says, not something worked out from the name: "list.txt"
    // with the default false gives no warning.
    static ui::ChosenFile Chosen(const fs::path& path, bool extensionDiffers = false) {
        return {ui::NameToText(path.native()), extensionDiffers};
    }

    // Writes the file, queues the chooser's answer, then clicks. The answer has to be queued first
    // because the whole load, chooser included, runs inside click(). The file is written anew on
    // each call, so a name can be reused with other bytes.
    void LoadMaps(const std::string& bytes, const std::string& name = "maps.dml") {
        WriteBytes(File(name), bytes);
        form.dialogs.queueOpenFile(Chosen(File(name)));
        controls.SpdBtnLoad->click();
    }
    void LoadIncludes(const std::string& bytes, const std::string& name = "extra.dil") {
        WriteBytes(File(name), bytes);
        form.dialogs.queueOpenFile(Chosen(File(name)));
        controls.BtnLoad->click();
    }
    std::string Saved(const std::string& name) const { return ReadWholeFile(File(name)).value_or("<none>"); }

    std::vector<std::string> IncludeBytes() { return form->Workspace().IncludeList(); }

    Workspace ws;
    TempDir markers;
    FormHarness form{ws.folder(), markers.path()};
    MainFormControls controls{*form};
};

// Each case must end in the same two passes whatever its line ends are, a scan and then a refresh
// of the custom list.
TEST_F(ListFiles, MapListLoadReadsEveryLineEndTrimsAndSortsThenScans) {
    struct Case {
        const char* what;
        std::string bytes;
        QStringList maps;
    };
    // In the first case the blank, the tab and the empty line all go, and two names are left to
    // sort. The repeat case also names DM1.bsp while the file is dm1.bsp: the entry keeps its
    // capitals and still counts as found. The zero byte is added as a character because a literal
    // turned into a string would end there, and dm1.bsp would be missing for the wrong reason.
    const std::vector<Case> cases = {
        {"blank, empty line, tab", " dm2.bsp\r\n\r\ndm1.bsp\t\r\n", {"dm1.bsp", "dm2.bsp"}},
        {"LF only", "dm2.bsp\ndm1.bsp\n", {"dm1.bsp", "dm2.bsp"}},
        {"CR only, no last line end", "dm2.bsp\rdm1.bsp", {"dm1.bsp", "dm2.bsp"}},
        {"repeats stay", "dm2.bsp\r\nDM1.bsp\r\ndm2.bsp\r\n", {"DM1.bsp", "dm2.bsp", "dm2.bsp"}},
        {"a zero byte ends the text", std::string("dm2.bsp\r\n") + '\0' + "dm1.bsp\r\n", {"dm2.bsp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder keeps adding to its list, so without this the second case would see four
        // captions instead of two.
        form.busy.calls.clear();
        LoadMaps(c.bytes);
        EXPECT_EQ(form.MapItems(), c.maps);
        EXPECT_EQ(form.busy.with("caption"),
                  (Strings{"caption Scanning Map Files", "caption Updating Custom List"}));
        // Every case lists dm2.bsp, so this one path can be checked for each of them.
        EXPECT_TRUE(form.state.packageList.contains("/main/maps/dm2.bsp"));
        EXPECT_TRUE(controls.SpdBtnSave->isEnabled());
    }
    EXPECT_TRUE(form.dialogs.messages.empty());

    // The requests pile up as well; the last one is as good as the others since each load asks in
    // the same way. Load suggests no file name, while Save does.
    const ui::FileChooserSetup& setup = form.dialogs.openRequests.back();
    EXPECT_EQ(setup.title, "Load Map List From...");
    EXPECT_EQ(setup.startFolder, ui::NameToText(ws.folder().native()));
    EXPECT_EQ(setup.filter, "Map list files (*.dml)|*.dml");
    EXPECT_EQ(setup.defaultExtension, "dml");
    EXPECT_EQ(setup.fileName, "");
}

// A loaded map list is in the order Add keeps (bytes compared with A to Z
// folded, whatever the user's language), so a later Add lands in its place.
TEST_F(ListFiles, MapListLoadSortsAsAddDoesWithUnderscoresDigitsAndCapitals) {
    // The expected order follows from bytes with capitals folded to small letters. The underscore
    // (0x5F) lies below 'b' (0x62), so a_b comes before aB; folded the other way, 'B' (0x42) would
    // come first. The dot lies below '0', so dm1.bsp precedes dm10.bsp, and '1' lies below '2', so
    // dm10.bsp precedes DM2.bsp.
    const QStringList sorted = {"a_b.bsp", "aB.bsp",  "dm1.bsp",       "dm10.bsp", "DM2.bsp",
                                "Dm_a.bsp", "dm_b.bsp", "dm_canyon.bsp", "dmZ.bsp"};
    // All nine files are written, the one added later too, because the scan drops a listed map
    // that has no file and shows a message.
    for (const QString& name : sorted) WriteBytes(ws.maps / ui::TextToName(name), CompiledMapBytes("", {}, {}));
    // The file lists eight of the nine names out of order; dm_b.bsp is held back for Add.
    LoadMaps("dmZ.bsp\r\ndm_canyon.bsp\r\nDM2.bsp\r\ndm10.bsp\r\nDm_a.bsp\r\naB.bsp\r\ndm1.bsp\r\na_b.bsp\r\n");
    QStringList withoutAdded = sorted;
    withoutAdded.removeAll("dm_b.bsp");
    EXPECT_EQ(form.MapItems(), withoutAdded);
    form.QueueMapChoice({"dm_b.bsp"});
    controls.SpdBtnAdd->click();
    // Add must put dm_b.bsp in seventh place, between Dm_a.bsp and dm_canyon.bsp. Were the loaded
    // list in another order than the one Add searches, it could land elsewhere.
    EXPECT_EQ(form.MapItems(), sorted);
    EXPECT_TRUE(form.dialogs.messages.empty());
}

TEST_F(ListFiles, AnEmptyMapListFileEmptiesTheListRescansAndClearsThePreview) {
    LoadMaps("dm1.bsp\r\n");
    // Stops here if the first load gave nothing, since the empty package list below would then
    // prove nothing.
    ASSERT_FALSE(form.Packages().empty());
    // The picture is set by hand so that there is something to clear whatever the selected row
    // previews.
    controls.Image->SetPicture(QImage(4, 4, QImage::Format_RGB32));
    form.busy.calls.clear();

    LoadMaps("");
    EXPECT_TRUE(form.MapItems().isEmpty());
    EXPECT_TRUE(form.Packages().empty());
    // Only the scan shows its busy window. The refresh finds an empty package list and shows none.
    EXPECT_EQ(form.busy.with("caption"), Strings{"caption Scanning Map Files"});
    // An emptied grid keeps one blank row: four empty cells joined by three bars.
    EXPECT_EQ(form.GridRows(), QStringList{"|||"});
    EXPECT_TRUE(controls.Image->IsEmpty());
    EXPECT_FALSE(controls.SpdBtnSave->isEnabled());
    EXPECT_FALSE(controls.MMFileZip->isEnabled());
}

TEST_F(ListFiles, ALoadWithAnotherExtensionWarnsThenLoads) {
    LoadMaps("dm1.bsp\r\n", "list.txt");
    ASSERT_TRUE(form.dialogs.messages.empty());  // the chooser did not report it

    WriteBytes(File("list.txt"), "dm1.bsp\r\n");
    // The same file serves both lists. The map list reads its line as a map, the include list as a
    // plain entry, so both end up holding "dm1.bsp".
    form.dialogs.queueOpenFile(Chosen(File("list.txt"), /*extensionDiffers=*/true));
    controls.SpdBtnLoad->click();
    form.dialogs.queueOpenFile(Chosen(File("list.txt"), /*extensionDiffers=*/true));
    controls.BtnLoad->click();

    const ui::ShownMessage mapWarning{MessageKind::Warning,
                                      "Loading a file with its extension name other than default 'dml'\r\n"
                                      "is not suggested. You have been warned!"};
    const ui::ShownMessage includeWarning{MessageKind::Warning,
                                          "Loading a file with its extension name other than default 'dil'\r\n"
                                          "is not suggested. You have been warned!"};
    // Comparing the whole list proves one warning for each load, in the order of the clicks, and
    // no other message. The items checked next show that the warning does not stop the load.
    EXPECT_EQ(form.dialogs.messages, (std::vector<ui::ShownMessage>{mapWarning, includeWarning}));
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    EXPECT_EQ(form.IncludeItems(), QStringList{"dm1.bsp"});
}

TEST_F(ListFiles, SaveWritesEveryEntryWithCrLfAndRemembersTheName) {
    // The file has the maps in reverse, so the saved bytes below also show that Save writes the
    // list's sorted order and not the order it was loaded in.
    LoadMaps("dm2.bsp\r\ndm1.bsp\r\n");
    // Gives the workspace a name from outside this folder, so that the chooser's suggestion can
    // have come from nowhere else.
    form->Workspace().SetSaveName("/elsewhere/last.zip");
    form.dialogs.queueSaveFile(Chosen(File("pack.dml")));
    controls.SpdBtnSave->click();
    EXPECT_EQ(Saved("pack.dml"), "dm1.bsp\r\ndm2.bsp\r\n");

    const ui::FileChooserSetup& setup = form.dialogs.saveRequests.back();
    EXPECT_EQ(setup.title, "Save Map List To...");
    EXPECT_EQ(setup.startFolder, ui::NameToText(ws.folder().native()));
    EXPECT_EQ(setup.filter, "Map list files (*.dml)|*.dml");
    EXPECT_EQ(setup.defaultExtension, "dml");
    EXPECT_EQ(setup.fileName, "/elsewhere/last.zip");
    EXPECT_TRUE(setup.confirmOverwrite);

    // The include list's Save offers the map list's name, and an empty list
    // gives an empty file.
    form.dialogs.queueSaveFile(Chosen(File("none.dil")));
    // Calls the handler itself because the include list is empty and its Save button disabled, and
    // click() does nothing on a disabled button.
    form->BtnSaveClick();
    const ui::FileChooserSetup& includeSetup = form.dialogs.saveRequests.back();
    EXPECT_EQ(includeSetup.title, "Save Include List To...");
    EXPECT_EQ(includeSetup.filter, "Include list files (*.dil)|*.dil");
    EXPECT_EQ(includeSetup.defaultExtension, "dil");
    // Both lists share one remembered name: the map list's save replaced /elsewhere/last.zip with
    // the path of pack.dml, and this save replaces that with none.dil.
    EXPECT_EQ(includeSetup.fileName, ui::NameToText(File("pack.dml").native()));
    EXPECT_EQ(Saved("none.dil"), "");
    EXPECT_EQ(ui::NameToText(form->Workspace().SaveName()), ui::NameToText(File("none.dil").native()));

    // Saving changes nothing in the window; a cancelled save writes nothing
    // and forgets nothing.
    EXPECT_EQ(form.MapItems(), (QStringList{"dm1.bsp", "dm2.bsp"}));
    form.busy.calls.clear();
    // An empty optional is the scripted user's Cancel.
    form.dialogs.queueSaveFile(std::nullopt);
    controls.SpdBtnSave->click();
    EXPECT_EQ(ui::NameToText(form->Workspace().SaveName()), ui::NameToText(File("none.dil").native()));
    EXPECT_TRUE(form.busy.calls.empty());
    EXPECT_TRUE(form.dialogs.messages.empty());
}

TEST_F(ListFiles, SavedListsLoadBackByteForByteButForOuterBlanks) {
    // An entry that is not UTF-8, a rule and one with blanks at both ends.
    const std::string latin1 = "/main/docs/caf\xe9.txt";
    for (const std::string& entry : {latin1, std::string("/main/pics\\<MAP>.pcx"), std::string(" spaced  ")})
        form->Workspace().AddToIncludeList(entry);
    // The entries went straight into the workspace, which leaves the buttons as they were. Without
    // this call Save would still be disabled and the click below would write no file.
    form->UpdateIncludeButtons();
    form.dialogs.queueSaveFile(Chosen(File("caf\xe9.dil")));
    controls.BtnSave->click();
    // Save writes the blanks around "spaced" as they are. It is the load that trims them, which is
    // why the entry comes back shorter further down.
    EXPECT_EQ(Saved("caf\xe9.dil"), latin1 + "\r\n/main/pics\\<MAP>.pcx\r\n spaced  \r\n");

    controls.BtnClear->click();
    // The saved bytes are read in full before LoadIncludes writes them back under the same name,
    // so the file loaded is the file saved.
    LoadIncludes(Saved("caf\xe9.dil"), "caf\xe9.dil");
    EXPECT_EQ(IncludeBytes(), (Strings{latin1, "/main/pics\\<MAP>.pcx", "spaced"}));
    EXPECT_TRUE(form.state.packageList.contains(latin1));
    // The next load's clear finds it again to take it out.
    LoadIncludes("/main/pics/title.pcx\r\n");
    EXPECT_FALSE(form.state.packageList.contains(latin1));

    // A map name that is not UTF-8 reaches the scan and the next save as it was.
    WriteBytes(ws.maps / "\xe9t\xe9.bsp", CompiledMapBytes("", {}, {}));
    LoadMaps("\xe9t\xe9.bsp\r\n");
    // The path must hold the byte 0xE9 itself. A trip through text that replaced it would name a
    // map that is not on the disk, and the scan would take it out of the list.
    EXPECT_TRUE(form.state.packageList.contains("/main/maps/\xe9t\xe9.bsp"));
    form.dialogs.queueSaveFile(Chosen(File("again.dml")));
    controls.SpdBtnSave->click();
    EXPECT_EQ(Saved("again.dml"), "\xe9t\xe9.bsp\r\n");
    EXPECT_TRUE(form.dialogs.messages.empty());
}

TEST_F(ListFiles, IncludeLoadClearsTheOldEntriesThenAddsTheNewOnesInFileOrder) {
    // Sets up what the second load must undo. The rule gives /main/old/dm1.txt and
    // /main/old/dm2.txt, and wall1.tga is wanted twice over, by dm1 and by a plain entry.
    LoadMaps("dm1.bsp\r\ndm2.bsp\r\n");
    LoadIncludes("/main/old/<map>.txt\r\n/main/textures/city/wall1.tga\r\n");
    ASSERT_TRUE(form.state.packageList.contains("/main/old/dm2.txt"));
    form.busy.calls.clear();

    // Leading blanks, an empty line, a repeat and a last line without an end, all in one file.
    LoadIncludes("  /main/maps/Readme_<Map>.txt\n\n/main/pics/title.pcx\n/main/pics/title.pcx");
    // The include list keeps file order and both copies of title.pcx, whereas the package list
    // below holds that path once. The placeholder works as <Map> here and as <map> above.
    EXPECT_EQ(form.IncludeItems(),
              (QStringList{"/main/maps/Readme_<Map>.txt", "/main/pics/title.pcx", "/main/pics/title.pcx"}));
    // The old rule's and the old plain entry's paths are gone, even the one
    // a map needs; the new rule is expanded for each map.
    EXPECT_EQ(form.Packages(), (Strings{"/main/maps/dm1.bsp", "/main/maps/dm2.bsp", "/main/maps/Readme_dm1.txt",
                                        "/main/maps/Readme_dm2.txt", "/main/pics/title.pcx",
                                        "/main/textures/dm2/door.tga"}));
    // Two refreshes, the clear's and the load's, each with its busy window;
    // no scan.
    EXPECT_EQ(form.busy.with("caption"),
              (Strings{"caption Updating Custom List", "caption Updating Custom List"}));
    // One row for each path: two maps, two readme files, the picture and dm2's door texture.
    EXPECT_EQ(form.GridRows().size(), 6);
    EXPECT_TRUE(controls.BtnClear->isEnabled());

    const ui::FileChooserSetup& setup = form.dialogs.openRequests.back();
    EXPECT_EQ(setup.title, "Load Include List From...");
    EXPECT_EQ(setup.startFolder, ui::NameToText(ws.folder().native()));
    EXPECT_EQ(setup.filter, "Include list files (*.dil)|*.dil");
    EXPECT_EQ(setup.defaultExtension, "dil");
    EXPECT_EQ(setup.fileName, "");
}

// Editors that save UTF-8 may put a byte-order mark in front; it belongs to
// no entry. Only a leading one goes: one further in is part of its line.
TEST_F(ListFiles, ALeadingByteOrderMarkIsNoPartOfTheFirstEntry) {
    // Kept as a string of its own. Written into one literal with "dm1", the 'd' would be read as
    // one more hex digit of the last escape.
    const std::string mark = "\xEF\xBB\xBF";
    LoadMaps(mark + "dm1.bsp\r\ndm2.bsp\r\n");
    EXPECT_EQ(form.MapItems(), (QStringList{"dm1.bsp", "dm2.bsp"}));
    // A mark left on the first name would make it a map with no file, which the scan reports in a
    // message and removes.
    EXPECT_TRUE(form.dialogs.messages.empty()) << form.dialogs.texts().join("|").toStdString();

    LoadIncludes(mark + "/main/pics/title.pcx\n" + mark + "/main/pics/x.pcx\n");
    // The second line begins with a mark as well and keeps it as part of the entry.
    EXPECT_EQ(form->Workspace().IncludeList(), (Strings{"/main/pics/title.pcx", mark + "/main/pics/x.pcx"}));

    // The stock lists, read at start-up: the first sky is stock all the same.
    WriteBytes(ws.maps / "dm3.bsp", CompiledMapBytes("night", {"e1/wall"}, {}));
    // These lists are read when a window starts, and the fixture's window has already started.
    // That is why a second harness is built once they are written.
    WriteBytes(ws.folder() / "skys.txt", mark + "night\r\n");
    WriteBytes(ws.folder() / "textures.txt", mark + "e1/wall.tga\r\n");
    TempDir otherMarkers;
    FormHarness next(ws.folder(), otherMarkers.path());
    next.QueueMapChoice({"dm3.bsp"});
    Controls(*next).SpdBtnAdd->click();
    // The map alone is packed, since its sky and its texture are both stock. Had the mark stayed
    // on "night", the sky's pictures would be listed too; had it stayed on the texture line,
    // e1/wall.tga would be.
    EXPECT_EQ(next.Packages(), Strings{"/main/maps/dm3.bsp"});
}

// A list of many missing maps stays readable: the box names the first ten,
// as the completion box does, and counts the rest.
TEST_F(ListFiles, ManyMissingMapsAreNamedUpToTenAndCounted) {
    // Ten missing maps are the most that are all named; with 25 the box names ten and counts 25 -
    // 10 = 15.
    const struct {
        int missing;
        QString message;
    } cases[] = {
        {10, "gone00.bsp gone01.bsp gone02.bsp gone03.bsp gone04.bsp gone05.bsp gone06.bsp gone07.bsp gone08.bsp "
             "gone09.bsp  not found and will be removed from map list."},
        {25, "gone00.bsp gone01.bsp gone02.bsp gone03.bsp gone04.bsp gone05.bsp gone06.bsp gone07.bsp gone08.bsp "
             "gone09.bsp and 15 more  not found and will be removed from map list."},
    };
    for (const auto& c : cases) {
        std::string lines = "dm1.bsp\r\n";
        // Numbers below ten get a leading zero, so that sorting by bytes gives the same order as
        // counting: gone09 before gone10.
        for (int i = 0; i < c.missing; ++i) lines += "gone" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".bsp\r\n";
        form.dialogs.messages.clear();
        LoadMaps(lines);
        EXPECT_EQ(form.dialogs.texts(), QStringList{c.message});
        // The map that exists stays, and the missing ones have left the list by the time the load
        // returns.
        EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    }
}

// However long a message, its box fits the screen: a text taller than the
// screen is cut where the screen ends.
TEST(MessageBoxes, ABoxWithAVeryLongTextStaysInsideTheScreen) {
    QString text;
    // A hundred thousand names make a text far taller than a screen.
    for (int i = 0; i < 100000; ++i) text += QStringLiteral("missing_map_%1.bsp ").arg(i);
    text += QStringLiteral(" not found and will be removed from map list.");
    QRect box;
    QString shown;
    // showMessage does not return until the box is closed, so the look at the box is queued
    // beforehand and runs from the box's own event loop. It takes the measures and then closes the
    // box.
    QTimer::singleShot(0, [&] {
        if (auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box = open->frameGeometry();
            shown = open->text();
            open->accept();
        }
    });
    // Uses the real dialogs, not the harness's recorder, because the size of an actual window is
    // what counts.
    ui::QtUserDialogs().showMessage(MessageKind::Information, text);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The rectangle stays empty if no message box was found, and the test fails here.
    EXPECT_FALSE(box.isEmpty());
    EXPECT_TRUE(screen.contains(box)) << box.height() << " high on a screen " << screen.height() << " high";
    EXPECT_TRUE(shown.startsWith("missing_map_0.bsp missing_map_1.bsp")) << shown.left(80).toStdString();
    // A text that was cut ends in a new line with an ellipsis, so the user can see that more
    // followed.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\n\u2026"))) << shown.right(80).toStdString();
}

TEST_F(ListFiles, ARuleLoadedWithNoMapsWaitsForTheNextScan) {
    LoadIncludes("/main/maps/Readme_<MAP>.txt\r\n/main/pics/title.pcx\r\n");
    // With no map to put in its place the rule gives no path, while the plain entry is listed at
    // once.
    EXPECT_EQ(form.Packages(), Strings{"/main/pics/title.pcx"});
    form.QueueMapChoice({"dm1.bsp"});
    form->SpdBtnAddClick();
    EXPECT_TRUE(form.state.packageList.contains("/main/maps/Readme_dm1.txt"));
}

TEST_F(ListFiles, CancelledLoadsRunNothingButTheIncludeButtons) {
    LoadMaps("dm1.bsp\r\n");
    // Leaves the include buttons out of step with the list on purpose: the clicks below then show
    // which cancelled load brings them up to date.
    form->Workspace().AddToIncludeList("/main/pics/title.pcx");  // buttons not yet brought up to date
    // Kept to compare with after both cancels.
    const Strings packages = form.Packages();
    const QStringList rows = form.GridRows();
    form.busy.calls.clear();

    form.dialogs.queueOpenFile(std::nullopt);
    controls.SpdBtnLoad->click();
    // Cancelling the map list's load leaves the include buttons alone, so Clear is still disabled
    // although the list has an entry.
    EXPECT_FALSE(controls.BtnClear->isEnabled());
    form.dialogs.queueOpenFile(std::nullopt);
    controls.BtnLoad->click();
    EXPECT_TRUE(controls.BtnClear->isEnabled());
    EXPECT_TRUE(controls.BtnSave->isEnabled());

    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    EXPECT_EQ(form.IncludeItems(), QStringList{"/main/pics/title.pcx"});
    EXPECT_EQ(form.Packages(), packages);
    EXPECT_EQ(form.GridRows(), rows);
    EXPECT_TRUE(form.busy.calls.empty());
    EXPECT_TRUE(form.dialogs.messages.empty());
}

// A list opened from outside (the file manager's Open, a hand-over to the
// running window) moves the next Load's chooser to its folder, as a Load
// through the chooser does.
TEST_F(ListFiles, AListOpenedFromOutsideSetsTheFolderTheNextLoadStartsIn) {
    TempDir home;
    TempDir maps;
    TempDir includes;
    // With a home set, the choosers follow the folder last used. With none they start in the
    // working folder, and neither opened list could show an effect.
    form.state.pickerHome = home.path();
    WriteBytes(maps / "opened.dml", "dm1.bsp\r\n");
    WriteBytes(includes / "opened.dil", "/main/pics/title.pcx\r\n");
    // Cancels the next chooser and reads the folder it was asked to start in; the request is
    // recorded even though nothing is loaded.
    const auto nextLoadStartsIn = [&](QAbstractButton* load) {
        form.dialogs.queueOpenFile(std::nullopt);
        load->click();
        return ui::TextToName(form.dialogs.openRequests.back().startFolder);
    };
    form->LoadMapListFile(Chosen(maps / "opened.dml"));
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    EXPECT_EQ(nextLoadStartsIn(controls.SpdBtnLoad), maps.path().native());
    // This list lies in another folder than the first, so the check below cannot pass on what the
    // map list left behind.
    form->LoadIncludeListFile(Chosen(includes / "opened.dil"));
    EXPECT_EQ(form.IncludeItems(), QStringList{"/main/pics/title.pcx"});
    EXPECT_EQ(nextLoadStartsIn(controls.BtnLoad), includes.path().native());
}

TEST_F(ListFiles, UnderAWorkspaceTheChoosersStartInTheFolderLastUsedElseHome) {
    // Started from the menu: the working folder is the program's own.
    TempDir home;
    TempDir lists;
    form.state.pickerHome = home.path();
    // Gives the start folders of the latest open and the latest save request, so both choosers
    // must have run before it is called.
    const auto startFolders = [&] {
        return std::make_pair(ui::TextToName(form.dialogs.openRequests.back().startFolder),
                              ui::TextToName(form.dialogs.saveRequests.back().startFolder));
    };
    form.dialogs.queueOpenFile(std::nullopt);
    controls.SpdBtnLoad->click();
    form.dialogs.queueSaveFile(std::nullopt);
    // The include list is empty and its Save disabled; it is enabled by hand because the click
    // would otherwise bring up no chooser.
    controls.BtnSave->setEnabled(true);
    controls.BtnSave->click();
    EXPECT_EQ(startFolders(), std::make_pair(home.path().native(), home.path().native()));

    WriteBytes(lists / "maps.dml", "dm1.bsp\r\n");
    form.dialogs.queueOpenFile(Chosen(lists / "maps.dml"));
    controls.SpdBtnLoad->click();
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    // The folder is also written to the settings file in the working folder.
    EXPECT_EQ(SettingsFile::InFolder(ws.folder()).read("Files", "LastListFolder", ""), lists.path().native());
    form.dialogs.queueOpenFile(std::nullopt);
    // The map list did the loading, but the include list's Load and the map list's Save are asked
    // now: all of them share one remembered folder.
    controls.BtnLoad->click();
    form.dialogs.queueSaveFile(std::nullopt);
    controls.SpdBtnSave->click();
    EXPECT_EQ(startFolders(), std::make_pair(lists.path().native(), lists.path().native()));

    // A remembered folder that is gone, or a hand-edited value that names
    // none, starts at home again.
    fs::remove(lists / "maps.dml");
    // remove() takes only an empty folder, so the list inside it had to go first.
    fs::remove(lists.path());
    form.dialogs.queueOpenFile(std::nullopt);
    controls.SpdBtnLoad->click();
    EXPECT_EQ(ui::TextToName(form.dialogs.openRequests.back().startFolder), home.path().native());
    form.state.pickerHome.clear();

    // Without --workspace: the working folder, as always.
    form.dialogs.queueOpenFile(std::nullopt);
    controls.SpdBtnLoad->click();
    EXPECT_EQ(ui::TextToName(form.dialogs.openRequests.back().startFolder), ws.folder().native());
}

TEST_F(ListFiles, ALoadThatCannotOpenItsFileSaysSo) {
    LoadMaps("dm1.bsp\r\n");
    LoadIncludes("/main/pics/title.pcx\r\n");
    form.busy.calls.clear();
    const fs::path missing = File("gone.dml");

    form.dialogs.queueOpenFile(Chosen(missing));
    controls.SpdBtnLoad->click();
    // The map list is read before anything is changed, so a file that does not open leaves the
    // maps in place and starts no scan.
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    EXPECT_TRUE(form.busy.calls.empty());

    // The include list's clear has run before the read fails.
    form.dialogs.queueOpenFile(Chosen(missing));
    controls.BtnLoad->click();
    EXPECT_TRUE(form.IncludeItems().isEmpty());
    EXPECT_FALSE(form.state.packageList.contains("/main/pics/title.pcx"));
    // The one refresh is the clear's; the failed read adds none.
    EXPECT_EQ(form.busy.with("caption"), Strings{"caption Updating Custom List"});
    EXPECT_FALSE(controls.BtnClear->isEnabled());

    const QString text = "Cannot open file " + ui::NameToText(missing.native());
    EXPECT_EQ(form.dialogs.messages,
              (std::vector<ui::ShownMessage>{{MessageKind::Error, text}, {MessageKind::Error, text}}));
}

TEST_F(ListFiles, ASaveThatCannotBeWrittenSaysSoAndLeavesNoFile) {
    LoadMaps("dm1.bsp\r\n");
    // The parent folder does not exist, which makes the save fail.
    const fs::path target = File("no such folder/pack.dml");
    form.dialogs.queueSaveFile(Chosen(target));
    controls.SpdBtnSave->click();
    EXPECT_EQ(form.dialogs.texts(), QStringList{"Cannot create file " + ui::NameToText(target.native())});
    EXPECT_EQ(form.dialogs.messages.at(0).kind, MessageKind::Error);
    // The save must not make the missing folder on its way to failing.
    EXPECT_FALSE(fs::exists(File("no such folder")));
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
}

}  // namespace
}  // namespace orbx::uitest
