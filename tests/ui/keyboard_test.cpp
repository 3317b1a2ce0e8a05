// The keyboard in the dialogs, with real key presses on shown windows: Tab
// goes row by row from the first control a user can change, Enter in a
// field with an action of its own runs that action, and after a warning the
// focus is on the control that caused it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "analysis/name_list.h"
#include "tests/ui/support.h"
#include "ui/chooser/file_list.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "ui/dialogs/form_include.h"
#include "ui/dialogs/form_path.h"
#include "ui/chooser/form_path_dlg.h"
#include "ui/dialogs/sfx_form.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

// Shows the dialog and returns the controls Tab visits, once round, from
// the one that has the focus first.
std::vector<QWidget*> TabRound(QDialog& dialog) {
    // The window has to be active before the first key, since without that no widget has the
    // focus. The round then ends at once with a single null entry, which the caller's comparison
    // reports.
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QWidget* first = QApplication::focusWidget();
    std::vector<QWidget*> visited{first};
    // Forty presses bound the loop in case Tab settles into a cycle that never returns to the
    // first control; the list then comes out too long and the comparison fails. The check sits
    // before the push, so the first control is listed once.
    for (int i = 0; i < 40 && first; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == first) break;
        visited.push_back(QApplication::focusWidget());
    }
    return visited;
}

// Turns the visited widgets into object names so that a failed comparison prints readable lists; a
// null widget becomes "(none)" instead of being dereferenced.
QStringList Names(const std::vector<QWidget*>& widgets) {
    QStringList names;
    for (const QWidget* widget : widgets) names << (widget ? widget->objectName() : QStringLiteral("(none)"));
    return names;
}

// Lays out two folders for each test: "game", with Dravik.exe and main/maps, and "plain", which is
// empty. The working folder is the one that holds orbx.ini, and that file has a [Path] section
// without any entries.
struct Keyboard : ::testing::Test {
    Keyboard() {
        fs::create_directories(dir / "game/main/maps");
        WriteBytes(dir / "game/Dravik.exe", "MZ");
        WriteBytes(dir / "game/readme.txt", "x");
        fs::create_directories(dir / "plain");
        state.workingFolder = dir.path();
        WriteBytes(dir / "orbx.ini", "[Path]\r\n");
    }
    TempDir dir;
    RunTimeState state;
    ui::ScriptedDialogs dialogs;
};

// Each expected list starts with the control focused on showing, so it checks the initial focus as
// well as the order. In the first dialog EditInstall comes last because the round begins after it,
// at BtnInstall. The blocks close one dialog before the next is shown, so two windows never
// compete for the focus.
TEST_F(Keyboard, TabGoesRowByRowFromTheFirstControlAUserCanChange) {
    {
        ui::TFormPath setup(state, dialogs);
        EXPECT_EQ(Names(TabRound(setup)), (QStringList{"BtnInstall", "EditMap", "BtnMap", "EditOutput", "BtnOutput",
                                                       "BtnOK", "EditInstall"}));
    }
    {
        ui::TFormPathDlg picker(dialogs);
        EXPECT_EQ(Names(TabRound(picker)),
                  (QStringList{"DriveComboBox", "EditCurrDir", "DirectoryListBox", "EditDir", "BtnCreate", "BtnOK"}));
    }
    {
        PackageList packages;
        ui::TFormInclude include({(dir / "game").string(), {}, packages, [](const std::string&) {}, dialogs});
        include.ShowFolder((dir / "game").string());
        EXPECT_EQ(Names(TabRound(include)), (QStringList{"DirectoryListBox", "FileListBox", "BtnOK", "BtnCancel",
                                                         "FilterComboBox", "EditRule", "BtnAdd"}));
    }
    {
        std::string customIcon;
        ui::TSfxForm sfx(dir.path(), customIcon, dialogs);
        // RBOk, RBConfirm and RBOrbx are each a Tab stop of their own, with EditCommand between
        // the first two.
        EXPECT_EQ(Names(TabRound(sfx)), (QStringList{"EditCaption", "EditPop", "RBOk", "EditCommand", "RBConfirm",
                                                     "RBOrbx", "BtnCancel", "BtnOK"}));
    }
}

