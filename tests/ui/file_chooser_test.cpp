// The file choosers of every Load and Save: what they list, what a typed
// name becomes, names that are not UTF-8, and the real chooser behind the
// program's dialogs.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>

#include "tests/ui/support.h"
#include "ui/chooser/file_chooser.h"
#include "ui/chooser/file_list.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "ui/chooser/folder_listing.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

// Gives a path as the text the windows show it by, going through its raw bytes so that names that
// are not UTF-8 can be compared too.
QString Text(const fs::path& path) { return ui::NameToText(path.native()); }

// Gives a test a folder of its own with the same few entries. Googletest makes a new fixture for a
// test, so files added or removed in one are not seen by the next.
struct Chooser : ::testing::Test {
    Chooser() {
        // The names stand for different rules: noext has no extension, UPPER.DML an upper case
        // one, .hidden.dml is a hidden file, and byte E9 before a full stop is not valid UTF-8.
        for (const char* name : {"demo.dml", "noext", "readme.txt", "UPPER.DML", ".hidden.dml", "caf\xe9.dml"})
            WriteBytes(dir / name, "dm1.bsp\r\n");
        fs::create_directories(dir / "lists");
        fs::create_directories(dir / ".config");
    }

    ui::FileChooserSetup Setup(const char* filter, const char* extension) const {
        ui::FileChooserSetup setup;
        setup.title = "Load Map List From...";
        setup.startFolder = Text(dir.path());
        setup.filter = QString::fromLatin1(filter);
        setup.defaultExtension = QString::fromLatin1(extension);
        return setup;
    }

    // Types a name and presses Enter, as a user would.
    static void Type(ui::TFileChooser& chooser, const QString& name) {
        // Replaces whatever the field held. The chooser handles the Enter inside keyClick, so its
        // result can be read as soon as this returns.
        chooser.EditName->setText(name);
        QTest::keyClick(chooser.EditName, Qt::Key_Return);
    }

    TempDir dir;
};

TEST_F(Chooser, ListsTheFilterSFilesAllFilesWithoutExtensionAndNoSidePane) {
    ui::TFileChooser chooser(Setup("Text Files (*.txt)|*.txt|All Files (*.*)|*.*", "txt"), ui::ChooserMode::Open);
    EXPECT_EQ(chooser.windowTitle(), "Load Map List From...");
    EXPECT_EQ(chooser.DirectoryListBox->Folder(), dir.path());
    // The first filter of the list holds when the chooser opens.
    EXPECT_EQ(chooser.FileListBox->Names(), QStringList{"readme.txt"});
    chooser.FilterComboBox->setCurrentIndex(1);
    // Changing the index in code does not emit activated, so the signal a user's choice would send
    // is emitted here.
    emit chooser.FilterComboBox->activated(1);
    // UPPER.DML comes last because case is ignored; by bytes, its capital U would put it first.
    // noext is there although "*.*" seems to ask for a full stop.
    EXPECT_EQ(chooser.FileListBox->Names(),
              (QStringList{ui::NameToText("caf\xe9.dml"), "demo.dml", "noext", "readme.txt", "UPPER.DML"}));
    // Hidden folders are there to be opened; hidden files are left out.
    EXPECT_GE(chooser.DirectoryListBox->RowOf(".config"), 0);

    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    // Gathers the views that can be seen. The combo boxes have list views of their own, hidden
    // until they open, so visibility is tested; the sort makes the comparison independent of the
    // order of the children.
    QStringList views;
    for (const QAbstractItemView* view : chooser.findChildren<QAbstractItemView*>())
        if (view->isVisible()) views << view->objectName();
    views.sort();
    EXPECT_EQ(views, (QStringList{"DirectoryListBox", "FileListBox"}));
    // The name field has the focus from the start, so a user can type a name at once.
    EXPECT_EQ(QApplication::focusWidget(), chooser.EditName);
}

