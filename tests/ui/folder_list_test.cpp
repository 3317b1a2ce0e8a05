// The folder list shared by the folder-choosing dialogs, and its drive list.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "tests/ui/support.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

// Each entry as its indentation depth in dots, then its text.
QStringList Entries(const ui::TFolderList& list) {
    // Order, nesting and text are compared in one go: a row "beta" at depth 2 gives "..beta".
    QStringList entries;
    for (int row = 0; row < list.count(); ++row)
        entries << QString(list.model()->index(row, 0).data(ui::ListedRows::kDepthRole).toInt(), QLatin1Char('.')) +
                       list.Text(row);
    return entries;
}

TEST(FolderList, ShowsAncestorsThenSubfoldersHiddenOnesLastAndStartsInTheCurrentDirectory) {
    TempDir dir;
    fs::create_directories(dir / "top/beta");
    fs::create_directories(dir / "top/Alpha");
    fs::create_directories(dir / "top/.hidden");
    fs::create_directories(dir / "top/.orbx-staging-a1b2c3");  // the packer's own: never listed
    WriteBytes(dir / "top/file.txt", "not a folder");
    // Has to come before the list is built, because the constructor takes its first folder from
    // the current directory.
    CurrentDirScope in(dir / "top");
    ui::TFolderList list;
    EXPECT_EQ(list.Folder(), dir / "top");

    // The root has depth 0 and so no dots. For a temporary folder /tmp/x the loop below adds
    // ".tmp" and "..x" and leaves depth at 3, which makes the next entries "...top" and
    // "....Alpha".
    QStringList expected{"/"};
    int depth = 1;
    for (const auto& part : dir.path().relative_path())
        expected << QString(depth++, QLatin1Char('.')) + ui::NameToText(part.native());
    // ".hidden" would sort first by its bytes, as a dot comes before the letters; its place after
    // "beta" is a rule of the list.
    expected << QString(depth, QLatin1Char('.')) + "top" << QString(depth + 1, QLatin1Char('.')) + "Alpha"
             << QString(depth + 1, QLatin1Char('.')) + "beta" << QString(depth + 1, QLatin1Char('.')) + ".hidden";
    EXPECT_EQ(Entries(list), expected);
    // The selected row is the shown folder itself, not its first subfolder.
    EXPECT_EQ(list.Text(list.currentRow()), "top");
}

TEST(FolderList, OpensEntriesByDoubleClickEnterOrAncestorAndReportsEachChange) {
    TempDir dir;
    fs::create_directories(dir / "a/b");
    ui::TFolderList list;
    list.resize(300, 600);
    // The mouse events below need a visible widget whose rows have been laid out, hence the fixed
    // size and the wait.
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Attached after construction, so the folder the list starts in is not counted.
    QSignalSpy changes(&list, &ui::TFolderList::FolderChanged);
    ASSERT_TRUE(list.SetFolder(dir.path()));
    EXPECT_EQ(changes.count(), 1);

    // The folder already shown: no change. Not a folder: refused.
    EXPECT_TRUE(list.SetFolder(dir.path() / "."));
    EXPECT_FALSE(list.SetFolder(dir / "missing"));
    EXPECT_FALSE(list.SetFolder(dir / "a/nothing"));
    EXPECT_EQ(changes.count(), 1);

    // visualRect gives viewport coordinates, which is why the clicks go to the viewport and not to
    // the list. The key press further down goes to the list itself.
    const QRect a = list.visualRect(list.model()->index(list.RowOf("a"), 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, a.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, a.center());
    EXPECT_EQ(list.Folder(), dir / "a");
    // The row is looked up again because opening "a" changed the rows: "a" is now an ancestor and
    // "b" its subfolder.
    list.setCurrentRow(list.RowOf("b"));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.Folder(), dir / "a/b");
    // Row 0 is the root, the topmost ancestor of whatever folder is shown.
    list.OpenEntry(0);
    EXPECT_EQ(list.Folder(), fs::path("/"));
    // The four changes are the temporary folder, "a", "a/b" and the root. The "." path and the two
    // refused folders added none.
    EXPECT_EQ(changes.count(), 4);
}

TEST(FolderList, RereadShowsANewFolderWithoutEnteringItAndNamesKeepTheirBytes) {
    TempDir dir;
    ui::TFolderList list;
    ASSERT_TRUE(list.SetFolder(dir.path()));
    // 0xE9 on its own is not UTF-8, so the row shows an escape and can be found only through the
    // same conversion.
    const std::string latin1 = "caf\xe9";
    fs::create_directory(dir / latin1);
    // The folder exists on disk by now, but the rows are still those read by SetFolder; -1 means
    // that no row has this text.
    EXPECT_EQ(list.RowOf(ui::NameToText(latin1)), -1);
    list.Reread();
    const int row = list.RowOf(ui::NameToText(latin1));
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.Folder(), dir.path());
    list.OpenEntry(row);
    // Compares the raw bytes of the path, so a name that came back from its shown text as UTF-8
    // would fail.
    EXPECT_EQ(list.Folder().native(), (dir / latin1).native());
}

