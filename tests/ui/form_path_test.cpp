// Setup Directories and its folder picker: the fields, the pickers' start
// folders, the install check, new folders, the emptiness checks and the
// writes to orbx.ini and the run-time state.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/settings.h"
#include "common/named_files.h"
#include "tests/ui/support.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "ui/dialogs/form_path.h"
#include "ui/chooser/form_path_dlg.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

// Drives the directory setup dialog and the folder picker it opens, on real temporary folders and
// with scripted answers in place of a user. A picker's answer is queued before the button that
// opens it is clicked; the chosen folder lands in a field of the setup dialog, whose OK checks the
// fields, writes orbx.ini and then updates the run-time state. A refused or failed OK must leave
// the state as it was. The dialog reads the settings file and searches for the game while it is
// being built, so the tests lay out folders and file first.
QString Text(const fs::path& path) { return ui::NameToText(path.native()); }

// What a picker looked like when it opened, and how it closed.
struct PickerSeen {
    QString caption;
    fs::path startFolder;
    bool createShown = false;
    // Neither QDialog::Rejected (0) nor QDialog::Accepted (1), so a value still at -1 shows that
    // no picker was answered.
    int result = -1;
};

// Answers the next picker: moves to each folder in turn and presses OK at
// each; the picker's state at opening goes to seen.
void QueuePicker(ui::ScriptedDialogs& dialogs, std::vector<fs::path> folders, PickerSeen* seen = nullptr) {
    // The script runs later, when a click opens the picker, so it keeps its own copy of folders.
    // seen is kept as a bare pointer, and what it points to must live until then.
    dialogs.queueModal([folders, seen](QDialog& dialog) {
        auto& picker = dynamic_cast<ui::TFormPathDlg&>(dialog);
        if (seen) {
            seen->caption = picker.windowTitle();
            seen->startFolder = picker.Folder();
            // isHidden tells whether a control was hidden on purpose, which holds even while the
            // picker itself is not on screen.
            seen->createShown = !picker.BtnCreate->isHidden() && !picker.EditDir->isHidden();
        }
        for (const auto& folder : folders) {
            EXPECT_TRUE(picker.DirectoryListBox->SetFolder(folder));
            // The path field has to follow the list, because OK goes by what is typed there; a
            // stale text would send the picker somewhere else.
            EXPECT_EQ(picker.EditCurrDir->text(), Text(folder));
            // A folder that is refused leaves the picker open, and the next one gets its turn:
            // with plain and then game, the first OK warns and the second accepts. A list of
            // several folders therefore makes sense only if the earlier ones are refused.
            picker.BtnOK->click();
        }
        if (seen) seen->result = picker.result();
    });
}

// Every test starts with a temporary folder in which game holds the program while plain and out do
// not. There is no orbx.ini yet, so a dialog built without writing one counts as a first start.
struct SetupFixture : ::testing::Test {
    SetupFixture() {
        fs::create_directories(dir / "game");
        // Written in capitals while the warning speaks of dravik.exe: the check for the program
        // ignores letter case. The content does not matter to these tests.
        WriteBytes(dir / "game/DRAVIK.exe", "MZ");
        fs::create_directories(dir / "plain");
        fs::create_directories(dir / "out");
        // The folder in which the dialog looks for orbx.ini and to which it writes it.
        state.workingFolder = dir.path();
    }
    TempDir dir;
    RunTimeState state;
    ui::ScriptedDialogs dialogs;
};

