// Stock Lists from Install: the start-up's offer, the Option menu's
// command, and the grid row's tooltip that tells why an entry is there.

#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "demo/mapgen.h"
#include "tests/support/file_text.h"
#include "tests/ui/support.h"
#include "ui/dialogs/form_stock_lists.h"
#include "ui/package/sort_grid.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

// The shipped copies in ORBX_DATA_DIR and the working folder's lists share these names, so one
// array drives both the copying and the later .bak comparison.
const char* const kLists[] = {"skys.txt", "sounds.txt", "textures.txt"};

// An install whose stock lies in the game's archives, one loose texture.
void WriteInstallWithArchives(const Workspace& ws) {
    // The entries fix the numbers the tests expect: one sky and one texture here, one sound in the
    // second archive, so the message reads 1 sky, 1 sound, 1 texture from 2 game archives. Adding
    // an entry changes those texts.
    mapgen::WriteFile(ws.install / "main/pak0.pak",
                      mapgen::PakArchive({{"env/nightbk.tga", "x"}, {"textures/e1/wall.tga", "x"}}));
    mapgen::WriteFile(ws.install / "main/pak1.pak", mapgen::PakArchive({{"sound/world/amb1.wav", "x"}}));
    mapgen::WriteFile(ws.install / "main/textures/own/loose.tga", "x");
}

// Workspace has already written three lists under the same names, so copy_file would throw without
// overwrite_existing.
void WriteShippedLists(const Workspace& ws) {
    for (const char* name : kLists) fs::copy_file(fs::path(ORBX_DATA_DIR) / name, ws.folder() / name,
                                                  fs::copy_options::overwrite_existing);
}

// Answers the stock lists dialog: checks what it says, ticks the loose
// folders when asked, then presses OK or Cancel.
ui::ScriptedDialogs::ModalScript Answer(bool ok, bool loose, QStringList* texts = nullptr) {
    // The script runs long after Answer has returned, so it captures by value. For texts only the
    // pointer is copied; the list it points to must outlive the dialog.
    return [=](QDialog& dialog) {
        // A failed ASSERT here leaves only this script, not the test, and no button is pressed.
        ASSERT_EQ(dialog.objectName(), "FormStockLists");
        if (texts)
            for (const char* name : {"LabelIntro", "LabelReads", "LabelReplaces"})
                *texts << dialog.findChild<QLabel*>(name)->text();
        // The box is ticked but never cleared, so passing false keeps whatever state the dialog
        // opens with.
        if (loose) dialog.findChild<QCheckBox*>("CBLooseFolders")->setChecked(true);
        dialog.findChild<QPushButton*>(ok ? "BtnOK" : "BtnCancel")->click();
    };
}

TEST(StockListsOffer, AStartWithTheShippedListsOffersToMakeThemAndKeepsTheOldOnesAsCopies) {
    Workspace ws;
    WriteInstallWithArchives(ws);
    WriteShippedLists(ws);
    TempDir markers;
    QStringList texts;
    // The offer opens while the harness is still being constructed, so its answer has to go in
    // through the script argument; queueing it on form.dialogs afterwards would come too late.
    FormHarness form(ws.folder(), markers.path(), {},
                     [&](ui::ScriptedDialogs& dialogs) { dialogs.queueModal(Answer(true, false, &texts)); });
    ASSERT_EQ(form.dialogs.modalRuns, 1);
    const QString said = texts.join('\n');
    EXPECT_TRUE(said.contains("main/*.pak")) << said.toStdString();
    EXPECT_TRUE(said.contains("skys.txt, sounds.txt and textures.txt")) << said.toStdString();
    EXPECT_TRUE(said.contains(".bak")) << said.toStdString();

    // env/nightbk.tga is listed as night: folder, side suffix bk and extension are dropped. Sounds
    // and textures keep their extension and lose only the top folder.
    EXPECT_EQ(test::ReadText(ws.folder() / "skys.txt"), "night\r\n");
    EXPECT_EQ(test::ReadText(ws.folder() / "sounds.txt"), "world/amb1.wav\r\n");
    // Without the user's word that the install is unmodified, its loose
    // folders are not stock.
    EXPECT_EQ(test::ReadText(ws.folder() / "textures.txt"), "e1/wall.tga\r\n");
    for (const char* name : kLists)
        EXPECT_EQ(test::ReadText(ws.folder() / (std::string(name) + ".bak")),
                  test::ReadText(fs::path(ORBX_DATA_DIR) / name));
    ASSERT_EQ(form.dialogs.messages.size(), 1u);
    EXPECT_EQ(form.dialogs.messages[0].kind, MessageKind::Information);
    EXPECT_TRUE(form.dialogs.messages[0].text.contains("1 sky, 1 sound, 1 texture from 2 game archives"))
        << form.dialogs.messages[0].text.toStdString();
    // Checks the lists held in memory, not just the files. The file says night, yet the upper-case
    // name must be found.
    EXPECT_TRUE(form.state.stock.skys.contains("NIGHT"));
}