TEST(DriveList, OffersRootAndHomeMovesTheFolderListAndFollowsIt) {
    TempDir dir;
    ui::TFolderList list;
    ui::TDriveList drives(&list);
    ASSERT_GE(drives.count(), 2);
    EXPECT_EQ(drives.Place(0), fs::path("/"));
    ASSERT_TRUE(list.SetFolder(dir.path()));
    // Which place is current depends on where the temporary folder lies and what the machine has
    // mounted, so the test asks only that the place's path begins the folder's path.
    EXPECT_TRUE(fs::path(dir.path()).native().starts_with(drives.Place(drives.currentIndex()).native()));

    // Emitted by hand because Qt sends activated only when a user picks an entry, not when the
    // index is set from code.
    emit drives.activated(0);
    EXPECT_EQ(list.Folder(), fs::path("/"));
    EXPECT_EQ(drives.currentIndex(), 0);
}

TEST(DriveList, OffersTheWineSteamAndProtonPlacesOfTheHomeLabelled) {
    // Stands before the drive list, which already has its places when its constructor returns.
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
    // Only the last three rows are compared, since the machine's own mounts may add rows before
    // them. The minimum of 5 is these three plus the root and the home.
    EXPECT_EQ(labels.mid(labels.size() - 3),
              (QStringList{"Wine: ~/.wine", "Steam library: ~/.local/share/Steam",
                           "Proton: ~/.local/share/Steam/steamapps/compatdata/228980"}));
    // The label names the compatdata folder, while the place itself lies deeper, at the prefix's
    // drive_c.
    EXPECT_EQ(places.back(), home / ".local/share/Steam/steamapps/compatdata/228980/pfx/drive_c");

    // Choosing one moves the folder list there; a folder below it shows it.
    const int wine = labels.indexOf("Wine: ~/.wine");
    emit drives.activated(wine);
    EXPECT_EQ(list.Folder(), home / ".wine/drive_c");
    // The root and the home contain this folder too, so the most specific place has to win.
    list.SetFolder(home / ".wine/drive_c/Games");
    EXPECT_EQ(drives.currentIndex(), wine);

    // The install goes in at row 0 and becomes current at once, without a folder change, as it
    // matches the shown folder more closely than the Wine place does. The rows move down, so the
    // index in wine no longer holds after this call.
    drives.OfferInstalls({home / ".wine/drive_c/Games"});
    EXPECT_EQ(drives.itemText(0), "Dravik: ~/.wine/drive_c/Games");
    EXPECT_EQ(drives.currentIndex(), 0);
}

TEST(DriveList, OffersHomeTheUserFoldersAndBookmarksButNoSystemMounts) {
    ScratchHome home;
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "Downloads");  // no Desktop: left out
    fs::create_directories(home / "maps/my work");
    fs::create_directories(home / ".config/gtk-3.0");
    // Each line is a URL, then a space and the label; a space inside the path therefore has to be
    // written %20. Only the first line yields a place: the second is not a file URL and the folder
    // of the third does not exist.
    WriteBytes(home / ".config/gtk-3.0/bookmarks", "file://" + (home / "maps/my%20work").string() + " Maps\n" +
                                                       "sftp://server/home/ada Server\n" + "file://" +
                                                       (home / "gone").string() + "\n");
    ui::TFolderList list;
    ui::TDriveList drives(&list);
    QStringList labels;
    for (int row = 0; row < drives.count(); ++row) {
        labels << drives.itemText(row);
        const std::string place = drives.Place(row).native();
        // Nothing the system mounted for itself.
        EXPECT_TRUE(place == "/" || place.starts_with(home.path().native()) || place.starts_with("/media/") ||
                    place.starts_with("/run/media/") || place.starts_with("/mnt/"))
            << place;
    }
    // Guards the fixed indexes 2 and 4 used below.
    ASSERT_GE(labels.size(), 5);
    EXPECT_EQ(labels.mid(0, 5), (QStringList{"/", "Home", "Documents", "Downloads", "Maps"}));
    EXPECT_EQ(drives.Place(4), home / "maps/my work");
    // The label "Maps" does not tell where the folder is, so the tooltip carries the full path.
    EXPECT_EQ(drives.itemData(4, Qt::ToolTipRole).toString(), ui::NameToText((home / "maps/my work").native()));
    emit drives.activated(2);
    EXPECT_EQ(list.Folder(), home / "Documents");
}

