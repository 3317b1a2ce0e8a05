// The also-include dialog opened from the include list's Add, worked by a
// scripted user: picking files below the install directory, typing a rule,
// the notice outside it, and what reaches the include and package lists.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "tests/ui/support.h"
#include "ui/chooser/file_list.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "ui/dialogs/form_include.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

using Strings = std::vector<std::string>;

// Checks how a folder is judged to lie in the install directory, first as a plain function on
// strings and then through the modal also-include dialog. The dialog tests share a fixture that
// owns a workspace on disk and a main form with one map already chosen. They queue a script before
// clicking the form's Add; the script acts as the user while the dialog runs and ends with the
// button that closes it. After the click returns, they compare the include list, the package list,
// the shown messages and the recorded busy calls, all kept by that one form, so state carries over
// between openings within a test.
TEST(RelativeIncludeFolder, InsideIsTheInstallFolderOrBelowItByWholeNamesWithCaseCounting) {
    struct Case {
        std::string folder, installDir;
        // An empty string and no value are different answers: "" is the install folder itself,
        // std::nullopt is a folder outside it. A caller that treated both as false would shut out
        // files at the top of the install.
        std::optional<std::string> relative;
    };
    // The answer keeps its leading slash and comes back with forward slashes, so the backslash in
    // the last row turns into "/main/maps". A closing slash on the install folder is not counted
    // as part of a name, which is why "/" as install folder takes nothing off. An empty install
    // folder contains nothing.
    for (const Case& c : std::vector<Case>{
             {"/g/Dravik/main/maps", "/g/Dravik", "/main/maps"},
             {"/g/Dravik", "/g/Dravik", ""},
             {"/g/DRAVIK/main", "/g/Dravik", std::nullopt},
             {"/g", "/g/Dravik", std::nullopt},
             {"/g/Dravik/main", "", std::nullopt},
             // Inside means whole names: a sibling whose name begins with
             // the install folder's is outside, and only the leading
             // install folder is taken off.
             {"/g/Dravik2/main", "/g/Dravik", std::nullopt},
             {"/g/Dravik.old", "/g/Dravik", std::nullopt},
             {"/g/Dravik/x/g/Dravik/y", "/g/Dravik", "/x/g/Dravik/y"},
             {"/g/Dravik/main", "/g/Dravik/", "/main"},
             {"/g/Dravik/main", "/", "/g/Dravik/main"},
             {"/x/g/Dravik/main", "/g/Dravik", std::nullopt},
             {"/g/Dravik/main\\maps", "/g/Dravik", "/main/maps"},
         }) {
        // Both paths go into the failure text because "/g/Dravik/main" stands in three rows with
        // different install folders; the folder alone would not tell which row failed.
        EXPECT_EQ(ui::RelativeIncludeFolder(c.folder, c.installDir), c.relative) << c.folder << " in " << c.installDir;
    }
}

class AlsoInclude : public ::testing::Test {
protected:
    // Leaves the package list with just "/main/maps/dm1.bsp". The other files are on disk but
    // unpacked, so whatever a test finds beyond dm1.bsp was put there by the test itself.
    void SetUp() override {
        WriteBytes(ws.maps / "dm1.bsp", CompiledMapBytes("", {}, {}));
        WriteBytes(ws.maps / "readme.txt", "x");
        WriteBytes(ws.maps / "shot.pcx", "x");
        // The listing of this folder is later expected without this name, which shows that the
        // file list leaves out dot files.
        WriteBytes(ws.maps / ".hidden", "x");
        WriteBytes(ws.install / "top.txt", "x");
        WriteBytes(ws.install / "Dravik.exe", "x");
        // Queued ahead of the click on the next line, which asks for the map and has to find its
        // answer waiting.
        form.QueueMapChoice({"dm1.bsp"});
        form->SpdBtnAddClick();
        // Drops what adding the map recorded, so that a later count of busy calls covers the
        // test's own actions.
        form.busy.calls.clear();
    }