TEST_F(SetupFixture, FirstRunChoosesInstallThenOutputAndStoresAllThree) {
    ui::TFormPath setup(state, dialogs);
    EXPECT_EQ(setup.windowTitle(), "Setup Directories");
    EXPECT_EQ(setup.size(), QSize(425, 128));
    // Read-only stops typing but not setText, which is how other tests fill the fields without
    // going through a picker.
    EXPECT_TRUE(setup.EditInstall->isReadOnly() && setup.EditMap->isReadOnly() && setup.EditOutput->isReadOnly());
    EXPECT_EQ(setup.EditInstall->text(), "");
    // A first start offers the home folder (there is no Documents folder in
    // it) for the archives; emptied, the dialog goes as it always did.
    EXPECT_EQ(setup.EditOutput->text(), Text(std::getenv("HOME")));
    // Without this the OK further down would find an output folder and have nothing to complain
    // about.
    setup.EditOutput->clear();

    // A folder without the game's program cannot be confirmed.
    PickerSeen install;
    // Two folders for one opening: plain is refused and game accepted. The single warning expected
    // below shows that the good folder raised none.
    QueuePicker(dialogs, {dir / "plain", dir / "game"}, &install);
    setup.BtnInstall->click();
    EXPECT_EQ(install.caption, "Select Dravik Install Directory");
    EXPECT_FALSE(install.createShown);
    EXPECT_EQ(install.result, QDialog::Accepted);
    EXPECT_EQ(dialogs.messages,
              (std::vector<ui::ShownMessage>{
                  {MessageKind::Warning, "Can not locate dravik.exe in your selected directory, \nplease try again!"}}));
    EXPECT_EQ(setup.EditInstall->text(), Text(dir / "game"));
    // Filled in from the install folder because the field was empty. The fixture never creates
    // main/maps, so the path is offered without asking whether it exists.
    EXPECT_EQ(setup.EditMap->text(), Text(dir / "game/main/maps"));

    dialogs.messages.clear();
    setup.BtnOK->click();
    EXPECT_EQ(dialogs.texts(), QStringList{"Incomplete Output Directory!"});
    EXPECT_NE(setup.result(), QDialog::Accepted);
    EXPECT_FALSE(fs::exists(dir / "orbx.ini"));

    // With its field empty, the output picker starts in the install folder
    // and takes any folder.
    PickerSeen output;
    QueuePicker(dialogs, {dir / "out"}, &output);
    setup.BtnOutput->click();
    EXPECT_EQ(output.caption, "Select Default Output Directory");
    EXPECT_EQ(output.startFolder, dir / "game");
    EXPECT_TRUE(output.createShown);
    EXPECT_EQ(output.result, QDialog::Accepted);

    setup.BtnOK->click();
    EXPECT_EQ(setup.result(), QDialog::Accepted);
    const std::string game = (dir / "game").string();
    // The whole file is compared, which fixes the order install, output, map as well as the keys
    // and the line ends.
    EXPECT_EQ(ReadWholeFile(dir / "orbx.ini"),
              "[Path]\nDravikInstallDir=" + game + "\nDefaultOutputDir=" + (dir / "out").string() +
                  "\nDefaultMapDir=" + game + "/main/maps\n");
    EXPECT_EQ(state.installDir, game);
    EXPECT_EQ(state.outputDir, (dir / "out").string());
    EXPECT_EQ(state.mapDir, game + "/main/maps");
}

TEST_F(SetupFixture, EmptyFieldsAreReportedInstallOutputMapAndNothingIsWritten) {
    const struct {
        const char* install;
        const char* map;
        const char* output;
        const char* error;
    } cases[] = {
        {"", "m", "o", "Incomplete Dravik Install Directory!"},
        {"", "", "", "Incomplete Dravik Install Directory!"},
        {"i", "", "", "Incomplete Output Directory!"},
        {"i", "m", "", "Incomplete Output Directory!"},
        {"i", "", "o", "Incomplete Map Directory!"},
    };
    // The fields are checked in the order install, output, map, and the first empty one ends the
    // check. With all three empty the one message is about the install folder; with "i" alone it
    // is about the output folder, though the map is missing too.
    for (const auto& c : cases) {
        // New for each case, so that the texts hold this case's message and nothing from the one
        // before.
        ui::ScriptedDialogs user;
        ui::TFormPath setup(state, user);
        setup.EditInstall->setText(c.install);
        setup.EditMap->setText(c.map);
        setup.EditOutput->setText(c.output);
        setup.BtnOK->click();
        EXPECT_EQ(user.texts(), QStringList{c.error}) << c.install << "|" << c.map << "|" << c.output;
        EXPECT_EQ(user.messages.front().kind, MessageKind::Error);
        EXPECT_NE(setup.result(), QDialog::Accepted);
    }
    EXPECT_FALSE(fs::exists(dir / "orbx.ini"));
    EXPECT_EQ(state.installDir, "");
}