TEST(DriveList, BookmarksAreLocalFoldersWithPlainLabels) {
    const struct {
        const char* line;
        // Without a label the last part of the path is used, and "/" for the root. Paths are
        // decoded and normalised, so /srv/a/../b/ becomes /srv/b. Control bytes are dropped from a
        // label but the printable rest stays: \x01 and \x1b go, "[31m" remains.
        std::vector<ui::UserPlace> places;
    } cases[] = {
        {"file:///srv/maps Maps", {{"/srv/maps", "Maps"}}},
        {"file:///srv/my%20maps", {{"/srv/my maps", "my maps"}}},
        {"file://localhost/srv/caf%E9\r", {{"/srv/caf\xe9", "caf\xe9"}}},
        {"file:///srv/a Two words\x01\x1b[31m", {{"/srv/a", "Two words[31m"}}},
        {"file:///srv/a/../b/ B", {{"/srv/b", "B"}}},
        {"file:///", {{"/", "/"}}},
        {"sftp://host/srv/maps Remote", {}},
        {"file://host/srv/maps", {}},
        {"file://srv/maps", {}},
        {"file:///srv/a%00b", {}},
        {"# a comment", {}},
    };
    for (const auto& c : cases) {
        // Works on the text alone: /srv/maps need not exist here. Leaving out folders that are
        // gone happens later, when the drive list is filled.
        const std::vector<ui::UserPlace> places = ui::GtkBookmarks(c.line);
        // ASSERT, because the loop below indexes the expected places by the position in the
        // result.
        ASSERT_EQ(places.size(), c.places.size()) << c.line;
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].folder, c.places[i].folder) << c.line;
            EXPECT_EQ(places[i].label, c.places[i].label) << c.line;
        }
    }
    EXPECT_EQ(ui::GtkBookmarks("file:///a A\nfile:///b B\n").size(), 2u);
}

// A mount is offered when the desktop mounted it for a user, or when its
// device is removable; a data disk or a server's share under /mnt is the
// system's business. The devices' flags as sysfs gives them.
TEST(DriveList, MountsAreOfferedWhenRemovableOrMountedForTheUser) {
    // Builds a small sysfs: real folders under "devices" and links to them under "block".
    TempDir sys;
    const auto disk = [&](const std::string& name, const char* removable, std::vector<std::string> partitions) {
        // Only the disk has this flag. For sdb1 the link block/sdb1 leads to devices/sdb/sdb1, and
        // the answer "1" stands one folder up, in devices/sdb/removable.
        WriteBytes(sys / "devices" / name / "removable", removable);
        fs::create_directory_symlink(sys / "devices" / name, sys / "block" / name);
        for (const std::string& partition : partitions) {
            WriteBytes(sys / "devices" / name / partition / "partition", "1\n");
            fs::create_directory_symlink(sys / "devices" / name / partition, sys / "block" / partition);
        }
    };
    // Has to exist before the first call of disk, as creating a link does not create its parent
    // folder.
    fs::create_directories(sys / "block");
    disk("sda", "0\n", {"sda1", "sda2"});
    disk("sdb", "1\n", {"sdb1"});
    disk("sr0", "1\n", {});
    // Two things decide. Under /media and /run/media the location is enough: sda1 is on a fixed
    // disk and still offered. Under /mnt the device has to be removable, so sdb1 passes and sda2,
    // a server's share and tmpfs do not. Elsewhere, as at /boot, even the removable sdb1 is
    // refused. The "/dev/../../etc" row checks that a device name with ".." in it finds no flag.
    const struct {
        const char* mount;
        const char* device;
        bool offered;
    } cases[] = {
        {"/mnt/data", "/dev/sda2", false},
        {"/mnt/server", "server:/export", false},
        {"/mnt/scratch", "tmpfs", false},
        {"/mnt/usb", "/dev/sdb1", true},
        {"/mnt/disc", "/dev/sr0", true},
        {"/mnt/odd", "/dev/../../etc", false},
        {"/media/alice/KEY", "/dev/sda1", true},
        {"/run/media/alice/Maps", "/dev/sdb1", true},
        {"/boot", "/dev/sdb1", false},
        {"/srv/games", "/dev/sdb1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::OffersMount(c.mount, c.device, sys / "block"), c.offered) << c.mount << " " << c.device;
}

TEST(FolderList, BackspaceAndAltUpGoUpAFolder) {
    TempDir dir;
    fs::create_directories(dir / "a/b");
    ui::TFolderList list;
    ASSERT_TRUE(list.SetFolder(dir / "a/b"));
    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(list.Folder(), dir / "a");
    QTest::keyClick(&list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(list.Folder(), dir.path());
    list.SetFolder("/");
    // The root has no parent, so going up from it leaves the folder as it is.
    list.GoUp();
    EXPECT_EQ(list.Folder(), fs::path("/"));
}

}  // namespace
}  // namespace orbx::uitest