    // Opens the dialog with the include list's Add; script works it.
    void Open(std::function<void(ui::TFormInclude&)> script) {
        // The cast is to a reference, so a dialog of another type throws std::bad_cast instead of
        // being worked as if it were this one.
        form.dialogs.queueModal([script](QDialog& dialog) { script(dynamic_cast<ui::TFormInclude&>(dialog)); });
        // Runs the dialog modally and returns once the script has closed it, so the lists can be
        // checked right after Open.
        Controls(*form).BtnAdd->click();
    }

    // isVisibleTo asks whether the control would show if the dialog did, so the answer does not
    // depend on the dialog being on screen.
    static bool Shows(const ui::TFormInclude& d, const QWidget* control) { return control->isVisibleTo(&d); }

    // Moves the folder list as the user would, by opening an entry.
    static void OpenFolder(ui::TFormInclude& d, const fs::path& folder) {
        // The list has rows for folders above the current one as well as below it, so this can
        // also climb, as from ws.install to ws.folder(). The count is read again on every pass
        // because opening a row can change the list.
        for (int row = 0; row < d.DirectoryListBox->count(); ++row) {
            if (d.DirectoryListBox->Text(row) == ui::NameToText(folder.filename().native()) &&
                d.DirectoryListBox->Folder() != folder) {
                // A row is found by its name alone, and a folder of the same name may lie
                // elsewhere on the path. The row is therefore tried, and the search ends only if
                // it led to the folder asked for.
                d.DirectoryListBox->OpenEntry(row);
                if (d.DirectoryListBox->Folder() == folder) return;
            }
        }
        // Records the failure without stopping the script, so the closing click that follows in it
        // still runs.
        ADD_FAILURE() << "no entry opens " << folder;
    }

    Workspace ws;
    TempDir markers;
    // Declared last because members are built in order and this one needs the paths of the two
    // above. It is also destroyed first, while both folders' owners still exist.
    FormHarness form{ws.folder(), markers.path()};
};

TEST_F(AlsoInclude, OpensAtTheInstallDirectoryWithItsControls) {
    Open([&](ui::TFormInclude& d) {
        EXPECT_EQ(d.windowTitle(), "Also Include...");
        EXPECT_EQ(d.size(), QSize(424, 386));
        EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_EQ(d.DirectoryListBox->Folder(), ws.install);
        EXPECT_EQ(d.FileListBox->Names(), (QStringList{"Dravik.exe", "top.txt"}));
        EXPECT_TRUE(Shows(d, d.FileListBox));
        EXPECT_TRUE(Shows(d, d.FilterComboBox));
        EXPECT_FALSE(Shows(d, d.MemoSorry));
        // The rule is the relative folder with a slash added: "" gives "/", and "/main/maps" gives
        // "/main/maps/", ready for a name to be typed behind it.
        EXPECT_EQ(d.EditRule->text(), "/");
        EXPECT_EQ(d.RelativeFolder(), "");

        // Captions and masks are joined into one string, so a single comparison covers their
        // number, their order and the mask stored as each entry's data.
        QStringList filter;
        for (int i = 0; i < d.FilterComboBox->count(); ++i)
            filter << d.FilterComboBox->itemText(i) + "|" + d.FilterComboBox->itemData(i).toString();
        EXPECT_EQ(filter.join("|"),
                  "All files (*.*)|*.*|Text files (*.txt)|*.txt|Map files (*.bsp;*.map)|*.bsp;*.map|"
                  "Targa files (*.tga)|*.tga|PCX files (*.pcx)|*.pcx|Model files (*.md2;*.mdx)|*.md2;*.mdx");
        EXPECT_EQ(d.FilterComboBox->currentIndex(), 0);
        EXPECT_EQ(d.MemoSorry->toPlainText(),
                  "\nSorry folks!\nPlease stay in \nDravik install \ndirectory, click \nhere bring you \nback.");
        EXPECT_EQ(d.MemoUsage->toPlainText(),
                  "<MAP> will be replaced with the map file name with no extension, and apply to \n"
                  "each of maps in map lists when produce custom lists. '/' or '\\' are both accepted. \n"
                  "Notice: the rule is case insensitive.\nEx:\n/main/maps/Readme_<Map>.txt\n/main/pics\\<MAP>.pcx");
        EXPECT_EQ(d.GroupBox1->title(), "OR...Specify Include Rule Here");
        EXPECT_EQ(d.BtnAdd->text(), "Add");
        EXPECT_EQ(d.BtnOK->text(), "OK");
        EXPECT_EQ(d.BtnCancel->text(), "Cancel");

        // The filter sets the file list's mask.
        d.FilterComboBox->setCurrentIndex(1);
        // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the signal
        // is emitted by hand to make the dialog react.
        emit d.FilterComboBox->activated(1);
        EXPECT_EQ(d.FileListBox->Names(), QStringList{"top.txt"});

        // OpenFolder opens a single entry, so reaching main/maps takes two calls. Cancelling this
        // far down gives the second opening something to have forgotten.
        OpenFolder(d, ws.install / "main");
        OpenFolder(d, ws.maps);
        d.BtnCancel->click();
    });
    // A second opening starts afresh, whatever the first one showed.
    Open([&](ui::TFormInclude& d) {
        EXPECT_EQ(d.DirectoryListBox->Folder(), ws.install);
        EXPECT_EQ(d.EditRule->text(), "/");
        EXPECT_EQ(d.RelativeFolder(), "");
        d.BtnCancel->click();
    });
}