TEST_F(SetupFixture, StartsFromTheSettingsFileAndPickersStartFromTheirFields) {
    // Other key case, and names that are not valid UTF-8.
    const fs::path maps = dir / "maps\xe9";
    fs::create_directories(maps);
    // The section and two of the keys are written in other letter case and the lines end in a
    // carriage return and line feed. Reading has to ignore both, or the fields would come up empty
    // or with a stray character at the end.
    WriteBytes(dir / "orbx.ini", "[path]\r\ndravikinstalldir=" + (dir / "game").string() +
                                     "\r\nDEFAULTMAPDIR=" + maps.string() + "\r\nDefaultOutputDir=/no/such/folder\r\n");
    // Differs from the folder in the file, so the field check below shows that the file wins over
    // the run-time state.
    state.installDir = "/from/state";
    ui::TFormPath setup(state, dialogs);
    EXPECT_EQ(setup.EditInstall->text(), Text(dir / "game"));
    EXPECT_EQ(setup.EditMap->text(), Text(maps));
    EXPECT_EQ(setup.EditOutput->text(), "/no/such/folder");

    // Own field names a folder: start there. Own field names none and is not
    // empty: start where the folder list starts.
    PickerSeen map, output;
    QueuePicker(dialogs, {maps}, &map);
    setup.BtnMap->click();
    EXPECT_EQ(map.caption, "Select Default Map Directory");
    EXPECT_EQ(map.startFolder, maps);
    {
        // The folder list starts in the current folder. For this block that is plain, which is
        // where a picker must open when its own field, here "/no/such/folder", leads nowhere.
        CurrentDirScope in(dir / "plain");
        QueuePicker(dialogs, {dir / "out"}, &output);
        setup.BtnOutput->click();
    }
    EXPECT_EQ(output.startFolder, dir / "plain");

    // The install picker starts in the install folder; a map field that
    // holds text is left alone.
    PickerSeen install;
    QueuePicker(dialogs, {dir / "game"}, &install);
    setup.BtnInstall->click();
    EXPECT_EQ(install.startFolder, dir / "game");
    EXPECT_EQ(setup.EditMap->text(), Text(maps));

    setup.BtnOK->click();
    // The name ends in the byte E9. Comparing native strings, here and with the file below, shows
    // that it passed through the text field and came out unchanged.
    EXPECT_EQ(state.mapDir, maps.native());
    EXPECT_EQ(SettingsFile::InFolder(dir.path()).read("Path", "DefaultMapDir", ""), maps.native());
}

TEST_F(SetupFixture, AFailedWriteIsReportedAndTheDialogStaysOpen) {
    // A folder of that name cannot be opened for writing by any user, so the failure does not
    // depend on the rights the test runs with.
    fs::create_directories(dir / "orbx.ini");  // a folder where the file should go
    ui::TFormPath setup(state, dialogs);
    // No folders of these names are made here, yet OK gets as far as writing: it asks that the
    // fields be filled, not that the folders exist.
    setup.EditInstall->setText("i");
    setup.EditMap->setText("m");
    setup.EditOutput->setText("o");
    setup.BtnOK->click();
    EXPECT_EQ(dialogs.messages, (std::vector<ui::ShownMessage>{
                                    {MessageKind::Error, "Unable to write to " + Text(dir / "orbx.ini")}}));
    EXPECT_NE(setup.result(), QDialog::Accepted);
    // The state is set after a successful write, so it keeps its old value here and cannot run
    // ahead of the file.
    EXPECT_EQ(state.installDir, "");
}

