// ui_chooser_tour OUTPUT_FOLDER: walks through the file chooser, the folder
// picker and a first start's Setup Directories as a user meets them, in a
// home folder of its own, says what each step did, and saves a picture of
// each (frame included) in OUTPUT_FOLDER. Run it under a real display
// server with a window manager, for example
//   xvfb-run -a sh -c 'openbox & sleep 1; ui_chooser_tour docs/tour'
// Not a test: it asserts nothing; a person reads its lines and pictures.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>

#include "tests/ui/support.h"
#include "ui/start/application.h"
#include "ui/chooser/file_chooser.h"
#include "ui/chooser/file_list.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "ui/chooser/folder_listing.h"
#include "ui/dialogs/form_path.h"
#include "ui/chooser/form_path_dlg.h"
#include "tests/ui/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;
using orbx::ui::NameToText;

// Set once in main, as an absolute path, before the first picture is saved.
fs::path gOutput;

void Say(const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); }

// The window with its frame, as the screen shows it.
void Picture(QWidget& window, const char* name, QWidget* popup = nullptr, int settle = 300) {
    // Runs the event loop while it waits, so the window is painted and framed before the screen is
    // read. A caller that wants to catch a passing state gives a shorter time.
    QTest::qWait(settle);
    QRect area = window.frameGeometry();
    // A popup is a window of its own and may reach beyond the chooser, so the area grows to hold
    // both.
    if (popup && popup->isVisible()) area = area.united(popup->frameGeometry());
    if (QToolTip::isVisible())
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible()) area = area.united(top->frameGeometry());
    // Window 0 stands for the whole screen, cut to the area. Grabbing the widget itself would
    // leave out the frame, the popup and the tooltip.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                      area.height());
    const QString file = NameToText((gOutput / name).native());
    // A picture that cannot be saved is reported and the tour goes on. The .png ending of the name
    // chooses the format.
    Say(shot.save(file) ? "  picture " + file : "  could not save " + file);
}

void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    orbx::uitest::WriteBytes(file, bytes);
}