TEST_F(AlsoInclude, OkAddsTheSelectedFilesBelowTheInstallDirectoryAndRefreshes) {
    // Put straight into the list, so that shot.pcx is already there when OK adds it again.
    form->Workspace().AddToIncludeList("/main/maps/shot.pcx");
    Open([&](ui::TFormInclude& d) {
        OpenFolder(d, ws.install / "main");
        OpenFolder(d, ws.maps);
        EXPECT_EQ(d.RelativeFolder(), "/main/maps");
        EXPECT_EQ(d.EditRule->text(), "/main/maps/");
        EXPECT_EQ(d.FileListBox->Names(), (QStringList{"dm1.bsp", "readme.txt", "shot.pcx"}));
        // The names are given against the list's order, so the result tells row order apart from
        // the order of selection.
        d.FileListBox->SelectNames({"shot.pcx", "readme.txt"});
        d.BtnOK->click();
    });
    // From the top of the file list down, appended even when already listed.
    EXPECT_EQ(form.IncludeItems(), (QStringList{"/main/maps/shot.pcx", "/main/maps/readme.txt", "/main/maps/shot.pcx"}));
    // Three include entries and one map make three packages: shot.pcx is listed twice but packed
    // once.
    EXPECT_EQ(form.Packages(), (Strings{"/main/maps/dm1.bsp", "/main/maps/readme.txt", "/main/maps/shot.pcx"}));
    // One caption for two added files: the custom list is rebuilt once per OK, not once per file.
    EXPECT_EQ(form.busy.with("caption"), Strings{"caption Updating Custom List"});
    EXPECT_EQ(form.GridRows().size(), 3);
    EXPECT_TRUE(Controls(*form).BtnClear->isEnabled());

    // A file at the install directory itself is a slash and its name.
    Open([&](ui::TFormInclude& d) {
        d.FileListBox->SelectNames({"top.txt"});
        d.BtnOK->click();
    });
    EXPECT_EQ(form.IncludeItems().back(), "/top.txt");
    EXPECT_TRUE(form.state.packageList.contains("/top.txt"));
    EXPECT_TRUE(form.dialogs.messages.empty());
}

TEST_F(AlsoInclude, OkWithoutASelectionAsksForOneAndStaysOpen) {
    Open([&](ui::TFormInclude& d) {
        d.BtnOK->click();
        // A QDialog that has not been accepted reports Rejected, so inside the script this means
        // that OK did not go through.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(form.dialogs.messages,
                  (std::vector<ui::ShownMessage>{{MessageKind::Information, "Please select file(s)."}}));
        d.FileListBox->SelectNames({"top.txt"});
        d.BtnOK->click();
    });
    EXPECT_EQ(form.IncludeItems(), QStringList{"/top.txt"});
}