// A folder whose name orbx.ini could not keep is refused by name, through
// the menu as a user meets it, before anything is written: a line break
// would start a section of its own ("[SFX]" with a caption every recipient
// sees), a blank at the end would be lost on reading.
TEST(SetupDirectories, AFolderNameTheSettingsFileCannotKeepIsRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* button;
        std::string folder;  // below the workspace
        QString field;
        QString fault;
    } cases[] = {
        {"BtnOutput", "inj\n[SFX]\nCaption=INJECTED", "Default Output Directory", "holds a line break"},
        {"BtnMap", "maps\r\nCommandLine=evil.exe", "Default Map Directory", "holds a line break"},
        {"BtnInstall", "game ", "Dravik Install Directory", "ends with a blank"},
    };
    for (const auto& c : cases) {
        // Workspace, form and settings file are made anew for each case, so one case's folder or
        // messages cannot affect the next.
        Workspace ws;
        const fs::path folder = ws.folder() / c.folder;
        fs::create_directories(folder);
        // Every folder gets the program, though just the install picker looks for it. It lets
        // "game " pass the picker, so that the refusal comes from the setup dialog's OK.
        WriteBytes(folder / "Dravik.exe", "MZ");
        const std::string iniBefore = *ReadWholeFile(ws.folder() / "orbx.ini");
        TempDir markers;
        FormHarness harness(ws.folder(), markers.path());
        // A copy, taken before the dialog opens, to compare the three directories with afterwards.
        const RunTimeState before = harness.state;

        int result = -1;
        harness.dialogs.queueModal([&](QDialog& dialog) {
            auto& setup = dynamic_cast<ui::TFormPath&>(dialog);
            // Queued from within the running script, because the picker opens on top of the setup
            // dialog and must find its answer when the next line clicks.
            QueuePicker(harness.dialogs, {folder});
            // Finds the button by its object name, which lets the table choose the button as a
            // string.
            setup.findChild<QPushButton*>(c.button)->click();
            setup.BtnOK->click();
            // Read while the dialog still exists; once the menu command below has returned, the
            // script's reference to it may no longer be used.
            result = setup.result();
        });
        harness->MMOptionDirClick();

        // Each line break shown as an arrow, so the name reads on one line.
        const QString shown = Text(folder).replace(QStringLiteral("\r\n"), QChar(0x21B5)).replace(QLatin1Char('\n'), QChar(0x21B5));
        // One message and no more. A carriage return with its line feed is shown as a single
        // arrow, so the map folder reads as "maps", one arrow, "CommandLine=evil.exe".
        EXPECT_EQ(harness.dialogs.texts(),
                  QStringList{"The " + c.field + " cannot be stored: the name of the folder \"" + shown + "\" " +
                              c.fault + ", which orbx.ini cannot keep. Please choose another folder."})
            << c.folder;
        for (const auto& message : harness.dialogs.messages) EXPECT_EQ(message.kind, MessageKind::Error);
        EXPECT_NE(result, QDialog::Accepted);
        EXPECT_EQ(*ReadWholeFile(ws.folder() / "orbx.ini"), iniBefore) << c.folder;
        // The default comes back if the file has no such key, so a caption carried in by the
        // folder's name would show up here.
        EXPECT_EQ(SettingsFile::InFolder(ws.folder()).read("SFX", "Caption", "(none)"), "(none)");
        EXPECT_EQ(harness.state.installDir, before.installDir);
        EXPECT_EQ(harness.state.outputDir, before.outputDir);
        EXPECT_EQ(harness.state.mapDir, before.mapDir);
    }
}

// The picker decides by its window title whether to look for the game. The comparison counts
// letter case, so "Select dravik install directory" is not the install caption and accepts plain
// without a check.
TEST_F(SetupFixture, TheInstallCheckNeedsTheExactCaption) {
    const struct {
        const char* caption;
        fs::path folder;
        bool accepted;
    } cases[] = {
        {"Select Dravik Install Directory", dir / "plain", false},
        {"Select Dravik Install Directory", dir / "game", true},
        {"Select dravik install directory", dir / "plain", true},
        {"Select Default Map Directory", dir / "plain", true},
    };
    for (const auto& c : cases) {
        ui::ScriptedDialogs user;
        ui::TFormPathDlg picker(user);
        picker.setWindowTitle(c.caption);
        picker.DirectoryListBox->SetFolder(c.folder);
        picker.BtnOK->click();
        EXPECT_EQ(picker.result() == QDialog::Accepted, c.accepted) << c.caption << " " << c.folder;
        // A refusal brings one warning and an accepted folder none.
        EXPECT_EQ(user.messages.size(), c.accepted ? 0u : 1u);
    }
}

TEST_F(SetupFixture, CreateMakesOneLevelAndRefusesBadNames) {
    // A file in the way of the name makes creation fail in the file system, without depending on
    // access rights.
    WriteBytes(dir / "plain/taken", "a file, not a folder");
    fs::create_directories(dir / "plain/old");
    const struct {
        const char* name;
        QStringList messages;
        QString left;     // EditDir afterwards
        bool made;        // a folder of that name exists afterwards
    } cases[] = {
        {"new", {}, "", true},
        {"old", {}, "", true},
        {"a:b?", {"Can't contain \\ / : * ? \" < > |"}, "", false},
        {"x|y", {"Can't contain \\ / : * ? \" < > |"}, "", false},
        {"taken", {"Cannot create directory"}, "taken", false},
        {"", {}, "", false},
    };
    // An existing folder counts as made, so "old" raises no message. A name with a forbidden
    // character is reported and cleared from the field, while one that fails on disk, like
    // "taken", stays there to be changed. An empty name does nothing at all.
    for (const auto& c : cases) {
        ui::ScriptedDialogs user;
        ui::TFormPathDlg picker(user);
        picker.DirectoryListBox->SetFolder(dir / "plain");
        picker.EditDir->setText(c.name);
        picker.BtnCreate->click();
        EXPECT_EQ(user.texts(), c.messages) << c.name;
        EXPECT_EQ(picker.EditDir->text(), c.left) << c.name;
        // The picker does not step into the new folder; it stays where it was.
        EXPECT_EQ(picker.Folder(), dir / "plain") << c.name;
        // With an empty name the joined path would be plain itself, which is a folder, and the
        // check would fail for no reason.
        if (*c.name) {
            EXPECT_EQ(fs::is_directory(dir / "plain" / c.name), c.made) << c.name;
        }
        if (c.made) {
            // The new folder must have a row in the list at once, without the user leaving the
            // folder and coming back.
            EXPECT_GE(picker.DirectoryListBox->RowOf(c.name), 0) << c.name;
        }
    }
    // Linux allows a colon and a question mark in a name, so it is the dialog that has to refuse
    // them. The next check makes sure the name was not cut at the colon and created as "a".
    EXPECT_FALSE(fs::exists(dir / "plain/a:b?"));
    EXPECT_FALSE(fs::exists(dir / "plain/a"));
}

