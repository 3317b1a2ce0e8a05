// The folder list shared by the folder-choosing dialogs, and its drive list.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "tests/ui/support.h"
#include "ui/file_names.h"
#include "ui/folder_list.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

// Each entry as its indentation depth in dots, then its text.
QStringList Entries(const ui::TFolderList& list) {
    QStringList entries;
    for (int row = 0; row < list.count(); ++row)
        entries << QString(list.item(row)->data(Qt::UserRole + 1).toInt(), QLatin1Char('.')) + list.item(row)->text();
    return entries;
}

int RowOf(const ui::TFolderList& list, const QString& text) {
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->text() == text) return row;
    return -1;
}

TEST(FolderList, ShowsAncestorsThenSubfoldersHiddenOnesLastAndStartsInTheCurrentDirectory) {
    TempDir dir;
    fs::create_directories(dir / "top/beta");
    fs::create_directories(dir / "top/Alpha");
    fs::create_directories(dir / "top/.hidden");
    WriteBytes(dir / "top/file.txt", "not a folder");
    CurrentDirScope in(dir / "top");
    ui::TFolderList list;
    EXPECT_EQ(list.Folder(), dir / "top");

    QStringList expected{"/"};
    int depth = 1;
    for (const auto& part : dir.path().relative_path())
        expected << QString(depth++, QLatin1Char('.')) + ui::NameToText(part.native());
    expected << QString(depth, QLatin1Char('.')) + "top" << QString(depth + 1, QLatin1Char('.')) + "Alpha"
             << QString(depth + 1, QLatin1Char('.')) + "beta" << QString(depth + 1, QLatin1Char('.')) + ".hidden";
    EXPECT_EQ(Entries(list), expected);
    EXPECT_EQ(list.currentItem()->text(), "top");
}

TEST(FolderList, OpensEntriesByDoubleClickEnterOrAncestorAndReportsEachChange) {
    TempDir dir;
    fs::create_directories(dir / "a/b");
    ui::TFolderList list;
    list.resize(300, 600);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy changes(&list, &ui::TFolderList::FolderChanged);
    ASSERT_TRUE(list.SetFolder(dir.path()));
    EXPECT_EQ(changes.count(), 1);

    // The folder already shown: no change. Not a folder: refused.
    EXPECT_TRUE(list.SetFolder(dir.path() / "."));
    EXPECT_FALSE(list.SetFolder(dir / "missing"));
    EXPECT_FALSE(list.SetFolder(dir / "a/nothing"));
    EXPECT_EQ(changes.count(), 1);

    const QRect a = list.visualItemRect(list.item(RowOf(list, "a")));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, a.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, a.center());
    EXPECT_EQ(list.Folder(), dir / "a");
    list.setCurrentRow(RowOf(list, "b"));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.Folder(), dir / "a/b");
    list.OpenEntry(0);
    EXPECT_EQ(list.Folder(), fs::path("/"));
    EXPECT_EQ(changes.count(), 4);
}

TEST(FolderList, RereadShowsANewFolderWithoutEnteringItAndNamesKeepTheirBytes) {
    TempDir dir;
    ui::TFolderList list;
    ASSERT_TRUE(list.SetFolder(dir.path()));
    const std::string latin1 = "caf\xe9";
    fs::create_directory(dir / latin1);
    EXPECT_EQ(RowOf(list, ui::NameToText(latin1)), -1);
    list.Reread();
    const int row = RowOf(list, ui::NameToText(latin1));
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.Folder(), dir.path());
    list.OpenEntry(row);
    EXPECT_EQ(list.Folder().native(), (dir / latin1).native());
}

TEST(DriveList, OffersRootAndHomeMovesTheFolderListAndFollowsIt) {
    TempDir dir;
    ui::TFolderList list;
    ui::TDriveList drives(&list);
    ASSERT_GE(drives.count(), 2);
    EXPECT_EQ(drives.Place(0), fs::path("/"));
    ASSERT_TRUE(list.SetFolder(dir.path()));
    EXPECT_TRUE(fs::path(dir.path()).native().starts_with(drives.Place(drives.currentIndex()).native()));

    emit drives.activated(0);
    EXPECT_EQ(list.Folder(), fs::path("/"));
    EXPECT_EQ(drives.currentIndex(), 0);
}

TEST(DriveList, OffersTheWineSteamAndProtonPlacesOfTheHomeLabelled) {
    ScratchHome home;
    fs::create_directories(home / ".wine/drive_c/Games");
    fs::create_directories(home / ".local/share/Steam/steamapps/common");
    fs::create_directories(home / ".local/share/Steam/steamapps/compatdata/228980/pfx/drive_c");
    fs::create_directories(home / "Games/empty");  // not a prefix: left out
    ui::TFolderList list;
    ui::TDriveList drives(&list);
    QStringList labels;
    std::vector<fs::path> places;
    for (int row = 0; row < drives.count(); ++row) {
        labels << drives.itemText(row);
        places.push_back(drives.Place(row));
    }
    ASSERT_GE(labels.size(), 5);
    EXPECT_EQ(labels.mid(labels.size() - 3),
              (QStringList{"Wine: ~/.wine", "Steam library: ~/.local/share/Steam",
                           "Proton: ~/.local/share/Steam/steamapps/compatdata/228980"}));
    EXPECT_EQ(places.back(), home / ".local/share/Steam/steamapps/compatdata/228980/pfx/drive_c");

    // Choosing one moves the folder list there; a folder below it shows it.
    const int wine = labels.indexOf("Wine: ~/.wine");
    emit drives.activated(wine);
    EXPECT_EQ(list.Folder(), home / ".wine/drive_c");
    list.SetFolder(home / ".wine/drive_c/Games");
    EXPECT_EQ(drives.currentIndex(), wine);

    drives.OfferInstalls({home / ".wine/drive_c/Games"});
    EXPECT_EQ(drives.itemText(0), "Dravik: ~/.wine/drive_c/Games");
    EXPECT_EQ(drives.currentIndex(), 0);
}

}  // namespace
}  // namespace orbx::uitest
