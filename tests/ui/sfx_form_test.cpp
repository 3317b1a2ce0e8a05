// The "SFX Options" dialog: what it shows from orbx.ini, the icon choices,
// and what "OK" writes back (read from the file itself), offscreen.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "common/settings.h"
#include "packaging/sfx_settings.h"
#include "packaging/zip_component.h"
#include "tests/ui/support.h"
#include "ui/shared/file_names.h"
#include "ui/dialogs/sfx_form.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

using Strings = std::vector<std::string>;

// AllStored walks this list to build its "key=value" strings, so the writtenBack lists below must
// use the same order, and a key left out here would drop out of that comparison. It is also the
// order in which the first test expects the keys in the file.
const Strings kKeys = {"Caption", "Message", "MessageType", "CommandLine", "OverwriteMode", "Icon"};

// Each test gets a Workspace folder of its own with icons to choose from. A test puts lines into
// orbx.ini if it needs them, calls Open, clicks the controls and then reads the file again.
// Messages and file choices go through dialogs, so what the user would answer must be queued
// before the click that asks for it.
class SfxForm : public ::testing::Test {
protected:
    // custom.ico holds the bytes of orbx.ico, so it loads as an icon under a name that is not one
    // of the two stock ones. not-an-icon.ico has the right extension but plain text inside, so
    // only its contents can make it fail.
    void SetUp() override {
        // copy_file without options fails when the target exists, so the Workspace must not
        // already hold icons of these names.
        for (const char* icon : {"orbx.ico", "sfx.ico"})
            fs::copy_file(fs::path(ORBX_DATA_DIR) / icon, ws.folder() / icon);
        WriteBytes(ws.folder() / "custom.ico", ReadIcon("orbx.ico"));
        WriteBytes(ws.folder() / "not-an-icon.ico", "plain text");
    }