TEST_F(SetupFixture, AFirstStartFillsInTheOneGameItFindsAndWritesNothingBeforeOK) {
    // Stands in for the home folder and has to exist before the dialog is built, since the search
    // looks below it at that moment.
    ScratchHome home;
    const fs::path game = home.Game(".wine/drive_c/Games/Dravik");
    ui::TFormPath setup(state, dialogs);
    EXPECT_TRUE(setup.IsFirstStart());
    EXPECT_EQ(setup.EditInstall->text(), Text(game));
    EXPECT_EQ(setup.EditMap->text(), Text(game / "main/maps"));
    EXPECT_EQ(setup.EditOutput->text(), Text(home.path()));
    // One game found is filled in without asking, and this label tells where it came from, with
    // the home folder shortened to a tilde.
    EXPECT_EQ(setup.LabelFound->text(), "Found the game in Wine: ~/.wine.");
    EXPECT_FALSE(fs::exists(dir / "orbx.ini"));
    // Finding the game fills the fields and nothing else; the state waits for OK, like the file.
    EXPECT_EQ(state.installDir, "");

    // A long path shows its start, and the whole of it as the tooltip.
    EXPECT_EQ(setup.EditInstall->cursorPosition(), 0);
    EXPECT_EQ(setup.EditInstall->toolTip(), Text(game));
    EXPECT_EQ(setup.EditMap->toolTip(), Text(game / "main/maps"));

    // Replaces the home folder offered for the archives, so that OK stores a folder below the
    // test's own.
    setup.EditOutput->setText(Text(dir / "out"));
    setup.BtnOK->click();
    EXPECT_EQ(state.installDir, game.string());
    EXPECT_EQ(SettingsFile::InFolder(dir.path()).read("Path", "DefaultMapDir", ""), (game / "main/maps").string());
}

TEST_F(SetupFixture, AFirstStartOffersSeveralGamesInTheDialogAndDocumentsForTheArchives) {
    ScratchHome home;
    const fs::path wine = home.Game(".wine/drive_c/Games/Dravik");
    const fs::path steam = home.Game(".local/share/Steam/steamapps/common/Dravik");
    fs::create_directories(home / "Documents");
    ui::TFormPath setup(state, dialogs);
    EXPECT_EQ(setup.size(), QSize(425, 128));
    EXPECT_FALSE(setup.ComboBoxFound->isHidden());
    QStringList choices;
    for (int row = 0; row < setup.ComboBoxFound->count(); ++row) choices << setup.ComboBoxFound->itemText(row);
    EXPECT_EQ(choices, (QStringList{"2 installs of the game; choose one",
                                    QString::fromUtf8("Wine: ~/.wine \u2014 ~/.wine/drive_c/Games/Dravik"),
                                    QString::fromUtf8("Steam library: ~/.local/share/Steam \u2014 "
                                                      "~/.local/share/Steam/steamapps/common/Dravik")}));
    EXPECT_EQ(setup.EditInstall->text(), "");
    // Documents exists in this home, so it is offered ahead of the home folder itself.
    EXPECT_EQ(setup.EditOutput->text(), Text(home / "Documents"));

    // One pick fills the install and map folders; another pick follows.
    emit setup.ComboBoxFound->activated(2);
    // Row 0 is the prompt, so the games start at row 1, and row 2 is the Steam one.
    EXPECT_EQ(setup.EditInstall->text(), Text(steam));
    EXPECT_EQ(setup.EditMap->text(), Text(steam / "main/maps"));
    // The map field still holds what the previous pick put there, steam/main/maps, so it may be
    // replaced by the folder that belongs to the new pick.
    emit setup.ComboBoxFound->activated(1);
    EXPECT_EQ(setup.EditInstall->text(), Text(wine));
    EXPECT_EQ(setup.EditMap->text(), Text(wine / "main/maps"));
    // A map folder the user chose stays.
    setup.EditMap->setText(Text(dir / "plain"));
    emit setup.ComboBoxFound->activated(2);
    // The field no longer matches the main/maps of the install picked before, so it counts as the
    // user's own choice and is kept.
    EXPECT_EQ(setup.EditMap->text(), Text(dir / "plain"));

    setup.BtnOK->click();
    EXPECT_EQ(dialogs.texts(), QStringList{});
    EXPECT_EQ(state.installDir, steam.string());
    EXPECT_EQ(state.outputDir, (home / "Documents").string());
}