// Takes one chooser through the steps in a row. A step starts from the folder, the text and the
// hidden entries the one before it left, so steps cannot be moved without looking at their
// neighbours.
void FileChooserTour(const fs::path& home) {
    Say("File chooser: Load Map List From... in ~/maps");
    orbx::ui::FileChooserSetup setup;
    setup.title = "Load Map List From...";
    setup.filter = "Map list files (*.dml)|*.dml";
    setup.defaultExtension = "dml";
    setup.startFolder = NameToText((home / "maps/canyon").native());
    orbx::ui::TFileChooser chooser(setup, orbx::ui::ChooserMode::Open);
    chooser.show();
    // Returns false when the window is not exposed in time; the tour says so and carries on.
    if (!QTest::qWaitForWindowExposed(&chooser)) Say("  the chooser did not show");
    Picture(chooser, "file_chooser.png");

    chooser.FileListBox->setFocus();
    QTest::keyClick(chooser.FileListBox, Qt::Key_Backspace);
    Say("  Backspace in the file list: now in " + NameToText(chooser.DirectoryListBox->Folder().native()));
    chooser.EditName->setFocus();
    QTest::keyClick(chooser.EditName, Qt::Key_Up, Qt::AltModifier);
    Say("  Alt+Up in the name field: now in " + NameToText(chooser.DirectoryListBox->Folder().native()));
    // Back down to canyon, since the two steps before went up from it, and the next one needs a
    // folder to go up from again.
    chooser.DirectoryListBox->SetFolder(home / "maps/canyon");
    chooser.EditName->clear();
    QTest::keyClick(chooser.EditName, Qt::Key_Backspace);
    Say("  Backspace in the empty name field: now in " + NameToText(chooser.DirectoryListBox->Folder().native()));
    // This folder holds a hidden file, .backup.dml, and a hidden folder, .drafts, so the effect of
    // the key can be seen in both lists.
    chooser.DirectoryListBox->SetFolder(home / "maps");
    QTest::keyClick(chooser.EditName, Qt::Key_H, Qt::ControlModifier);
    Say("  Ctrl+H: files " + chooser.FileListBox->Names().join(", ") + "; .drafts listed: " +
        (chooser.DirectoryListBox->RowOf(".drafts") < 0 ? "no" : "yes"));
    QTest::keyClick(chooser.EditName, Qt::Key_H, Qt::ControlModifier);
    Say("  Ctrl+H again: files " + chooser.FileListBox->Names().join(", ") + "; .drafts listed: " +
        (chooser.DirectoryListBox->RowOf(".drafts") < 0 ? "no" : "yes"));
    Picture(chooser, "file_chooser_hidden.png");
    QTest::keyClick(chooser.EditName, Qt::Key_H, Qt::ControlModifier);

    // The places.
    chooser.DriveComboBox->showPopup();
    QStringList places;
    for (int row = 0; row < chooser.DriveComboBox->count(); ++row) places << chooser.DriveComboBox->itemText(row);
    Say("  places: " + places.join(" | "));
    // The view's window is the popup that holds the list of places; it has to be open while the
    // picture is taken.
    Picture(chooser, "file_chooser_places.png", chooser.DriveComboBox->view()->window());
    chooser.DriveComboBox->hidePopup();

    // A name cut short.
    chooser.DirectoryListBox->SetFolder(home / "maps/canyon");
    orbx::ui::TFileList& list = *chooser.FileListBox;
    for (int row = 0; row < list.count(); ++row) {
        if (!list.Text(row).startsWith("a_very_long")) continue;
        // visualRect counts from the viewport, so the help event is sent there with a point inside
        // the row. Its second point is the same place on the screen, where the tooltip is to
        // appear. Sending the event spares waiting for a real mouse to rest.
        const QRect where = list.visualRect(list.model()->index(row, 0));
        QHelpEvent help(QEvent::ToolTip, where.center(), list.viewport()->mapToGlobal(where.center()));
        QApplication::sendEvent(list.viewport(), &help);
        Say("  tooltip over the long name: " + QToolTip::text());
        Picture(chooser, "file_chooser_tooltip.png");
        QToolTip::hideText();
    }

    // A folder that cannot be read (as root every folder can be, so one
    // that vanished stands in for it).
    fs::create_directories(home / "maps/vanishing");
    chooser.DirectoryListBox->SetFolder(home / "maps/vanishing");
    // The folder is entered first and removed afterwards; then both lists are told to read again,
    // as each has its own reading.
    fs::remove(home / "maps/vanishing");
    chooser.DirectoryListBox->Reread();
    chooser.FileListBox->Update();
    Say("  a folder that cannot be read: " + chooser.FileListBox->Names().join(",") + " / notice: " +
        chooser.FileListBox->ReadError());
    Picture(chooser, "file_chooser_unreadable.png");

    // A folder of many files: the chooser answers while it is read.
    for (int i = 0; i < 150000; ++i) Write(home / "maps/many" / ("map" + std::to_string(i) + ".dml"), "");
    // With a wait of 0 SetFolder returns while the folder is still being read, which is the state
    // to be pictured. The old wait is kept and put back once the listing is whole.
    const auto wait = orbx::ui::ListingWait();
    orbx::ui::SetListingWait(std::chrono::milliseconds(0));
    chooser.DirectoryListBox->SetFolder(home / "maps/many");
    Say("  150,000 files: listing " + QString(chooser.FileListBox->Listing() ? "under way" : "whole") + ", notice \"" +
        chooser.FileListBox->Notice() + "\"");
    // Waits 40 ms instead of 300, to take the picture before the reading is over.
    Picture(chooser, "file_chooser_reading.png", nullptr, 40);
    while (chooser.FileListBox->Listing()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    Say("  then " + QString::number(chooser.FileListBox->count()) + " files listed");
    orbx::ui::SetListingWait(wait);
    fs::remove_all(home / "maps/many");

    // A file URL in the name field.
    chooser.EditName->setText("file://" + NameToText((home / "maps/canyon").native()) + "/dusk%20canyon.dml");
    QTest::keyClick(chooser.EditName, Qt::Key_Return);
    Say("  file:// URL typed in the name field chose: " +
        (chooser.Chosen() ? chooser.Chosen()->path : QStringLiteral("nothing")));
}

void SetupTour(const fs::path& home, const char* picture) {
    orbx::RunTimeState state;
    // Declared before the form, so the working folder outlives it and is removed after it.
    orbx::uitest::TempDir working;
    state.workingFolder = working.path();
    orbx::ui::ScriptedDialogs dialogs;
    orbx::ui::TFormPath setup(state, dialogs);
    setup.show();
    if (!QTest::qWaitForWindowExposed(&setup)) Say("  the dialog did not show");
    Say("  found line: " + setup.LabelFound->text() + " / tooltip: " + setup.LabelFound->toolTip());
    Say("  output folder: " + setup.EditOutput->text());
    if (setup.ComboBoxFound->isVisible()) {
        QStringList choices;
        for (int row = 0; row < setup.ComboBoxFound->count(); ++row) choices << setup.ComboBoxFound->itemText(row);
        Say("  choice: " + choices.join(" | "));
        setup.ComboBoxFound->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the tour emits it itself. Rows count from 0: index 2 is the second choice after the
        // row at the top.
        emit setup.ComboBoxFound->activated(2);
        Say("  picked the second: install " + setup.EditInstall->text() + ", maps " + setup.EditMap->text());
    }
    Picture(setup, picture);
    static_cast<void>(home);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_chooser_tour OUTPUT_FOLDER\n");
        return 2;
    }
    gOutput = fs::absolute(argv[1]);
    fs::create_directories(gOutput);
    // mkdtemp replaces the six X in place, so it needs a writable text and not a literal;
    // afterwards home holds the real name.
    std::string home = (fs::temp_directory_path() / "orbx-ui-home-XXXXXX").string();
    if (!::mkdtemp(home.data())) return 1;
    ::setenv("HOME", home.c_str(), 1);
    // With these set, the folders would be looked for outside the scratch home. Without them they
    // fall back to places under HOME.
    for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(name);
    const fs::path h = home;
    for (const char* folder : {"Documents", "Downloads", "Desktop", "maps/.drafts", "maps/ruins"})
        fs::create_directories(h / folder);
    // The files are made for particular steps: the space for the file URL, the long name for the
    // tooltip, and the names with a leading dot for Ctrl+H.
    Write(h / "maps/canyon/dusk canyon.dml", "dm_canyon.bsp\r\n");
    Write(h / "maps/canyon/a_very_long_name_for_a_map_list_of_the_canyon_at_dusk_and_dawn_v2_final.dml", "x\r\n");
    Write(h / "maps/all.dml", "x\r\n");
    Write(h / "maps/.backup.dml", "x\r\n");
    // A bookmark line is a URL, a space and a label. The second one names a server and not a local
    // folder.
    Write(h / ".config/gtk-3.0/bookmarks", "file://" + (h / "maps").string() + " My maps\nsftp://server/x Server\n");

    // Made after HOME and the files are in place, so whatever it reads at its start comes from the
    // scratch home.
    orbx::ui::OrbxApplication application(argc, argv);
    // Windows close between the parts of the tour; Qt would otherwise take the last one closing as
    // a wish to quit.
    application.setQuitOnLastWindowClosed(false);
    FileChooserTour(h);

    Say("Setup Directories at a first start, no game anywhere:");
    SetupTour(h, "setup_directories_none.png");
    // Made after the first Setup Directories, which has to find no game, and before the second,
    // which has to find two.
    for (const char* game : {".wine/drive_c/Games/Dravik", ".local/share/Steam/steamapps/common/Dravik"}) {
        fs::create_directories(h / game / "main/maps");
        orbx::uitest::WriteBytes(h / game / "Dravik.exe", "MZ");
    }
    Say("Setup Directories at a first start, the game in Wine and in Steam:");
    SetupTour(h, "setup_directories.png");

    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
