/*
 * Checks the lists of names that belong to the stock game: parsing, lookup, loading from files,
 * collecting from an install and writing back. Entries are compared whole and without regard to
 * letter case, so a stray blank makes a different entry. Loading and collecting both fill a
 * StockLists with skys, sounds and textures, and the last test ties the shipped files to the demo
 * install.
 */
#include <gtest/gtest.h>

#include "analysis/stock_lists.h"
#include "demo/mapgen.h"
#include "tests/support/recorders.h"
#include "tests/support/temp_dir.h"
#include "tests/support/file_text.h"

namespace orbx {
namespace {

TEST(StockLists, LookupsCompareWholeEntriesIgnoringCase) {
    StockList list;
    list.assign(ParseStockList("NIGHT1\r\nnight2 \n\nsky3\0ignored\n"));
    // The CR goes with the line break, the blank after "night2" stays part of the entry, and an
    // empty line becomes an empty entry.
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"NIGHT1", "night2 ", "", "sky3"}));
    EXPECT_TRUE(list.contains("Night1"));
    EXPECT_FALSE(list.contains("night2"));
    EXPECT_TRUE(list.contains("NIGHT2 "));
    EXPECT_FALSE(list.contains("ignored"));
}

TEST(StockLists, EachUnreadableFileWarnsOnceAndStaysEmpty) {
    test::TempDir dir;
    // The file is found in capitals, so the warnings name just the other two.
    mapgen::WriteFile(dir / "SOUNDS.TXT", "world/amb1.wav\n");
    StockLists stock;
    test::RecordingMessages messages;
    LoadStockLists(dir.path(), stock, messages);
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"File skys.txt access error", "File textures.txt access error"}));
    EXPECT_EQ(messages.messages[0].kind, MessageKind::Warning);
    EXPECT_TRUE(stock.sounds.contains("WORLD/AMB1.WAV"));
    EXPECT_TRUE(stock.skys.entries().empty());
}

TEST(StockLists, CollectedFromAnInstallAndWrittenBack) {
    test::TempDir dir;
    // Only images count as faces: "cleanup.txt" must not make "clean" stock.
    for (const char* file : {"main/env/unit1_bk.tga", "main/env/unit1_UP.tga", "main/env/readme.txt",
                             "main/env/cleanup.txt", "main/env/dusk.pcx/lf", "main/env/stars_rt.PNG",
                             "main/env/moonft.jpg", "main/sound/world/amb1.wav", "main/textures/e1u1/Wall.tga"})
        mapgen::WriteFile(dir / file, "x");
    EXPECT_TRUE(MissingStockFolders(dir.path()).empty());
    const StockLists stock = CollectStockFromInstall(dir.path());
    // A sky name is the image's base name without its two face letters: "unit1_bk" and "unit1_UP"
    // both give "unit1_". One face is enough, as "moon" shows, and "dusk.pcx" is a folder, so it
    // gives no sky.
    EXPECT_EQ(stock.skys.entries(), (std::vector<std::string>{"moon", "stars_", "unit1_"}));
    // Sounds and textures are written relative to their own folder and keep their extension.
    EXPECT_EQ(stock.sounds.entries(), std::vector<std::string>{"world/amb1.wav"});
    EXPECT_EQ(stock.textures.entries(), std::vector<std::string>{"e1u1/Wall.tga"});
    ASSERT_TRUE(WriteStockLists(dir.path(), stock));
    EXPECT_EQ(test::ReadText(dir / "textures.txt"), "e1u1/Wall.tga\r\n");
}

TEST(StockLists, AnInstallLacksEachOfItsThreeFolders) {
    test::TempDir dir;
    mapgen::WriteFile(dir / "MAIN/Sound/a.wav", "x");
    mapgen::WriteFile(dir / "MAIN/env", "a file, not a folder");
    // "MAIN/Sound" serves as main/sound in any letter case, but a file named "env" does not serve
    // as the folder.
    EXPECT_EQ(MissingStockFolders(dir.path()), (std::vector<std::string>{"main/env", "main/textures"}));
}

TEST(StockLists, ShippedListsAreTheDemoInstallsOwn) {
    test::TempDir dir;
    mapgen::MakeDemoWorkspace(dir.path());
    // Changing the demo install's stock files means the lists in the data folder must change with
    // them, or this fails.
    for (const char* file : {kSkyStockFile, kSoundStockFile, kTextureStockFile})
        EXPECT_EQ(test::ReadText(dir / file), test::ReadText(std::filesystem::path(ORBX_DATA_DIR) / file)) << file;
}

}  // namespace
}  // namespace orbx