// In a QDialog, Return normally presses the default button, which could accept and close the
// picker; the field has to use the key up itself. The folder is made inside the listed one,
// "plain", and the picker stays there with the field emptied and focused, ready for another name.
TEST_F(Keyboard, EnterInThePickersNewFolderFieldMakesTheFolderAndKeepsThePickerOpen) {
    ui::TFormPathDlg picker(dialogs);
    picker.setWindowTitle("Select Default Output Directory");
    picker.DirectoryListBox->SetFolder(dir / "plain");
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    picker.EditDir->setFocus();
    QTest::keyClicks(picker.EditDir, "maps out");
    QTest::keyClick(picker.EditDir, Qt::Key_Return);
    EXPECT_TRUE(fs::is_directory(dir / "plain/maps out"));
    EXPECT_TRUE(picker.isVisible());
    EXPECT_NE(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.EditDir->text(), "");
    EXPECT_EQ(picker.Folder(), dir / "plain");
    EXPECT_EQ(QApplication::focusWidget(), picker.EditDir);

    // Escape is a way out of the picker.
    QTest::keyClick(picker.DirectoryListBox, Qt::Key_Escape);
    EXPECT_FALSE(picker.isVisible());
}

TEST_F(Keyboard, EnterInTheRuleFieldAddsTheRule) {
    PackageList packages;
    std::vector<std::string> added;
    // The dialog keeps using packages and the callback's added while it is open, so both are
    // declared before it and outlive it.
    ui::TFormInclude include({(dir / "game").string(), {"dm1.bsp"}, packages,
                              [&](const std::string& entry) { added.push_back(entry); }, dialogs});
    include.ShowFolder((dir / "game").string());
    include.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&include));
    include.EditRule->setFocus();
    // The field already holds "/", so the typed rule has to replace it; otherwise the text would
    // be added to what is there.
    include.EditRule->selectAll();
    QTest::keyClicks(include.EditRule, "/main/maps/<MAP>.txt");
    QTest::keyClick(include.EditRule, Qt::Key_Return);
    // The callback receives the rule as typed, while the package list receives it worked out for
    // the map: with dm1.bsp, <MAP> becomes dm1, giving /main/maps/dm1.txt.
    EXPECT_EQ(added, std::vector<std::string>{"/main/maps/<MAP>.txt"});
    EXPECT_EQ(std::vector<std::string>(packages.begin(), packages.end()),
              std::vector<std::string>{"/main/maps/dm1.txt"});
    EXPECT_EQ(include.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts().join("|").toStdString();
}

TEST_F(Keyboard, AfterAWarningTheFocusIsOnTheControlThatCausedIt) {
    {
        ui::TFormPath setup(state, dialogs);
        // Install and map folders are filled in, so the empty output folder is what stops OK. The
        // focus goes to the button beside that field, not to the field.
        setup.EditInstall->setText(ui::NameToText((dir / "game").native()));
        setup.EditMap->setText("m");
        setup.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&setup));
        QTest::keyClick(setup.BtnOK, Qt::Key_Space);
        EXPECT_EQ(dialogs.texts(), QStringList{"Incomplete Output Directory!"});
        EXPECT_EQ(QApplication::focusWidget(), setup.BtnOutput);
    }
    {
        // A recorder of its own keeps the warning from the block above out of the count.
        ui::ScriptedDialogs user;
        ui::TFormPathDlg picker(user);
        picker.setWindowTitle(ui::kInstallPickerCaption);
        picker.DirectoryListBox->SetFolder(dir / "plain");
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
        QTest::keyClick(picker.BtnOK, Qt::Key_Space);
        EXPECT_EQ(user.messages.size(), 1u);
        EXPECT_EQ(QApplication::focusWidget(), picker.DirectoryListBox);

        // A folder that does not exist leaves the picker open on "plain", with the focus still in
        // the field so the path can be corrected.
        picker.EditCurrDir->setFocus();
        picker.EditCurrDir->setText("/no/such/folder");
        QTest::keyClick(picker.EditCurrDir, Qt::Key_Return);
        EXPECT_EQ(user.texts().last(), "Can not find the folder\n/no/such/folder");
        EXPECT_EQ(QApplication::focusWidget(), picker.EditCurrDir);
        EXPECT_EQ(picker.Folder(), dir / "plain");
        EXPECT_TRUE(picker.isVisible());
    }
    {
        ui::ScriptedDialogs user;
        PackageList packages;
        ui::TFormInclude include({(dir / "game").string(), {}, packages, [](const std::string&) {}, user});
        include.ShowFolder((dir / "game").string());
        include.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&include));
        QTest::keyClick(include.BtnOK, Qt::Key_Space);
        EXPECT_EQ(QApplication::focusWidget(), include.FileListBox);
        // Moving the focus to BtnAdd first means the last check passes only if the warning itself
        // moves it to EditRule.
        include.BtnAdd->setFocus();
        QTest::keyClick(include.BtnAdd, Qt::Key_Space);  // the rule is still "/"
        EXPECT_EQ(user.texts(), (QStringList{"Please select file(s).", "Incomplete rule."}));
        EXPECT_EQ(QApplication::focusWidget(), include.EditRule);
    }
}

}  // namespace
}  // namespace orbx::uitest