TEST_F(Chooser, ATypedNameOpensAsTypedOrWithTheDefaultExtension) {
    // extensionDiffers compares the name finally chosen with the default extension, not the name
    // typed: demo becomes demo.dml and does not differ, while noext exists as typed, is kept
    // without an extension and does.
    const struct {
        QString typed;
        fs::path chosen;
        bool extensionDiffers;
    } cases[] = {
        {"noext", dir / "noext", true},               // there as typed: loaded as typed
        {"demo", dir / "demo.dml", false},            // not there: the default extension is added
        {"missing", dir / "missing.dml", false},      // the load says it cannot open it
        {"readme.txt", dir / "readme.txt", true},
        {Text(dir / "lists/../demo.dml"), dir / "demo.dml", false},
    };
    for (const auto& c : cases) {
        // A new chooser for a row, since an accepted one keeps its result and its choice.
        ui::TFileChooser chooser(Setup("Map list files (*.dml)|*.dml", "dml"), ui::ChooserMode::Open);
        Type(chooser, c.typed);
        ASSERT_EQ(chooser.result(), QDialog::Accepted) << c.typed.toStdString();
        ASSERT_TRUE(chooser.Chosen());
        EXPECT_EQ(chooser.Chosen()->path, Text(c.chosen)) << c.typed.toStdString();
        EXPECT_EQ(chooser.Chosen()->extensionDiffers, c.extensionDiffers) << c.typed.toStdString();
    }
}

TEST_F(Chooser, AFolderOrAPatternTypedMovesOrFiltersTheList) {
    ui::TFileChooser chooser(Setup("Map list files (*.dml)|*.dml", "dml"), ui::ChooserMode::Open);
    // The name of an existing folder moves the chooser there instead of closing it, and the name
    // field is emptied for the next name.
    Type(chooser, "lists");
    EXPECT_EQ(chooser.DirectoryListBox->Folder(), dir / "lists");
    EXPECT_EQ(chooser.EditFolder->text(), Text(dir / "lists"));
    EXPECT_EQ(chooser.EditName->text(), "");
    chooser.EditFolder->setText(Text(dir.path()));
    QTest::keyClick(chooser.EditFolder, Qt::Key_Return);
    EXPECT_EQ(chooser.DirectoryListBox->Folder(), dir.path());
    // A typed pattern takes the place of the filter: the chooser was made for *.dml and now lists
    // the one .txt file.
    Type(chooser, "*.txt");
    EXPECT_EQ(chooser.FileListBox->Names(), QStringList{"readme.txt"});
    // None of the steps above may have closed the dialog with a choice.
    EXPECT_NE(chooser.result(), QDialog::Accepted);
}

TEST_F(Chooser, ANameThatIsNotUtf8IsListedAndChosenAsItsBytes) {
    ui::TFileChooser chooser(Setup("Map list files (*.dml)|*.dml", "dml"), ui::ChooserMode::Open);
    // The text form of a name with a bad byte. The list must use the same form, or the row could
    // not be found.
    const QString shown = ui::NameToText("caf\xe9.dml");
    ASSERT_TRUE(chooser.FileListBox->Names().contains(shown));
    for (int row = 0; row < chooser.FileListBox->count(); ++row) {
        const QModelIndex index = chooser.FileListBox->model()->index(row, 0);
        EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().isNull()) << row;
        if (chooser.FileListBox->Text(row) == shown) {
            chooser.FileListBox->setCurrentRow(row);
            // Making a row current does not choose it; activated is what a double click or Enter
            // on the row would send.
            emit chooser.FileListBox->activated(index);
        }
    }
    ASSERT_TRUE(chooser.Chosen());
    // Turned back into a name, the path must hold byte E9 again. Had the text replaced it by a
    // general sign for unreadable bytes, the file could no longer be opened.
    EXPECT_EQ(ui::TextToName(chooser.Chosen()->path), (dir / "caf\xe9.dml").native());
    EXPECT_FALSE(chooser.Chosen()->extensionDiffers);
}