TEST_F(SetupFixture, AFirstStartThatFindsNoGameSaysWhereItLooked) {
    ScratchHome home;
    {
        ui::TFormPath setup(state, dialogs);
        EXPECT_TRUE(setup.ComboBoxFound->isHidden());
        EXPECT_EQ(setup.LabelFound->text(), "No Wine prefix or Steam library found here. With the first \"...\", "
                                            "choose the folder that holds Dravik.exe.");
    }
    // Counted in words, and wrapped in full: the dialog grows to hold it.
    const auto expectWholeText = [](const ui::TFormPath& dialog, const QString& text) {
        EXPECT_EQ(dialog.LabelFound->text(), text);
        EXPECT_FALSE(dialog.LabelFound->isHidden());
        // heightForWidth gives the height the wrapped text needs at the label's actual width. A
        // smaller label would cut off its last lines.
        EXPECT_GE(dialog.LabelFound->height(), dialog.LabelFound->heightForWidth(dialog.LabelFound->width()));
        // The label must also end within the dialog, so it is not enough for the label alone to
        // grow.
        EXPECT_LE(dialog.LabelFound->geometry().bottom(), dialog.height());
    };
    // A drive_c folder is enough for .wine to count as a prefix, even with nothing in it. The
    // message changes from nothing found to a place that was searched without success.
    fs::create_directories(home / ".wine/drive_c");
    {
        ui::TFormPath setup(state, dialogs);
        expectWholeText(setup, "Dravik.exe is not in the Wine prefix here. With the first \"...\", choose the folder "
                               "that holds it.");
    }
    // In the same way an empty steamapps/common makes a Steam library, and the text now has to
    // name both kinds of place.
    fs::create_directories(home / ".local/share/Steam/steamapps/common");
    {
        ui::TFormPath setup(state, dialogs);
        expectWholeText(setup, "Dravik.exe is in none of the Wine prefix and Steam library here. With the first "
                               "\"...\", choose the folder that holds it.");
        EXPECT_EQ(setup.LabelFound->toolTip(), "Looked in:\nWine: ~/.wine\nSteam library: ~/.local/share/Steam");
    }
    // These two join .wine from above, so the text must say three prefixes and go over to the
    // plural, while the library stays one.
    fs::create_directories(home / ".local/share/wineprefixes/one/drive_c");
    fs::create_directories(home / ".local/share/wineprefixes/two/drive_c");
    ui::TFormPath setup(state, dialogs);
    expectWholeText(setup, "Dravik.exe is in none of the three Wine prefixes and Steam library here. With the first "
                           "\"...\", choose the folder that holds it.");
    // Opened from the menu, the dialog searches nothing and says nothing.
    QWidget shown;
    // The visible parent stands for the main window that the menu belongs to.
    shown.show();
    WriteBytes(dir / "orbx.ini", "[Path]\r\n");
    ui::TFormPath fromMenu(state, dialogs, &shown);
    EXPECT_TRUE(fromMenu.LabelFound->isHidden());
    // No home folder is offered here, unlike at a first start: what the file does not hold stays
    // empty.
    EXPECT_EQ(fromMenu.EditOutput->text(), "");
}

