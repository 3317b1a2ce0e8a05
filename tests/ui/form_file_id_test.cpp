// The File_Id.diz editor: its start text, the ruler over the text's
// columns, Load and Save keeping the bytes, the default description file,
// and its errors.

#include <gtest/gtest.h>

#include <chrono>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "common/named_files.h"
#include "tests/ui/support.h"
#include "ui/shared/file_names.h"
#include "ui/make_zip/form_file_id.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

// A path as the editor shows it in choosers and messages; bytes that are not UTF-8 become escapes
// and are not lost.
QString Text(const fs::path& path) { return ui::NameToText(path.native()); }

ui::ChosenFile Chosen(const fs::path& path) { return {Text(path), false}; }

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and no
// recorded messages. Both members outlive the editor, which is a local of the test body.
struct EditorFixture : ::testing::Test {
    TempDir dir;
    ui::ScriptedDialogs dialogs;
};

TEST_F(EditorFixture, StartsWithTheBuiltInTextAndItsRulerStandsOverColumnsZeroTo45) {
    ui::TFormFileId editor(dir.path(), dialogs);
    EXPECT_EQ(editor.windowTitle(), "File_ID.diz Editor");
    EXPECT_EQ(editor.TextBytes(), ui::BuiltInDescription());
    EXPECT_EQ(editor.MemoEdit->blockCount(), 11);  // ten lines, each ended by a break
    EXPECT_EQ(editor.MemoEdit->document()->firstBlock().text(), "MAP PACK NAME Version 1.0 -");
    EXPECT_TRUE(dialogs.messages.empty());

    // Sixty characters reach past column 45, so the cursor can be set at each column measured
    // below.
    editor.SetTextBytes(std::string(60, 'x'));
    editor.show();
    // Lets the pending show and layout events run; before that the positions would not be final.
    QCoreApplication::processEvents();
    const QFontMetrics ruler(editor.LabelRuler2->font());
    // 0 and 45 are the first and last of the ruler's 46 columns, so a character width that is
    // slightly off would add up and show at 45.
    for (int column : {0, 9, 45}) {
        QTextCursor cursor(editor.MemoEdit->document());
        cursor.setPosition(column);
        // The text and the ruler sit in different widgets, so both x values are mapped to the
        // editor's coordinates before they are compared.
        const int textX = editor.MemoEdit->viewport()->mapTo(&editor, editor.MemoEdit->cursorRect(cursor).topLeft()).x();
        // The left edge of a column is where the label's contents begin plus the width of the
        // characters before it: nine of them for column 9.
        const int rulerX = editor.LabelRuler2->mapTo(&editor, QPoint(editor.LabelRuler2->contentsRect().left(), 0)).x() +
                           ruler.horizontalAdvance(editor.LabelRuler2->text().left(column));
        EXPECT_NEAR(rulerX, textX, 1) << "column " << column;
    }
    EXPECT_EQ(editor.LabelRuler1->font(), editor.MemoEdit->font());
    EXPECT_EQ(editor.LabelRuler1->text().size(), 46);
    EXPECT_EQ(editor.LabelRuler2->text().size(), 46);
    editor.hide();
}