TEST_F(Chooser, AFileUrlInTheNameFieldIsTheFileItNames) {
    fs::create_directories(dir / "with space");
    WriteBytes(dir / "with space/caf\xe9.dml", "dm1.bsp\r\n");
    // %E9 is one raw byte and not a UTF-8 sequence, so it must be decoded to the byte itself,
    // while %20 gives the space.
    const QString url = "file://" + Text(dir.path()) + "/with%20space/caf%E9.dml";
    ui::TFileChooser open(Setup("Map lists (*.dml)|*.dml", "dml"), ui::ChooserMode::Open);
    Type(open, url);
    ASSERT_TRUE(open.Chosen());
    EXPECT_EQ(ui::TextToName(open.Chosen()->path), (dir / "with space/caf\xe9.dml").native());

    // A folder URL goes to the folder, as a folder path does.
    ui::TFileChooser save(Setup("Map lists (*.dml)|*.dml", "dml"), ui::ChooserMode::Save);
    // The host name localhost counts as this machine, so the URL is taken as a local path.
    Type(save, "file://localhost" + Text(dir.path()) + "/with%20space/");
    EXPECT_FALSE(save.Chosen());
    EXPECT_EQ(save.DirectoryListBox->Folder(), dir / "with space");
}

TEST_F(Chooser, BackspaceAndAltUpGoUpAndCtrlHTurnsHiddenEntries) {
    ui::FileChooserSetup setup = Setup("All Files (*.*)|*.*", "dml");
    setup.startFolder = Text(dir / "lists");
    ui::TFileChooser chooser(setup, ui::ChooserMode::Open);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));

    // Backspace in a list; in the name field it edits the name.
    chooser.FileListBox->setFocus();
    // The chooser starts in lists, so one step up is the fixture's own folder.
    QTest::keyClick(chooser.FileListBox, Qt::Key_Backspace);
    EXPECT_EQ(chooser.DirectoryListBox->Folder(), dir.path());
    chooser.EditName->setText("ab");
    chooser.EditName->setFocus();
    QTest::keyClick(chooser.EditName, Qt::Key_Backspace);
    EXPECT_EQ(chooser.EditName->text(), "a");
    // This press takes away the last letter and must leave the folder alone; it is the next press,
    // in a field already empty, that goes up.
    QTest::keyClick(chooser.EditName, Qt::Key_Backspace);
    EXPECT_EQ(chooser.EditName->text(), "");
    EXPECT_EQ(chooser.DirectoryListBox->Folder(), dir.path());
    // In a name field that is empty already, as in the desktop's choosers.
    chooser.DirectoryListBox->SetFolder(dir / "lists");
    QTest::keyClick(chooser.EditName, Qt::Key_Backspace);
    EXPECT_EQ(chooser.DirectoryListBox->Folder(), dir.path());
    // Alt+Up from anywhere in the dialog.
    QTest::keyClick(chooser.EditName, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(chooser.DirectoryListBox->Folder(), dir.path().parent_path());
    chooser.DirectoryListBox->SetFolder(dir.path());
    chooser.DirectoryListBox->setFocus();
    QTest::keyClick(chooser.DirectoryListBox, Qt::Key_Backspace);
    EXPECT_EQ(chooser.DirectoryListBox->Folder(), dir.path().parent_path());
    chooser.DirectoryListBox->SetFolder(dir.path());

    // Tells whether the hidden folder and the hidden file are listed, in that order. The two are
    // asked apart because they can differ.
    const auto hiddenShown = [&] {
        return std::make_pair(chooser.DirectoryListBox->RowOf(".config") >= 0,
                              chooser.FileListBox->Names().contains(".hidden.dml"));
    };
    // The switch is shared by the choosers of the whole program, so the test first makes sure that
    // no earlier one has left it changed.
    ASSERT_EQ(ui::ShownHiddenEntries(), ui::HiddenEntries::FoldersOnly);
    EXPECT_EQ(hiddenShown(), std::make_pair(true, false));
    // From folders only, the first press hides both kinds and the second shows both, so the pairs
    // go from (true, false) to (false, false) to (true, true).
    QTest::keyClick(chooser.EditName, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(hiddenShown(), std::make_pair(false, false));
    QTest::keyClick(chooser.FileListBox, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(hiddenShown(), std::make_pair(true, true));
    // Every chooser shares the switch.
    ui::TFileChooser next(Setup("All Files (*.*)|*.*", "dml"), ui::ChooserMode::Open);
    EXPECT_TRUE(next.FileListBox->Names().contains(".hidden.dml"));
    // Put back by hand, because the switch outlives the choosers and later tests count on folders
    // only.
    ui::SetShownHiddenEntries(ui::HiddenEntries::FoldersOnly);
}

TEST_F(Chooser, AFolderThatCannotBeReadSaysSoOnALineOfItsOwnInBothLists) {
    ui::FileChooserSetup setup = Setup("All Files (*.*)|*.*", "dml");
    setup.startFolder = Text(dir / "lists");
    ui::TFileChooser chooser(setup, ui::ChooserMode::Open);
    chooser.resize(420, 300);  // narrow: the notice is longer than the lists are wide
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    // An empty folder that can be read gives no error and no notice, so the texts found further
    // down come from its removal.
    EXPECT_EQ(chooser.FileListBox->ReadError(), "");
    EXPECT_EQ(chooser.FileListBox->count(), 0);
    EXPECT_EQ(chooser.FileListBox->Notice(), "");
    // Gone under the chooser (as root, no rights can keep it out).
    fs::remove(dir / "lists");
    // The lists read apart from each other, so both have to be told to look again.
    chooser.DirectoryListBox->Reread();
    chooser.FileListBox->Update();
    // Lets pending layout and paint events run before the place of the notice is measured.
    QApplication::processEvents();
    const QString expected = "Cannot read this folder: No such file or directory";
    EXPECT_EQ(chooser.DirectoryListBox->ReadError(), expected);
    EXPECT_EQ(chooser.FileListBox->ReadError(), expected);
    // No row that could be chosen, nor one that pushes the others about.
    EXPECT_EQ(chooser.FileListBox->count(), 0);
    EXPECT_TRUE(chooser.FileListBox->Names().isEmpty());
    // The last row is still the open folder itself: the error has not been added as a row.
    EXPECT_EQ(chooser.DirectoryListBox->Text(chooser.DirectoryListBox->count() - 1), "lists");
    // The two lists are cast to a common base class so that one loop can measure both.
    for (QAbstractScrollArea* list : {static_cast<QAbstractScrollArea*>(chooser.DirectoryListBox),
                                      static_cast<QAbstractScrollArea*>(chooser.FileListBox)}) {
        SCOPED_TRACE(list->objectName().toStdString());
        const auto* line = list->findChild<QLabel*>("ListNotice");
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text(), expected);
        // Whole: the wrapped text has the height it needs, inside the frame,
        // below the rows and above the scroll bar.
        EXPECT_GE(line->height(), line->heightForWidth(line->width()));
        EXPECT_TRUE(list->rect().contains(line->geometry()));
        // The notice and the viewport are placed in the coordinates of the list, so their edges
        // can be compared directly.
        EXPECT_GT(line->geometry().top(), list->viewport()->geometry().bottom());
        const QScrollBar* bar = list->horizontalScrollBar();
        if (bar->isVisible()) {
            // Qt puts the scroll bar inside a container of its own, so its position has to be
            // mapped to the list first.
            EXPECT_LT(line->geometry().bottom(), bar->mapTo(list, QPoint(0, 0)).y());
        }
    }
    EXPECT_EQ(chooser.DirectoryListBox->Notice(), expected);
    // Opening the row of the folder that is gone must leave the chooser on it.
    chooser.DirectoryListBox->OpenEntry(chooser.DirectoryListBox->count() - 1);
    EXPECT_EQ(chooser.DirectoryListBox->Folder(), dir / "lists");
}

// The lists are read off the window thread: the chooser opens, and
// answers, before a large folder is read, and once it is in, the list is
// a list like any other.
TEST_F(Chooser, ALargeFolderIsListedWhileTheChooserAnswers) {
    // More rows than the lists free on the window thread when they go.
    const int files = 20007;
    const int folders = 10003;
    for (int i = 0; i < files; ++i) WriteBytes(dir / "many" / ("map" + std::to_string(i) + ".dml"), "");
    for (int i = 0; i < folders; ++i) fs::create_directory(dir / "many" / ("d" + std::to_string(i)));
    WriteBytes(dir / "few" / "one.dml", "");
    // With no waiting, the chooser is back before the folder has been read; the checks of
    // Listing() below depend on it.
    ui::SetListingWait(std::chrono::milliseconds(0));
    // Puts the wait back however the test ends. The other tests look at the lists straight after
    // making a chooser and need them whole.
    struct RestoreWait {
        ~RestoreWait() { ui::SetListingWait(std::chrono::seconds(60)); }
    } restore;

    ui::FileChooserSetup setup = Setup("Map lists (*.dml)|*.dml", "dml");
    setup.startFolder = Text(dir / "many");
    ui::TFileChooser chooser(setup, ui::ChooserMode::Open);
    chooser.show();
    EXPECT_TRUE(chooser.FileListBox->Listing());
    EXPECT_EQ(chooser.FileListBox->Notice(), "Reading this folder\u2026");
    // Typing goes on meanwhile.
    QTest::keyClicks(chooser.EditName, "map1");
    EXPECT_EQ(chooser.EditName->text(), "map1");
    // What has been read arrives through the event loop, so the test must keep it running. The two
    // lists may finish at different times, hence both are asked; 5 is the limit in milliseconds of
    // one round.
    while (chooser.FileListBox->Listing() || chooser.DirectoryListBox->Listing())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(chooser.FileListBox->count(), files);
    EXPECT_EQ(chooser.FileListBox->Notice(), "");
    EXPECT_EQ(chooser.FileListBox->Names().front(), "map0.dml");
    // The folder list shows the way down to the open folder, one row for a part of the path, then
    // its subfolders. For /tmp/orbx-test-abc the parts are /, tmp and orbx-test-abc, so 3, plus 1
    // for many, plus 10003 makes 10007 rows.
    EXPECT_EQ(chooser.DirectoryListBox->count(),
              static_cast<int>(std::distance(dir.path().begin(), dir.path().end())) + 1 + folders);
    // Typing in the list jumps to the first name that starts so, which
    // becomes the name chosen.
    chooser.FileListBox->setFocus();
    // The files run from map0 to map20006, so one name alone starts with map19999, and the row
    // found can be told exactly.
    QTest::keyClicks(chooser.FileListBox, "map19999");
    EXPECT_EQ(chooser.FileListBox->Text(chooser.FileListBox->currentRow()), "map19999.dml");
    EXPECT_EQ(chooser.EditName->text(), "map19999.dml");

    // A place chosen while a folder is read: only the new one's files show.
    chooser.FileListBox->SetFolder(dir / "many");
    EXPECT_TRUE(chooser.FileListBox->Listing());
    chooser.DirectoryListBox->SetFolder(dir / "few");
    while (chooser.FileListBox->Listing()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Further rounds after the new listing is whole give rows of the abandoned reading time to
    // arrive; if they were taken in, the list would hold more than one.dml.
    for (int round = 0; round < 20; ++round) QApplication::processEvents();
    EXPECT_EQ(chooser.FileListBox->Names(), QStringList{"one.dml"});

    // Choosers closed with their reading under way and with every row in:
    // the rest of the reading comes to nothing, and the rows go.
    {
        // The chooser goes at the end of this block with its reading still under way.
        ui::TFileChooser gone(setup, ui::ChooserMode::Open);
        EXPECT_TRUE(gone.FileListBox->Listing());
    }
    {
        ui::TFileChooser full(setup, ui::ChooserMode::Open);
        while (full.FileListBox->Listing()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(full.FileListBox->count(), files);
    }
    // Runs whatever the two closed choosers left in the event queue, which must not touch lists
    // that no longer exist.
    for (int round = 0; round < 100; ++round) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(Chooser, ANameCutShortShowsWholeInATooltip) {
    // 124 characters with the extension, too long for a row of the list, while demo.dml fits and
    // serves as the opposite case.
    const std::string longName = std::string(120, 'x') + ".dml";
    WriteBytes(dir / longName, "");
    ui::TFileChooser chooser(Setup("All Files (*.*)|*.*", "dml"), ui::ChooserMode::Open);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    ui::TFileList& list = *chooser.FileListBox;
    auto* names = dynamic_cast<ui::NameDelegate*>(list.itemDelegate());
    ASSERT_NE(names, nullptr);
    // Names() is in the order of the rows, so the position of a name is its row number.
    const QModelIndex cut = list.model()->index(static_cast<int>(list.Names().indexOf(Text(longName))), 0);
    const QModelIndex whole = list.model()->index(static_cast<int>(list.Names().indexOf("demo.dml")), 0);
    EXPECT_TRUE(names->CutShort(list, cut));
    EXPECT_FALSE(names->CutShort(list, whole));

    const QRect where = list.visualRect(cut);
    // Sends the viewport the event that a resting mouse would cause, with the point both inside
    // the viewport and on the screen.
    QHelpEvent help(QEvent::ToolTip, where.center(), list.viewport()->mapToGlobal(where.center()));
    QApplication::sendEvent(list.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), Text(longName));
    QToolTip::hideText();
}

TEST_F(Chooser, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing) {
    ui::FileChooserSetup setup = Setup("Map list files (*.dml)|*.dml", "dml");
    setup.confirmOverwrite = true;
    setup.fileName = Text(dir / "lists/last.dml");  // the name last chosen, in its folder
    {
        ui::TFileChooser chooser(setup, ui::ChooserMode::Save);
        // The folder in fileName goes before startFolder, which is the folder above, even though
        // last.dml itself does not exist.
        EXPECT_EQ(chooser.DirectoryListBox->Folder(), dir / "lists");
        EXPECT_EQ(chooser.EditName->text(), "last.dml");
        // Throws if it is called at all: lists/new.dml does not exist, so there is nothing to ask
        // about.
        chooser.confirmReplace = [](const QString&) -> bool { throw std::logic_error("nothing to replace"); };
        Type(chooser, "new");
        ASSERT_TRUE(chooser.Chosen());
        EXPECT_EQ(chooser.Chosen()->path, Text(dir / "lists/new.dml"));
    }
    // Without a file name the chooser starts in startFolder, where demo.dml exists.
    setup.fileName.clear();
    for (const bool replace : {false, true}) {
        ui::TFileChooser chooser(setup, ui::ChooserMode::Save);
        QStringList asked;
        chooser.confirmReplace = [&](const QString& text) {
            asked << text;
            return replace;
        };
        Type(chooser, "demo");
        // The question names demo.dml although demo was typed, so the extension is added before
        // the chooser looks for an existing file. Asking by the typed name would find none and
        // replace demo.dml unasked.
        EXPECT_EQ(asked, QStringList{"demo.dml already exists.\nDo you want to replace it?"});
        // A no leaves nothing chosen and the dialog not accepted; a yes gives both.
        EXPECT_EQ(chooser.Chosen().has_value(), replace);
        EXPECT_EQ(chooser.result() == QDialog::Accepted, replace);
    }
}

TEST_F(Chooser, TheProgramsChoosersAreTheseAndCancelChoosesNothing) {
    ui::QtUserDialogs dialogs;
    // The dialog functions return when their chooser closes, so the work has to be planned before
    // the call. A timer of 0 fires once the chooser's own event loop runs. The work is captured by
    // copy because answer has returned by then.
    const auto answer = [](std::function<void(ui::TFileChooser&)> work) {
        QTimer::singleShot(0, [work] {
            // The cast gives null for any other kind of dialog, which is how the test tells that
            // the program uses this chooser and not the desktop's.
            auto* chooser = qobject_cast<ui::TFileChooser*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            work(*chooser);
        });
    };
    answer([](ui::TFileChooser& chooser) { Type(chooser, "noext"); });
    const auto chosen = dialogs.chooseOpenFile(Setup("Map list files (*.dml)|*.dml", "dml"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->path, Text(dir / "noext"));
    EXPECT_TRUE(chosen->extensionDiffers);

    answer([](ui::TFileChooser& chooser) { chooser.BtnCancel->click(); });
    // Cancel comes back as an empty result, which a caller can tell from a chosen path.
    EXPECT_FALSE(dialogs.chooseSaveFile(Setup("Map list files (*.dml)|*.dml", "dml")));
}

}  // namespace
}  // namespace orbx::uitest