TEST_F(AlsoInclude, OutsideTheInstallDirectoryTheNoticeLeadsBack) {
    // Differs from the install directory in letter case alone. The two can stand side by side only
    // on a file system where case counts, which this test relies on.
    fs::create_directories(ws.folder() / "DRAVIK");
    Open([&](ui::TFormInclude& d) {
        OpenFolder(d, ws.install / "main");
        // The parent: outside; the relative folder and the rule stay.
        d.DirectoryListBox->SetFolder(ws.folder());
        EXPECT_FALSE(Shows(d, d.FileListBox));
        EXPECT_FALSE(Shows(d, d.FilterComboBox));
        EXPECT_TRUE(Shows(d, d.MemoSorry));
        EXPECT_EQ(d.MemoSorry->viewport()->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(d.RelativeFolder(), "/main");
        EXPECT_EQ(d.EditRule->text(), "/main/");

        // A text edit takes its mouse events through its viewport, so the click is sent there and
        // not to the memo itself.
        QTest::mouseClick(d.MemoSorry->viewport(), Qt::LeftButton);
        EXPECT_EQ(d.DirectoryListBox->Folder(), ws.install);
        EXPECT_TRUE(Shows(d, d.FileListBox));
        EXPECT_FALSE(Shows(d, d.MemoSorry));
        // Back inside, the rule is worked out afresh from the folder, so the "/main/" kept while
        // outside gives way to "/".
        EXPECT_EQ(d.EditRule->text(), "/");

        // The install directory's path in other letter case is elsewhere.
        OpenFolder(d, ws.folder());
        OpenFolder(d, ws.folder() / "DRAVIK");
        EXPECT_TRUE(Shows(d, d.MemoSorry));
        d.BtnCancel->click();
    });
    EXPECT_TRUE(form.IncludeItems().isEmpty());
}

TEST_F(AlsoInclude, AddHandsTheTypedRuleToTheIncludeRulesOnce) {
    // With a second map in the list, <Map> stands for two names, so one rule has to yield two
    // packages.
    WriteBytes(ws.maps / "dm2.bsp", CompiledMapBytes("", {}, {}));
    form.QueueMapChoice({"dm2.bsp"});
    form->SpdBtnAddClick();
    form.busy.calls.clear();

    Open([&](ui::TFormInclude& d) {
        // Right after opening the field holds "/".
        d.BtnAdd->click();
        // A rule that ends in a slash of either kind names no file and counts as incomplete; an
        // empty one gets its own message. Together with the untouched "/" above that makes three
        // messages in this order.
        for (const char* unfinished : {"/main/maps\\", ""}) {
            d.EditRule->setText(QString::fromLatin1(unfinished));
            d.BtnAdd->click();
        }
        EXPECT_EQ(form.dialogs.texts(),
                  (QStringList{"Incomplete rule.", "Incomplete rule.", "Please type a rule to add."}));
        EXPECT_EQ(d.result(), QDialog::Rejected);
        d.FileListBox->SelectNames({"top.txt"});  // plays no part in Add
        d.EditRule->setText("/main/maps/Readme_<Map>.txt");
        d.BtnAdd->click();
    });
    EXPECT_EQ(form.IncludeItems(), QStringList{"/main/maps/Readme_<Map>.txt"});
    // The include list keeps the rule as one entry; the package list holds what it expands to.
    // Neither Readme file was written here, so a name is listed whether or not its file exists.
    EXPECT_EQ(form.Packages(), (Strings{"/main/maps/dm1.bsp", "/main/maps/dm2.bsp", "/main/maps/Readme_dm1.txt",
                                        "/main/maps/Readme_dm2.txt"}));
    EXPECT_EQ(form.busy.with("caption"), Strings{"caption Updating Custom List"});
    for (const auto& m : form.dialogs.messages) EXPECT_EQ(m.kind, MessageKind::Information);

    // A plain text, taken as typed, backslash and all.
    Open([&](ui::TFormInclude& d) {
        d.EditRule->setText("main\\pics\\title.pcx");
        d.BtnAdd->click();
    });
    EXPECT_EQ(form.IncludeItems().back(), "main\\pics\\title.pcx");
    EXPECT_TRUE(form.state.packageList.contains("main\\pics\\title.pcx"));
}

TEST_F(AlsoInclude, CancelChangesNothingButTheIncludeButtons) {
    form->Workspace().AddToIncludeList("/main/maps/readme.txt");  // buttons not yet brought up to date
    const QStringList rows = form.GridRows();
    Open([&](ui::TFormInclude& d) {
        d.FileListBox->SelectNames({"top.txt"});
        d.EditRule->setText("/x.txt");
        d.BtnCancel->click();
    });
    EXPECT_EQ(form.IncludeItems(), QStringList{"/main/maps/readme.txt"});
    // readme.txt is in the include list but not here: it was added behind the form's back, and
    // Cancel does not rebuild the packages.
    EXPECT_EQ(form.Packages(), Strings{"/main/maps/dm1.bsp"});
    EXPECT_TRUE(form.busy.calls.empty());
    EXPECT_EQ(form.GridRows(), rows);
    EXPECT_TRUE(Controls(*form).BtnClear->isEnabled());
}

TEST_F(AlsoInclude, NamesThatAreNotUtf8ArriveAsTheirBytes) {
    // The byte E9 followed by a dot is not valid UTF-8. The hex escape ends at the dot, which is
    // no hex digit.
    WriteBytes(ws.install / "main/docs/caf\xe9.txt", "x");
    Open([&](ui::TFormInclude& d) {
        OpenFolder(d, ws.install / "main");
        OpenFolder(d, ws.install / "main/docs");
        d.FileListBox->SelectNames({ui::NameToText("caf\xe9.txt")});
        d.BtnOK->click();
    });
    // Compared as std::string, because the text form would not show whether the byte itself came
    // through unchanged.
    EXPECT_EQ(form->Workspace().IncludeList(), Strings{"/main/docs/caf\xe9.txt"});
    EXPECT_TRUE(form.state.packageList.contains("/main/docs/caf\xe9.txt"));
}

TEST_F(AlsoInclude, AnInstallDirectoryWrittenWithAClosingSlashOrADotIsStillInside) {
    // Both spellings name ws.install, but the second has a dot between its slashes that the
    // expected rule "/main/" must not show, so comparing the written text alone would not do.
    for (const std::string& written : {ws.install.string() + "/", ws.install.string() + "/./"}) {
        form.state.installDir = written;
        Open([&](ui::TFormInclude& d) {
            EXPECT_TRUE(Shows(d, d.FileListBox)) << written;
            OpenFolder(d, ws.install / "main");
            EXPECT_TRUE(Shows(d, d.FileListBox)) << written;
            EXPECT_EQ(d.EditRule->text(), "/main/");
            d.BtnCancel->click();
        });
    }
}

// Nothing from outside the install directory gets in: not when the install
// directory is missing (the dialog then starts in the folder the program
// runs in, whose orbx.ini must not be offered), and not from a sibling whose
// name merely begins with the install directory's.
TEST_F(AlsoInclude, OutsideTheInstallDirectoryNothingCanBeAdded) {
    const fs::path sibling = ws.folder() / "Dravik2/main";
    WriteBytes(sibling / "x.txt", "x");
    // A link inside the install directory that leads out of it.
    fs::create_directory_symlink(sibling, ws.install / "main/link");
    const Strings packages = form.Packages();
    const QString missing = ui::NameToText((ws.folder() / "gone").native());
    const struct {
        const char* name;
        std::string installDir;
        std::function<void(ui::TFormInclude&)> move;  // where the user goes
        const char* file;                             // a file that folder shows
        // Without a usable install directory both OK and the click on the notice report it, hence
        // two messages. Otherwise the click leads back silently, hence one.
        QStringList messages;                         // at OK and at a click on the notice
    } cases[] = {
        {"missing install directory", (ws.folder() / "gone").string(), [](ui::TFormInclude&) {}, "orbx.ini",
         QStringList{"The Dravik install directory \"" + missing + "\" does not exist. Choose it with Option, "
                     "Directories.",
                     "The Dravik install directory \"" + missing + "\" does not exist. Choose it with Option, "
                     "Directories."}},
        {"no install directory", "", [](ui::TFormInclude&) {}, "orbx.ini",
         QStringList{"No Dravik install directory is set. Choose it with Option, Directories.",
                     "No Dravik install directory is set. Choose it with Option, Directories."}},
        {"sibling of the install directory", ws.install.string(),
         [&](ui::TFormInclude& d) { d.DirectoryListBox->SetFolder(sibling); }, "x.txt",
         QStringList{"Please stay in the Dravik install directory."}},
        {"through a link out of the install directory", ws.install.string(),
         [&](ui::TFormInclude& d) { d.DirectoryListBox->SetFolder(ws.install / "main/link"); }, "x.txt",
         QStringList{"Please stay in the Dravik install directory."}},
    };
    for (const auto& c : cases) {
        form.state.installDir = c.installDir;
        form.dialogs.messages.clear();
        // Lasts for one pass of the loop. The first two cases open in the current folder, so it
        // has to be the workspace, where orbx.ini gives them a file to select.
        CurrentDirScope inWorkingFolder(ws.folder());
        Open([&](ui::TFormInclude& d) {
            c.move(d);
            EXPECT_TRUE(Shows(d, d.MemoSorry)) << c.name;
            EXPECT_FALSE(Shows(d, d.FileListBox)) << c.name;
            EXPECT_FALSE(Shows(d, d.FilterComboBox)) << c.name;
            // Even a selection made behind the notice adds nothing.
            d.FileListBox->SelectNames({c.file});
            d.BtnOK->click();
            EXPECT_NE(d.result(), QDialog::Accepted) << c.name;
            // Read before the click on the notice, because that click may move the list.
            const fs::path shown = d.DirectoryListBox->Folder();
            QTest::mouseClick(d.MemoSorry->viewport(), Qt::LeftButton);
            // Back to the install directory where there is one; else it stays.
            EXPECT_EQ(d.DirectoryListBox->Folder(), c.installDir == ws.install.string() ? ws.install : shown) << c.name;
            d.BtnCancel->click();
        });
        EXPECT_EQ(form.dialogs.texts(), c.messages) << c.name;
        EXPECT_TRUE(form.IncludeItems().isEmpty()) << c.name;
        EXPECT_EQ(form.Packages(), packages) << c.name;
    }
}

// A file that is a link out of the install directory is listed, but adds
// nothing: packing would leave it out.
TEST_F(AlsoInclude, AFileLinkedFromOutsideTheInstallDirectoryAddsNothing) {
    WriteBytes(ws.folder() / "secret.txt", "not the game's");
    // The link's own path lies below the install directory and its folder passes the check; just
    // the target is outside. The refusal therefore has to come from looking at the file, and the
    // message names it.
    fs::create_symlink(ws.folder() / "secret.txt", ws.install / "main/maps/secret.txt");
    const Strings packages = form.Packages();
    Open([&](ui::TFormInclude& d) {
        d.DirectoryListBox->SetFolder(ws.install / "main/maps");
        d.FileListBox->SelectNames({"secret.txt"});
        d.BtnOK->click();
        EXPECT_NE(d.result(), QDialog::Accepted);
        d.BtnCancel->click();
    });
    EXPECT_EQ(form.dialogs.texts(),
              QStringList{"Please stay in the Dravik install directory: secret.txt leads out of it."});
    EXPECT_TRUE(form.IncludeItems().isEmpty());
    EXPECT_EQ(form.Packages(), packages);
}

}  // namespace
}  // namespace orbx::uitest