TEST_F(EditorFixture, LoadAndSaveKeepTheBytesAndTurnEveryLineBreakIntoCrLf) {
    // Latin-1 bytes that are not UTF-8, a UTF-8 no-break space, and every
    // kind of line break; no break after the last line.
    const std::string original = "caf\xe9 \xff\r\nLF\nCR\rnb\xc2\xa0sp\r\n\r\nlast";
    // Only the lone LF and the lone CR change; breaks that were CR LF already are not doubled. The
    // no-break space matters because Qt's toPlainText returns it as an ordinary space, which would
    // lose the bytes C2 A0.
    const std::string crlf = "caf\xe9 \xff\r\nLF\r\nCR\r\nnb\xc2\xa0sp\r\n\r\nlast";
    WriteBytes(dir / "in.txt", original);
    ui::TFormFileId editor(dir.path(), dialogs);

    // The answer has to be queued before the click, as the click runs the whole load, chooser
    // included, before it returns.
    dialogs.queueOpenFile(Chosen(dir / "in.txt"));
    editor.BtnLoad->click();
    EXPECT_EQ(editor.TextBytes(), crlf);
    const ui::FileChooserSetup& open = dialogs.openRequests.at(0);
    EXPECT_EQ(open.title, "Open...");
    EXPECT_EQ(open.startFolder, Text(dir.path()));
    EXPECT_EQ(open.filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(open.defaultExtension, "txt");
    // The path loaded by this very request is not in it: the request was recorded before the
    // answer was given.
    EXPECT_EQ(open.fileName, "");

    dialogs.queueSaveFile(Chosen(dir / "out.txt"));
    editor.BtnSave->click();
    EXPECT_EQ(ReadWholeFile(dir / "out.txt"), crlf);

    // The save chooser offers the name chosen last; cancelling writes nothing.
    dialogs.queueSaveFile(std::nullopt);
    editor.BtnSave->click();
    // Index 1 is the second save request, the cancelled one; the first was answered with out.txt.
    const ui::FileChooserSetup& save = dialogs.saveRequests.at(1);
    EXPECT_EQ(save.title, "Save to...");
    EXPECT_EQ(save.fileName, Text(dir / "out.txt"));
    EXPECT_TRUE(save.confirmOverwrite);
    EXPECT_EQ(save.startFolder, Text(dir.path()));
    EXPECT_EQ(save.defaultExtension, "txt");

    // A text that ends with a break is written with it.
    editor.SetTextBytes("one\ntwo\n");
    dialogs.queueSaveFile(Chosen(dir / "out.txt"));
    editor.BtnSave->click();
    EXPECT_EQ(ReadWholeFile(dir / "out.txt"), "one\r\ntwo\r\n");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(EditorFixture, FileErrorsAreReportedAndChangeNothing) {
    ui::TFormFileId editor(dir.path(), dialogs);
    dialogs.queueOpenFile(Chosen(dir / "missing.txt"));
    editor.BtnLoad->click();
    // The folder "no/such" does not exist, and saving does not create it.
    dialogs.queueSaveFile(Chosen(dir / "no/such/folder.txt"));
    editor.BtnSave->click();
    EXPECT_EQ(dialogs.messages,
              (std::vector<ui::ShownMessage>{
                  {MessageKind::Error, "Cannot open file " + Text(dir / "missing.txt")},
                  {MessageKind::Error, "Cannot create file " + Text(dir / "no/such/folder.txt")}}));
    // The failed load left the text as it was.
    EXPECT_EQ(editor.TextBytes(), ui::BuiltInDescription());

    // A default that cannot be written keeps the editor open.
    fs::create_directory(dir / "File_Id.Def");
    // Drops the two messages from above, so that the comparison below sees only the one from OK.
    // The folder named File_Id.Def was made after the editor was built and so played no part at
    // its start.
    dialogs.messages.clear();
    editor.CBDefault->setChecked(true);
    editor.BtnOK->click();
    EXPECT_EQ(dialogs.texts(), QStringList{"Cannot create file " + Text(dir / "File_Id.Def")});
    // OK accepts the dialog only once the default has been written, so the user's text is still
    // there after the error.
    EXPECT_NE(editor.result(), QDialog::Accepted);
}

TEST_F(EditorFixture, AnUnreadableDefaultIsReportedAtStartAndTheBuiltInTextStays) {
    // A folder under the file's name cannot be read as a file, whatever rights the user running
    // the test has. The message gives the spelling found on disk.
    fs::create_directory(dir / "file_id.DEF");
    ui::TFormFileId editor(dir.path(), dialogs);
    EXPECT_EQ(dialogs.messages, (std::vector<ui::ShownMessage>{
                                    {MessageKind::Error, "Cannot open file " + Text(dir / "file_id.DEF")}}));
    EXPECT_EQ(editor.TextBytes(), ui::BuiltInDescription());
}

TEST(EditorLineBreaks, EveryKindBecomesCrLf) {
    // A CR directly followed by LF is one break; any other CR or LF is a break of its own. So
    // "\r\r\n\n" is CR, CR LF, LF and gives three breaks, and the "\n\r" in "a\n\rb" gives two.
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},          {"a", "a"},           {"a\n", "a\r\n"},      {"a\r", "a\r\n"},
        {"a\r\n", "a\r\n"}, {"\r\r\n\n", "\r\n\r\n\r\n"}, {"a\n\rb", "a\r\n\r\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::WithCrLfBreaks(c.in), c.out) << c.in;
}

TEST(EditorOnTheMainWindow, EditOpensItTheTextSurvivesAndTheDefaultIsWrittenOnlyWhenAsked) {
    TempDir markers;
    Workspace ws;
    WriteBytes(ws.folder() / "File_Id.def", "saved\r\ndefault");
    {
        // Lives in its own block, so that the form is gone before the file is checked and a second
        // form is started.
        FormHarness form(ws.folder(), markers.path());
        EXPECT_EQ(form->DescriptionBytes(), "saved\r\ndefault");

        // Typing and OK: kept for the run and for Make Zip, nothing written.
        form.dialogs.queueModal([](QDialog& dialog) {
            // The cast to a reference throws if the dialog that opened is not the editor.
            auto& editor = dynamic_cast<ui::TFormFileId&>(dialog);
            editor.MemoEdit->setPlainText("typed\nlines");
            editor.BtnOK->click();
        });
        Controls(*form).BtnEdit->click();
        // The form holds the text with CR LF breaks, although it was set with a bare LF.
        EXPECT_EQ(form->DescriptionBytes(), "typed\r\nlines");
        // The default box was left unchecked, so OK changed only the form's copy.
        EXPECT_EQ(ReadWholeFile(ws.folder() / "File_Id.def"), "saved\r\ndefault");

        // "Clear", then OK as the default: the same file, now empty.
        form.dialogs.queueModal([](QDialog& dialog) {
            auto& editor = dynamic_cast<ui::TFormFileId&>(dialog);
            // The second editor starts from the text the form kept, not from the default on disk.
            EXPECT_EQ(editor.MemoEdit->toPlainText(), "typed\nlines");
            editor.BtnClear->click();
            editor.CBDefault->setChecked(true);
            editor.BtnOK->click();
        });
        Controls(*form).BtnEdit->click();
        // The checks inside the queued steps run only if the editor opens, so the count proves
        // that both did.
        EXPECT_EQ(form.dialogs.modalRuns, 2);
        EXPECT_TRUE(form.dialogs.messages.empty());
    }
    EXPECT_EQ(ReadWholeFile(ws.folder() / "File_Id.def"), "");
    // The existing spelling was written to; a second file with a capital D would show here.
    EXPECT_FALSE(fs::exists(ws.folder() / "File_Id.Def"));
    FormHarness next(ws.folder(), markers.path());
    // An empty default counts as a default: the built-in text does not come back in its place.
    EXPECT_EQ(next->DescriptionBytes(), "");
}

// "File_Id.def" in any letter case names one default description file: the
// editor reads and writes the same one. Where the file system holds more
// than one spelling, the one changed last is it (it holds the default the
// user stored last); the others are left as they are.
TEST(EditorOnTheMainWindow, EverySpellingOfTheDefaultNamesOneFileAndTheNewestIsIt) {
    const struct {
        const char* name;
        std::vector<std::string> older;  // spellings written first, oldest first
        std::string newest;
    } cases[] = {
        {"only another letter case", {}, "file_id.DEF"},
        {"the written spelling is newer", {"File_Id.def"}, "File_Id.Def"},
        {"the read spelling is newer", {"File_Id.Def"}, "File_Id.def"},
        {"three spellings", {"File_Id.Def", "FILE_ID.DEF"}, "file_id.def"},
    };
    for (const auto& c : cases) {
        TempDir markers;
        Workspace ws;
        const auto now = fs::file_time_type::clock::now();
        int age = 0;
        // Walks from the youngest of the older files to the oldest, an hour apart: with
        // File_Id.Def and FILE_ID.DEF, the second is set one hour back and the first two. The
        // times are set outright because files written in quick succession could end up with equal
        // ones.
        for (auto it = c.older.rbegin(); it != c.older.rend(); ++it) {
            WriteBytes(ws.folder() / *it, "old text of " + *it);
            fs::last_write_time(ws.folder() / *it, now - std::chrono::hours(++age));
        }
        // Keeps its time of writing, at least an hour after the others.
        WriteBytes(ws.folder() / c.newest, "newest text");
        {
            FormHarness form(ws.folder(), markers.path());
            EXPECT_EQ(form->DescriptionBytes(), "newest text") << c.name;
            form.dialogs.queueModal([](QDialog& dialog) {
                auto& editor = dynamic_cast<ui::TFormFileId&>(dialog);
                editor.MemoEdit->setPlainText("stored default");
                editor.CBDefault->setChecked(true);
                editor.BtnOK->click();
            });
            Controls(*form).BtnEdit->click();
            EXPECT_TRUE(form.dialogs.messages.empty()) << c.name;
        }
        // The default goes back into the file it was read from, whatever its spelling.
        EXPECT_EQ(ReadWholeFile(ws.folder() / c.newest), "stored default") << c.name;
        for (const auto& old : c.older) EXPECT_EQ(ReadWholeFile(ws.folder() / old), "old text of " + old) << c.name;
        // The newest default is one of the 7, which leaves six entries the test does not write
        // itself. A default stored under a further spelling would raise the count by one.
        EXPECT_EQ(std::distance(fs::directory_iterator(ws.folder()), {}), 7 + static_cast<long>(c.older.size()))
            << c.name;  // nothing created beside them
        // A new form has to choose among the spellings again, and the one just written is still
        // the newest.
        FormHarness next(ws.folder(), markers.path());
        EXPECT_EQ(next->DescriptionBytes(), "stored default") << c.name;
    }
}

}  // namespace
}  // namespace orbx::uitest