TEST_F(SetupFixture, SeveralGamesAreOfferedFirstInTheInstallPickerAndNoneIsFilledIn) {
    ScratchHome home;
    const fs::path wine = home.Game(".wine/drive_c/Games/Dravik");
    const fs::path steam = home.Game(".local/share/Steam/steamapps/common/Dravik");
    ui::TFormPath setup(state, dialogs);
    // The order matters: the picker lists its places in the same order, and the row chosen below
    // depends on it.
    EXPECT_EQ(setup.FoundInstalls(), (std::vector<fs::path>{wine, steam}));
    EXPECT_EQ(setup.EditInstall->text(), "");
    EXPECT_EQ(setup.EditMap->text(), "");

    QStringList places;
    dialogs.queueModal([&](QDialog& dialog) {
        auto& picker = dynamic_cast<ui::TFormPathDlg&>(dialog);
        for (int row = 0; row < picker.DriveComboBox->count(); ++row) places << picker.DriveComboBox->itemText(row);
        // Row 1 is the second game, the one in the Steam library, which the install field must
        // show afterwards.
        emit picker.DriveComboBox->activated(1);
        picker.BtnOK->click();
    });
    setup.BtnInstall->click();
    // Stops the test if the list is too short. Two games and the root make three rows, and the
    // Wine and Steam places follow.
    ASSERT_GE(places.size(), 4);
    // The games stand ahead of the root, so the likeliest choices are at the top of the list.
    EXPECT_EQ(places.mid(0, 3), (QStringList{"Dravik: ~/.wine/drive_c/Games/Dravik",
                                             "Dravik: ~/.local/share/Steam/steamapps/common/Dravik", "/"}));
    EXPECT_TRUE(places.contains("Wine: ~/.wine"));
    EXPECT_TRUE(places.contains("Steam library: ~/.local/share/Steam"));
    EXPECT_EQ(setup.EditInstall->text(), Text(steam));
    EXPECT_EQ(setup.EditMap->text(), Text(steam / "main/maps"));
}

TEST_F(SetupFixture, OpenedFromTheMenuItNeitherSearchesNorEndsTheProgram) {
    ScratchHome home;
    home.Game(".wine/drive_c/Games/Dravik");
    // The file exists but names no install folder. A search would have an empty field to fill and
    // a game to find, so the empty field below proves that none took place.
    WriteBytes(dir / "orbx.ini", "[Path]\nDefaultOutputDir=" + (dir / "out").string() + "\n");
    const std::string before = *ReadWholeFile(dir / "orbx.ini");
    ui::TFormPath setup(state, dialogs);
    // No parent window is given here, so the settings file alone is enough to make this something
    // other than a first start.
    EXPECT_FALSE(setup.IsFirstStart());
    EXPECT_EQ(setup.EditInstall->text(), "");
    setup.show();
    // Waits until the window is really on screen, so that the close below acts on a visible
    // dialog.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
    setup.close();  // the window's close box, Alt+F4
    EXPECT_FALSE(setup.isVisible());
    EXPECT_FALSE(dialogs.endRequested());
    EXPECT_EQ(ReadWholeFile(dir / "orbx.ini"), before);
}

TEST_F(SetupFixture, ClosingItAtTheFirstStartEndsTheProgramWithoutWriting) {
    ui::TFormPath setup(state, dialogs);
    ASSERT_TRUE(setup.IsFirstStart());
    // Gives the dialog something it could store, so the missing file below shows that closing
    // discards the fields.
    setup.EditInstall->setText(Text(dir / "game"));
    setup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
    // Escape rejects a QDialog. At a first start that must also ask for the program to end, since
    // there are no directories to work with.
    QTest::keyClick(&setup, Qt::Key_Escape);
    EXPECT_FALSE(setup.isVisible());
    EXPECT_NE(setup.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.endRequested());
    EXPECT_FALSE(fs::exists(dir / "orbx.ini"));
    EXPECT_EQ(state.installDir, "");
}