    // Binary mode and the stream buffer iterators take the bytes as they are, white space
    // included. A file that cannot be opened gives an empty string rather than an error.
    static std::string ReadIcon(const char* name) {
        std::ifstream in(fs::path(ORBX_DATA_DIR) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The form fills its controls from orbx.ini while it opens, so AddSfxSection has to come
    // before this call. The unique_ptr lives in the test body and therefore ends before the
    // fixture's folder, dialogs and customIcon, which the form works with.
    std::unique_ptr<ui::TSfxForm> Open() {
        return std::make_unique<ui::TSfxForm>(ws.folder(), customIcon, dialogs);
    }

    // The section goes after what the Workspace wrote, so the other settings stay. This needs
    // existing text that ends with a line break, or the "[SFX]" header would run on from the last
    // line, and a file that has no such section yet.
    void AddSfxSection(const std::string& lines) {
        std::ifstream in(ws.folder() / "orbx.ini", std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        WriteBytes(ws.folder() / "orbx.ini", text + "[SFX]\r\n" + lines);
    }

    // A SettingsFile is made for each call, so the form's own copy of the values plays no part.
    // "(missing)" is the default for a key that is absent, which keeps that case apart from a key
    // stored with an empty value.
    std::string Stored(const std::string& key) const {
        return SettingsFile::InFolder(ws.folder()).read("SFX", key, "(missing)");
    }
    Strings AllStored() const {
        Strings values;
        for (const auto& key : kKeys) values.push_back(key + "=" + Stored(key));
        return values;
    }

    // The raw bytes show what Stored cannot: the order of the keys, the \r\n line ends and whether
    // a section exists at all.
    std::string IniText() const {
        std::ifstream in(ws.folder() / "orbx.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    Workspace ws;
    ui::ScriptedDialogs dialogs;
    // The form changes this string at once when a file is picked, and empties it when "Other" is
    // chosen again, without waiting for "OK". Tests read it between clicks to follow the pick.
    std::string customIcon;
};

// The Workspace's orbx.ini has no [SFX] section, so what the controls show are the defaults. "OK"
// is pressed with nothing edited, and the file is compared from "[SFX]" to its end, which also
// shows that no further key or section follows.
TEST_F(SfxForm, WithoutASectionShowsTheDefaultsAndOkWritesTheSixKeysInOrder) {
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("SFX Options"));
    EXPECT_EQ(form->size(), QSize(567, 371));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form->EditCaption->text(), QStringLiteral("Install Dravik Map"));
    EXPECT_EQ(form->EditPop->text(), QStringLiteral("<none>"));
    EXPECT_TRUE(form->RBOk->isChecked());
    EXPECT_EQ(form->EditCommand->text(), QStringLiteral("<none>"));
    EXPECT_TRUE(form->RBConfirm->isChecked());
    EXPECT_TRUE(form->RBOrbx->isChecked());
    EXPECT_FALSE(form->BtnCustom->isEnabled());
    EXPECT_TRUE(form->PreviewShown());
    EXPECT_EQ(form->ImgIcon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(form->LabelIconNote->text(), QStringLiteral("( MUST be 32x32 16 colors)"));
    const QStringList help = form->Memo1->toPlainText().split(QLatin1Char('\n'));
    // This stops the test on a wrong count, as the checks below index up to help[7], which a
    // shorter list would not have.
    ASSERT_EQ(help.size(), 9);
    EXPECT_EQ(help[1], QStringLiteral(">< is the actual extraction directory selected by user. "));
    EXPECT_EQ(help[4], QStringLiteral("This will run notepad to show \"Readme.txt\" in the actual "));
    EXPECT_TRUE(help[7].startsWith(QStringLiteral("notepad.exe|><\\main\\maps\\")));
    EXPECT_TRUE(help[7].endsWith(QStringLiteral("_readme.txt")));
    // All nine lines fit in the memo, the last one included.
    const QTextDocument* helpText = form->Memo1->document();
    // The rectangle is measured from the top of the text, so its bottom can be compared with the
    // viewport's height while the memo is not scrolled. The height is checked first because an
    // empty rectangle would pass the second check without any line being laid out.
    const QRectF lastLine = helpText->documentLayout()->blockBoundingRect(helpText->lastBlock());
    EXPECT_GT(lastLine.height(), 0);
    EXPECT_LE(lastLine.bottom(), form->Memo1->viewport()->height());
    EXPECT_TRUE(dialogs.messages.empty());

    form->BtnOK->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    const std::string ini = IniText();
    // Without the section find gives npos, and substr then throws std::out_of_range, which gtest
    // reports as a failure of this test.
    const auto section = ini.substr(ini.find("[SFX]"));
    EXPECT_EQ(section,
              "[SFX]\r\nCaption=Install Dravik Map\r\nMessage=<none>\r\nMessageType=Standard\r\nCommandLine=<none>\r\n"
              "OverwriteMode=Confirm\r\nIcon=orbx\r\n");
}

// One round trip: the lines put into orbx.ini, the state they must give at opening, and what an
// untouched "OK" stores. $CUSTOM stands for the full path of custom.ico, which is known only once
// the test has its folder.
struct StoredCase {
    const char* name;
    std::string section;                     // the [SFX] lines in orbx.ini
    // These are Qt object names, looked up with findChild. Each case names one button for the
    // message type, one for the overwrite mode and one for the icon.
    std::vector<const char*> chosen;         // radio buttons chosen at opening
    bool customEnabled;
    Strings writtenBack;                     // what "OK" then stores
};

// WithParamInterface adds only GetParam. TestWithParam would bring in a second ::testing::Test
// base beside the one that SfxForm already has.
class StoredValues : public SfxForm, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValues, OpenWithThemAndWriteThemBack) {
    const StoredCase& c = GetParam();
    std::string section = c.section;
    const std::string custom = (ws.folder() / "custom.ico").string();
    // 7 is the length of "$CUSTOM", so "Icon=$CUSTOM" turns into "Icon=" and the full path. Each
    // pass searches from the start again, which ends only because the path itself does not contain
    // the mark.
    for (auto at = section.find("$CUSTOM"); at != std::string::npos; at = section.find("$CUSTOM"))
        section.replace(at, 7, custom);
    AddSfxSection(section);

    auto form = Open();
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    for (const char* name : c.chosen) {
        auto* button = form->findChild<QRadioButton*>(QString::fromLatin1(name));
        // findChild gives null for a name that no radio button has, so the test must stop here
        // before the pointer is used.
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isChecked()) << name;
    }
    EXPECT_EQ(form->BtnCustom->isEnabled(), c.customEnabled);
    EXPECT_TRUE(form->PreviewShown());

    form->BtnOK->click();
    // The parameter is const and shared, so the path is filled into a copy. Only a line that is
    // exactly "Icon=$CUSTOM" is changed.
    Strings expected = c.writtenBack;
    for (auto& line : expected)
        if (line == "Icon=$CUSTOM") line = "Icon=" + custom;
    EXPECT_EQ(AllStored(), expected);
}

// In the first case the byte \xe9 is not valid UTF-8 before a blank, and it must still come back
// as the same single byte. The second leaves out three keys, which "OK" then writes with their
// defaults. In the third "confirmation" and "always" match nothing because of their case, so
// Standard and Confirm are stored. The lambda names the tests, so each name must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sections, StoredValues,
    ::testing::Values(
        StoredCase{"KindsAndModes",
                   "Caption=Caf\xe9 Map\r\nMessage=Ready?\r\nMessageType=Confirmation\r\nCommandLine=a.exe|><b.txt\r\n"
                   "OverwriteMode=Never\r\nIcon=sfx\r\n",
                   {"RBYesNo", "RBNever", "RBSfx"},
                   false,
                   {"Caption=Caf\xe9 Map", "Message=Ready?", "MessageType=Confirmation", "CommandLine=a.exe|><b.txt",
                    "OverwriteMode=Never", "Icon=sfx"}},
        StoredCase{"InformationAlwaysAndACustomIcon",
                   "MessageType=Information\r\nOverwriteMode=Always\r\nIcon=$CUSTOM\r\n",
                   {"RBOkCancel", "RBAlways", "RBCustom"},
                   true,
                   {"Caption=Install Dravik Map", "Message=<none>", "MessageType=Information", "CommandLine=<none>",
                    "OverwriteMode=Always", "Icon=$CUSTOM"}},
        StoredCase{"ValuesInAnotherLetterCaseAreNotKnown",
                   "MessageType=confirmation\r\nOverwriteMode=always\r\nIcon=orbx\r\n",
                   {"RBOk", "RBConfirm", "RBOrbx"},
                   false,
                   {"Caption=Install Dravik Map", "Message=<none>", "MessageType=Standard", "CommandLine=<none>",
                    "OverwriteMode=Confirm", "Icon=orbx"}}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// One form goes through the states in turn: nothing picked, picked, forgotten, picked again. Each
// step starts from what the last one left, so the counts of messages and requests add up over the
// whole test.
TEST_F(SfxForm, OtherNeedsAFileAndChoosingItAgainForgetsTheLastOne) {
    auto form = Open();
    form->RBCustom->click();
    EXPECT_TRUE(form->BtnCustom->isEnabled());
    EXPECT_FALSE(form->PreviewShown());

    // "..." cancelled, then OK: asked for an icon, still open, nothing written.
    dialogs.queueOpenFile(std::nullopt);
    form->BtnCustom->click();
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests[0].title, QStringLiteral("Select An Icon"));
    EXPECT_EQ(dialogs.openRequests[0].filter, QStringLiteral("Icon files (*.ico)|*.ICO"));
    form->BtnOK->click();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Please select a custom icon.")});
    // A QDialog's result is Rejected (0) before it has been closed, so this shows only that "OK"
    // did not accept. That the form still works is shown by the clicks that follow.
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(Stored("Icon"), "(missing)");

    // A file picked, then ORBX and Other again: the pick is forgotten.
    const fs::path custom = ws.folder() / "custom.ico";
    dialogs.queueOpenFile(ui::ChosenFile{ui::NameToText(custom.string()), false});
    form->BtnCustom->click();
    EXPECT_EQ(customIcon, custom.string());
    EXPECT_TRUE(form->PreviewShown());
    form->RBOrbx->click();
    EXPECT_FALSE(form->BtnCustom->isEnabled());
    form->RBCustom->click();
    EXPECT_EQ(customIcon, "");
    form->BtnOK->click();
    // The second text is the same demand for an icon: with customIcon emptied, "OK" is refused
    // just as it was before the first pick.
    EXPECT_EQ(dialogs.texts().size(), 2);

    dialogs.queueOpenFile(ui::ChosenFile{ui::NameToText(custom.string()), false});
    form->BtnCustom->click();
    form->BtnOK->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(Stored("Icon"), custom.string());
}

// The caption and the overwrite mode are both changed first, so an "OK" would have had something
// to write. As the file starts without an [SFX] section, its absence afterwards is enough to show
// that nothing was stored.
TEST_F(SfxForm, CancelWritesNothing) {
    auto form = Open();
    form->EditCaption->setText(QStringLiteral("Changed"));
    form->RBNever->click();
    form->BtnCancel->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(IniText().find("[SFX]"), std::string::npos);
}

// Three loads fail one after the other, at opening, at a pick and at a radio button. Each adds one
// message, so the count goes 1, 2, 3 and tells which step spoke.
TEST_F(SfxForm, IconsThatCannotBeLoadedAreNamedAndChangeNothingElse) {
    const fs::path notIcon = ws.folder() / "not-an-icon.ico";
    // At opening: the rest is filled in; a custom path stays empty, so OK
    // asks for an icon.
    AddSfxSection("Caption=Mine\r\nIcon=" + notIcon.string() + "\r\n");
    auto form = Open();
    EXPECT_EQ(dialogs.texts(), QStringList{ui::NameToText("Unable to load the icon file " + notIcon.string())});
    EXPECT_EQ(form->EditCaption->text(), QStringLiteral("Mine"));
    EXPECT_TRUE(form->RBCustom->isChecked());
    EXPECT_EQ(customIcon, "");
    EXPECT_FALSE(form->PreviewShown());

    // A picked file that is no icon: the path and the preview stay.
    dialogs.queueOpenFile(ui::ChosenFile{ui::NameToText(notIcon.string()), false});
    form->BtnCustom->click();
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(customIcon, "");
    EXPECT_FALSE(form->PreviewShown());

    // "SFX default" without sfx.ico: chosen, but "..." and the preview as
    // they were.
    fs::remove(ws.folder() / "sfx.ico");
    form->RBSfx->click();
    EXPECT_EQ(dialogs.messages.size(), 3u);
    // The message spells the name "Sfx.ico", although the file removed above was "sfx.ico". A
    // change of that spelling in the form would show up here.
    EXPECT_EQ(dialogs.messages.back().text, ui::NameToText("Unable to load the icon file " + (ws.folder() / "Sfx.ico").string()));
    EXPECT_TRUE(form->RBSfx->isChecked());
    EXPECT_TRUE(form->BtnCustom->isEnabled());
    EXPECT_FALSE(form->PreviewShown());
}

// Here the main window opens the form, so the harness's own dialogs and state.customIconPath take
// the places of the fixture's dialogs and customIcon. The dialog is cancelled, and the path must
// be kept all the same while orbx.ini gets no icon.
TEST_F(SfxForm, TheMenuOpensItModallyAndTheChosenIconOutlivesIt) {
    TempDir markers;
    FormHarness harness(ws.folder(), markers.path());
    const fs::path custom = ws.folder() / "custom.ico";
    // The script must be queued before the menu handler is called, since that call runs the dialog
    // and comes back only when it is over. The cast to a reference throws if some other dialog
    // opens.
    harness.dialogs.queueModal([&](QDialog& dialog) {
        auto& sfx = dynamic_cast<ui::TSfxForm&>(dialog);
        harness.dialogs.queueOpenFile(ui::ChosenFile{ui::NameToText(custom.string()), false});
        sfx.RBCustom->click();
        sfx.BtnCustom->click();
        sfx.BtnCancel->click();
    });
    harness->MMOptionSfxClick();
    EXPECT_EQ(harness.dialogs.modalRuns, 1);
    // The main window must not keep closed dialogs as children, or each use of the menu would add
    // one more.
    EXPECT_TRUE(harness->findChildren<ui::TSfxForm*>().isEmpty());
    EXPECT_EQ(harness.state.customIconPath, custom.string());
    EXPECT_EQ(Stored("Icon"), "(missing)");
}

// What the menu's dialog did with one set of typed texts: the messages, its
// result, and orbx.ini afterwards.
struct OkOutcome {
    QStringList messages;
    // -1 is neither Rejected (0) nor Accepted (1), so it stays visible if the script never ran.
    int result = -1;
    std::string ini;
};

class SfxFormThroughTheMenu : public SfxForm {
protected:
    // Opens "Sf&x..." in the main window, lets fill work the controls, and
    // presses "OK".
    OkOutcome PressOk(const std::function<void(ui::TSfxForm&, ui::ScriptedDialogs&)>& fill) {
        // Each call starts a main window of its own. With a fresh marker folder it cannot be taken
        // for a second instance, which would be asked to end at start-up.
        TempDir markers;
        FormHarness harness(ws.folder(), markers.path());
        OkOutcome outcome;
        harness.dialogs.queueModal([&](QDialog& dialog) {
            auto& sfx = dynamic_cast<ui::TSfxForm&>(dialog);
            fill(sfx, harness.dialogs);
            sfx.BtnOK->click();
            // The result is read inside the script, while the dialog still exists; once the menu
            // handler has returned there is no form left to ask.
            outcome.result = sfx.result();
        });
        harness->MMOptionSfxClick();
        outcome.messages = harness.dialogs.texts();
        outcome.ini = IniText();
        return outcome;
    }
};

// A text that orbx.ini could not give back is refused by the name of its
// field before anything is written: a line break in the caption would
// otherwise add a command line that every recipient's machine runs.
TEST_F(SfxFormThroughTheMenu, ATextTheSettingsFileCannotKeepIsRefusedByItsFieldAndNothingIsWritten) {
    // A file name may hold line breaks on Linux. Written as it is, this one would end the Icon
    // line after "a" and go on with a [Path] section that sets DravikInstallDir. The file holds a
    // real icon, so it loads, and the refusal can come only from its name.
    const std::string iconName = "a\n[Path]\nDravikInstallDir=elsewhere.ico";
    WriteBytes(ws.folder() / iconName, ReadIcon("orbx.ico"));
    // Each case spoils one field and leaves the others at their defaults, so exactly one message
    // is expected. The breaks differ on purpose: \r\n in the caption, a lone \n in the message,
    // and a trailing blank in the command line.
    const struct {
        const char* name;
        std::function<void(ui::TSfxForm&, ui::ScriptedDialogs&)> fill;
        QString message;
    } cases[] = {
        {"caption",
         [](ui::TSfxForm& f, ui::ScriptedDialogs&) { f.EditCaption->setText("Install\r\nCommandLine=evil.exe"); },
         "The caption cannot be stored: it holds a line break, which orbx.ini cannot keep."},
        {"message", [](ui::TSfxForm& f, ui::ScriptedDialogs&) { f.EditPop->setText("Hello\n[SFX]\nIcon=x.ico"); },
         "The message cannot be stored: it holds a line break, which orbx.ini cannot keep."},
        {"command line", [](ui::TSfxForm& f, ui::ScriptedDialogs&) { f.EditCommand->setText("notepad.exe "); },
         "The command line cannot be stored: it ends with a blank, which orbx.ini cannot keep."},
        {"icon",
         [&](ui::TSfxForm& f, ui::ScriptedDialogs& user) {
             // The expected message shows each line break of the name as the sign U+21B5, which
             // keeps the name on one line in the box.
             user.queueOpenFile(ui::ChosenFile{ui::NameToText((ws.folder() / iconName).string()), false});
             f.RBCustom->click();
             f.BtnCustom->click();
         },
         "The name of the icon file \"" +
             ui::NameToText((ws.folder() / iconName).string()).replace(QLatin1Char('\n'), QChar(0x21B5)) +
             "\" holds a line break, which orbx.ini cannot keep. Please choose another icon."},
    };
    // Taken once for all cases: each must leave the file as it was before the first, so no case
    // can pass on a change to the next.
    const std::string before = IniText();
    for (const auto& c : cases) {
        const OkOutcome outcome = PressOk(c.fill);
        EXPECT_EQ(outcome.messages, QStringList{c.message}) << c.name;
        EXPECT_NE(outcome.result, QDialog::Accepted) << c.name;
        EXPECT_EQ(outcome.ini, before) << c.name;
    }
}

// The self-extracting program holds at most 255 bytes of each text, the
// message's button byte included; "OK" counts them as it will, names what
// is too long and keeps the dialog open.
TEST_F(SfxFormThroughTheMenu, TextsTooLongForTheProgramAreNamedInBytesAtOk) {
    const QString cyrillic(139, QChar(0x0416));  // 139 characters, 278 bytes
    const OkOutcome tooLong = PressOk([&](ui::TSfxForm& f, ui::ScriptedDialogs&) {
        f.EditCaption->setText(cyrillic);
        // 255 letters alone would fit, but the byte for the buttons makes 256. The 255 letters of
        // the command line are right at the limit, so the message must not name that field.
        f.EditPop->setText(QString(255, QLatin1Char('m')));
        f.RBYesNo->click();
        f.EditCommand->setText(QString(255, QLatin1Char('c')));
    });
    EXPECT_EQ(tooLong.messages,
              QStringList{"Too long for the self-extracting program, which holds at most 255 bytes of each text:\r\n"
                          "the caption: 278 bytes\r\n"
                          "the message, with the byte that chooses its buttons: 256 bytes\r\n"
                          "A letter outside plain ASCII takes two or more bytes."});
    EXPECT_NE(tooLong.result, QDialog::Accepted);
    EXPECT_EQ(Stored("Caption"), "(missing)");

    // Right at the limit everything is stored, and a conversion takes it.
    const QString caption = QString(127, QChar(0x0416)) + QLatin1Char('a');  // 255 bytes
    const OkOutcome atLimit = PressOk([&](ui::TSfxForm& f, ui::ScriptedDialogs&) {
        f.EditCaption->setText(caption);
        // 254 letters and the button byte make 255, the longest message that is accepted.
        f.EditPop->setText(QString(254, QLatin1Char('m')));
        f.RBYesNo->click();
        f.EditCommand->setText(QString(255, QLatin1Char('c')));
    });
    EXPECT_EQ(atLimit.messages, QStringList{});
    EXPECT_EQ(atLimit.result, QDialog::Accepted);
    SfxParameters sfx;
    // This reads the stored texts the way a conversion takes them. The caption is 127 * 2 + 1 =
    // 255 bytes, and the message's 255 include the button byte that was not typed.
    ApplySfxSettings(sfx, ws.folder());
    EXPECT_EQ(sfx.caption, caption.toStdString());
    EXPECT_EQ(sfx.caption.size(), 255u);
    EXPECT_EQ(sfx.message.size(), 255u);
    EXPECT_EQ(sfx.commandLine.size(), 255u);
}

}  // namespace
}  // namespace orbx::uitest