TEST(StockListsOffer, DeclinedItWritesNothingAndTheUsersOwnListsAreNotOfferedAgain) {
    Workspace ws;
    WriteInstallWithArchives(ws);
    WriteShippedLists(ws);
    TempDir markers;
    {
        // The inner scope destroys the first window before the second start, which reuses the same
        // working and marker folders.
        FormHarness form(ws.folder(), markers.path(), {},
                         [&](ui::ScriptedDialogs& dialogs) { dialogs.queueModal(Answer(false, false)); });
        EXPECT_EQ(form.dialogs.modalRuns, 1);
        EXPECT_TRUE(form.dialogs.messages.empty());
        EXPECT_FALSE(fs::exists(ws.folder() / "skys.txt.bak"));
        EXPECT_EQ(test::ReadText(ws.folder() / "skys.txt"), test::ReadText(fs::path(ORBX_DATA_DIR) / "skys.txt"));
    }
    // Only this list becomes the user's own; the other two are still the shipped ones.
    mapgen::WriteFile(ws.folder() / "skys.txt", "mine\r\n");
    FormHarness again(ws.folder(), markers.path());  // no modal is queued: none may open
    EXPECT_EQ(again.dialogs.modalRuns, 0);
}

TEST(StockListsCommand, MakesListsFromTheArchivesAndLooseFoldersWithoutRescanning) {
    Workspace ws;
    WriteInstallWithArchives(ws);
    // The sky and e1/wall lie in pak0.pak and stay out of the package, while own/loose exists only
    // as a loose file and is packed until the lists name it.
    WriteBytes(ws.maps / "dm1.bsp", CompiledMapBytes("night", {"own/loose", "e1/wall"}, {}));
    TempDir markers;
    FormHarness form(ws.folder(), markers.path());
    // The choice must be queued before the click, because the click itself opens the chooser.
    form.QueueMapChoice({"dm1.bsp"});
    form->SpdBtnAddClick();
    const std::vector<std::string> before = form.Packages();
    EXPECT_EQ(before, (std::vector<std::string>{"/main/maps/dm1.bsp", "/main/textures/own/loose.tga"}));

    form.dialogs.queueModal(Answer(true, true));
    form->findChild<QAction*>("MMOptionStockLists")->trigger();
    // An empty queue proves that the menu command really opened the dialog and used up the answer.
    EXPECT_TRUE(form.dialogs.modalScripts.empty());
    EXPECT_EQ(test::ReadText(ws.folder() / "textures.txt"), "e1/wall.tga\r\nown/loose.tga\r\n");
    // The copy holds Workspace's own one-line list, the one in place before the command ran.
    EXPECT_EQ(test::ReadText(ws.folder() / "textures.txt.bak"), "e1/stock.tga\r\n");
    EXPECT_EQ(form.Packages(), before);  // nothing rescanned
    // With own/loose.tga now listed as stock, this scan drops it and leaves only the map.
    form->CBCheckClick();                // the next scan uses the new lists
    EXPECT_EQ(form.Packages(), (std::vector<std::string>{"/main/maps/dm1.bsp"}));
}

TEST(PackageGridToolTip, ShowsTheFullPathAndWhyTheEntryIsThere) {
    Workspace ws;
    // Neither city/wall1 nor amb/wind is written to the install, so their tips must give a full
    // path even for files that don't exist.
    WriteBytes(ws.maps / "dm1.bsp", CompiledMapBytes("", {"e1/stock", "city/wall1"}, {"amb/wind"}));
    TempDir markers;
    FormHarness form(ws.folder(), markers.path());
    form.QueueMapChoice({"dm1.bsp"});
    form->SpdBtnAddClick();
    auto* grid = form->findChild<ui::TSortGrid*>("SortGridFiles");
    ASSERT_NE(grid, nullptr);
    std::map<QString, QString> tips;
    // Grid row 0 is the header, while the model counts data rows from 0: grid row 1 is model row
    // 0. The tip is read from column 2, and the map is keyed by the name in column 0.
    for (int row = 1; row < grid->RowCount(); ++row)
        tips[grid->Cell(0, row)] = grid->Model().data(grid->Model().index(row - 1, 2), Qt::ToolTipRole).toString();
    const QString install = QString::fromStdString(ws.install.string());
    // The second texture given to CompiledMapBytes is reported as record 1, so records count from
    // 0.
    EXPECT_EQ(tips["wall1"], install + "/main/textures/city/wall1.tga\ntexture of dm1.bsp (texture information record 1)");
    EXPECT_EQ(tips["wind"], install + "/main/sound/amb/wind.wav\nsound of dm1.bsp (entity text line 6)");
    EXPECT_EQ(tips["dm1"], install + "/main/maps/dm1.bsp\nmap file dm1.bsp");
}

}  // namespace
}  // namespace orbx::uitest