TEST_F(SetupFixture, APickerClosedWithoutOKKeepsTheInstallCheckAndOtherwiseGivesItsFolder) {
    ui::TFormPath setup(state, dialogs);
    setup.EditInstall->setText(Text(dir / "game"));
    // Queues a picker that is moved to a folder and then closed with Escape. It must be called
    // before the click that opens the picker, and it copies the folder because the script runs
    // later.
    const auto closeIn = [&](const fs::path& folder) {
        dialogs.queueModal([folder](QDialog& dialog) {
            auto& picker = dynamic_cast<ui::TFormPathDlg&>(dialog);
            picker.DirectoryListBox->SetFolder(folder);
            QTest::keyClick(&picker, Qt::Key_Escape);
        });
    };
    // Where the game is not, the install field stays; where it is, it is taken.
    closeIn(dir / "plain");
    setup.BtnInstall->click();
    EXPECT_EQ(setup.EditInstall->text(), Text(dir / "game"));
    // Chosen again, the same folder still shows its start.
    QueuePicker(dialogs, {dir / "game"});
    setup.BtnInstall->click();
    EXPECT_EQ(setup.EditInstall->cursorPosition(), 0);
    fs::create_directories(dir / "other");
    WriteBytes(dir / "other/dravik.EXE", "MZ");
    closeIn(dir / "other");
    setup.BtnInstall->click();
    EXPECT_EQ(setup.EditInstall->text(), Text(dir / "other"));
    // The map and output pickers give the folder they were closed in.
    closeIn(dir / "plain");
    setup.BtnMap->click();
    EXPECT_EQ(setup.EditMap->text(), Text(dir / "plain"));
    // Leaving the install picker in plain did not warn either. The warning belongs to OK; closing
    // just leaves the field alone.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SetupFixture, AFolderTypedOrPastedInThePickerIsGoneTo) {
    ScratchHome home;
    fs::create_directories(home / ".wine/drive_c");
    ui::ScriptedDialogs user;
    ui::TFormPathDlg picker(user);
    // With this title the picker checks for the game, which the OK at the end of the test needs.
    picker.setWindowTitle(ui::kInstallPickerCaption);
    // The starting point for the first case: "../game" is worked out from plain, so that case has
    // to come first.
    picker.DirectoryListBox->SetFolder(dir / "plain");
    // Shown for real, because the loop sends key presses and then asks whether the picker is still
    // visible.
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    const struct {
        std::string typed;
        fs::path folder;
    } cases[] = {
        {"../game", dir / "game"},                                // relative to the folder shown
        {"~/.wine/drive_c", home / ".wine/drive_c"},              // hidden, below the home folder
        {(dir / "game/DRAVIK.exe").string(), dir / "game"},       // a file: its folder
        {"file://" + (dir / "out").string(), dir / "out"},        // dropped from a file manager
        {"  " + (dir / "plain").string() + " ", dir / "plain"},   // blanks around a pasted path
    };
    for (const auto& c : cases) {
        picker.EditCurrDir->setText(ui::NameToText(c.typed));
        // Return here means going to the folder. It must not reach the dialog's default button as
        // well, which could close the picker in the middle of typing.
        QTest::keyClick(picker.EditCurrDir, Qt::Key_Return);
        EXPECT_EQ(picker.Folder(), c.folder) << c.typed;
        EXPECT_EQ(picker.EditCurrDir->text(), Text(c.folder)) << c.typed;
        EXPECT_EQ(picker.EditCurrDir->toolTip(), Text(c.folder)) << c.typed;
        EXPECT_TRUE(picker.isVisible()) << c.typed;
    }
    EXPECT_TRUE(user.messages.empty());

    // OK takes a typed folder first, then checks it for the game.
    picker.EditCurrDir->setText(Text(dir / "game"));
    // No Return was sent, so the list is still at plain, where the last case left it. Had OK
    // checked that folder, it would have refused it for lack of the game.
    picker.BtnOK->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.Folder(), dir / "game");
}

TEST_F(SetupFixture, StartedFromTheMenuEntryPickersStartAtTheInstallFolderOrHomeNeverTheDataFolder) {
    ScratchHome home;
    // With this folder set, a picker that has nowhere better to start opens there and no longer in
    // the current folder.
    state.pickerHome = home.path();
    CurrentDirScope dataFolder(dir / "plain");  // where --workspace put the program
    // Having a settings file makes this no first start, so nothing is searched or filled in and
    // the install field begins empty.
    WriteBytes(dir / "orbx.ini", "[Path]\nDefaultMapDir=/no/such/folder\n");
    ui::TFormPath setup(state, dialogs);
    PickerSeen install, map, output;
    QueuePicker(dialogs, {dir / "game"}, &install);
    setup.BtnInstall->click();
    // The install field is empty, so there is no install folder to start from yet and the home
    // folder is used.
    EXPECT_EQ(install.startFolder, home.path());
    // A map field that names no folder starts at the install folder too.
    QueuePicker(dialogs, {dir / "out"}, &map);
    setup.BtnMap->click();
    // The install folder was chosen a moment ago and now comes before the home folder, so the
    // order of these pickers matters.
    EXPECT_EQ(map.startFolder, dir / "game");
    QueuePicker(dialogs, {dir / "out"}, &output);
    setup.BtnOutput->click();
    // The output field is empty, and again the install folder is the start; out, where the map
    // picker ended, is not remembered.
    EXPECT_EQ(output.startFolder, dir / "game");
}

}  // namespace
}  // namespace orbx::uitest
