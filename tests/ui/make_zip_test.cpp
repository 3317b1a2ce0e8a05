// Make Zip from the main window on the demo workspace, with a scripted save
// chooser: what the archive holds (read back with Python's zipfile), the
// progress window and status text while it packs, the messages at the end,
// and the conversion to a self-extracting program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QStatusBar>
#include <QTimer>

#include "demo/mapgen.h"
#include "packaging/zip_errors.h"
#include "tests/packaging/support.h"
#include "tests/ui/support.h"
#include "ui/shared/file_names.h"
#include "ui/make_zip/progress_form.h"
#include "ui/start/start_up.h"
#include "ui/package/sort_grid.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

using Strings = std::vector<std::string>;

// Compared whole with the box's text in these tests, so this spelling has to match the window's
// text letter for letter.
const QString kZipped = QStringLiteral("Files have been succssfully zipped.");
// The text shown when a conversion succeeded. The carriage return and line feed are part of the
// comparison, so a bare line feed in the window's text would fail.
const QString kConverted = QStringLiteral("Files have been successfully zipped and\r\nconverted to self-extractable.");

// Gives an empty string both when the label is missing and when it is blank. A test for blank text
// therefore proves little alone; the tests that expect "Packing..." are the ones that show the
// label is really found.
QString StatusText(ui::TMainForm& form) {
    const auto* label = Controls(form).StatusBar->findChild<QLabel*>(QStringLiteral("StatusText"));
    return label ? label->text() : QString();
}

// The shared setting for the Make Zip tests: a demo workspace, a package of two maps, a scripted
// chooser and private temporary and trash folders. A test adjusts options or the package, calls
// Zip, then reads back the archive, the messages and the folders.
class MakeZip : public ::testing::Test {
protected:
    // The order matters: TMPDIR is switched before the window is built, the conversion settings
    // are replaced before anything is packed, and the maps are added last.
    void SetUp() override {
        // The temporary File_Id.diz goes to the system's temporary folder.
        if (const char* old = std::getenv("TMPDIR")) oldTmpDir_ = old;
        // The folder has to exist before a test looks into it, because fs::is_empty and the
        // directory iterator throw on a missing path.
        fs::create_directories(temp);
        ::setenv("TMPDIR", temp.c_str(), 1);
        fs::create_directories(trash);

        form = std::make_unique<FormHarness>(work, markers.path(), std::function<QSize()>(), DeclineStockListsOffer);
        ui::TMainForm& f = **form;
        // Replaces the trash with a rename into a folder of the test, so no run touches the user's
        // own. A test can then find the converted archive under its old file name in that folder.
        f.Workspace().Zip().conversion.trash = [this](const fs::path& file) {
            fs::rename(file, trash / file.filename());
            return TrashOutcome{true, {}};
        };
        // With both folders blank, the stub path set below is the one place this fixture names for
        // a stub. The test with a missing stub depends on that: a stub found elsewhere would let
        // its conversion go through.
        f.Workspace().Zip().conversion.programFolder.clear();
        f.Workspace().Zip().conversion.dataFolder.clear();
        test::WriteBytes(work / "ZipSFX.bin", test::MakeStub(true));
        f.Workspace().Zip().conversion.sfx.path = (work / "ZipSFX.bin").string();

        // The answer is queued before the click because the click opens the map chooser, which
        // takes it from the queue.
        form->QueueMapChoice({"dm_canyon.bsp", "ctf_ruins.bsp"});
        f.SpdBtnAddClick();
        // With an empty package the comparisons of entry order would compare nothing with nothing.
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on such a
        // package.
        ASSERT_FALSE(form->state.packageList.empty());
    }

    // The window goes first, while TMPDIR still names the test's folder, and only then is the
    // variable put back for the tests that follow in the same process.
    void TearDown() override {
        form.reset();
        // A variable that was not set is removed again instead of being set to an empty string,
        // which programs can tell apart.
        if (oldTmpDir_)
            ::setenv("TMPDIR", oldTmpDir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // The first star unwraps the unique_ptr, the second asks the harness for its window. After
    // TearDown has reset the pointer this must not be called.
    ui::TMainForm& Form() { return **form; }
    ui::ScriptedDialogs& Dialogs() { return form->dialogs; }

    // Make Zip, answering its chooser with path (or cancelling).
    void Zip(const std::optional<fs::path>& path) {
        // The second field is true for names whose extension is not exactly ".zip", compared with
        // case: demo.zip gives false, demo.pak and demo.EXE give true. An empty path argument
        // queues a cancelled chooser instead.
        if (path)
            Dialogs().queueSaveFile(ui::ChosenFile{ui::NameToText(path->string()), path->extension() != ".zip"});
        else
            Dialogs().queueSaveFile(std::nullopt);
        // The click returns when packing is over, and the event loop turns while it runs. So a
        // test can read the archive right after Zip, and a zero timer started before Zip fires in
        // the middle of the pack.
        Form().MMFileZipClick();
    }

    // The package list as archive entry names, in its order.
    Strings PackageEntries() const {
        Strings entries;
        // Package entries start with a slash that archive names lack: "/main/pics/shot.png"
        // becomes "main/pics/shot.png". An entry without that slash would lose its first letter,
        // so tests that add one build their expected list themselves.
        for (const auto& entry : form->state.packageList) entries.push_back(entry.substr(1));
        return entries;
    }

    // Pairs kind and text so that one comparison covers how many boxes were shown, in which order,
    // of which kind and with which words.
    std::vector<std::pair<MessageKind, QString>> Messages() const {
        std::vector<std::pair<MessageKind, QString>> out;
        for (const auto& m : form->dialogs.messages) out.emplace_back(m.kind, m.text);
        return out;
    }

    // The window's state is tidy again after Make Zip.
    void ExpectPackingDisplayGone() {
        // Both checks are needed: the pointer could be cleared while the window lives on, hidden,
        // as a child of the main form. The search through the children catches that.
        EXPECT_EQ(Form().ProgressWindow(), nullptr);
        EXPECT_TRUE(Form().findChildren<ui::TProgressForm*>().isEmpty());
        EXPECT_EQ(StatusText(Form()), QString());
    }

    // Members are built in the order declared, and the paths below are derived from this folder,
    // so it has to stay ahead of them.
    test::TempDir root;
    fs::path work = mapgen::MakeDemoWorkspace(root / "work");
    fs::path output = work / "output";
    fs::path temp = root / "temp";
    fs::path trash = root / "trash";
    TempDir markers;
    std::unique_ptr<FormHarness> form;

private:
    // Empty when TMPDIR was not set before the test, which TearDown needs to know to choose
    // between restoring and unsetting.
    std::optional<std::string> oldTmpDir_;
};

TEST_F(MakeZip, PacksThePackageWhileTheWindowsAnswerThenReplacesItAndOffersTheNameAgain) {
    // Seen at the first turn of the event loop during packing; a second
    // Make Zip asked for then is ignored.
    bool progressShown = false;
    QString statusWhilePacking;
    // Zip blocks until the pack is done, so a timer queued beforehand is how the test looks in
    // mid-pack. If it did not fire, progressShown would stay false and the check below would fail.
    QTimer::singleShot(0, &Form(), [&] {
        progressShown = Form().ProgressWindow() && Form().ProgressWindow()->isVisible();
        statusWhilePacking = StatusText(Form());
        // The scripted chooser records every request, so the later count of exactly one save
        // request proves that this second click did not get as far as asking for a name.
        Form().MMFileZipClick();
    });
    const fs::path archive = output / "demo.zip";
    Zip(archive);

    EXPECT_TRUE(progressShown);
    EXPECT_EQ(statusWhilePacking, QStringLiteral("Packing..."));
    ASSERT_EQ(Dialogs().saveRequests.size(), 1u);
    const ui::FileChooserSetup& setup = Dialogs().saveRequests[0];
    EXPECT_EQ(setup.title, QStringLiteral("Save to ..."));
    EXPECT_EQ(setup.filter, QStringLiteral("Zip Files (*.zip)|*.zip"));
    EXPECT_EQ(setup.startFolder, ui::NameToText(output.string()));
    EXPECT_EQ(setup.defaultExtension, QStringLiteral("zip"));
    EXPECT_TRUE(setup.confirmOverwrite);
    // Nothing has been packed yet, so no name is offered. The second run below expects the full
    // path chosen here.
    EXPECT_EQ(setup.fileName, QString());

    auto listing = test::ReadWithPython(archive);
    ASSERT_TRUE(listing.readable);
    EXPECT_EQ(listing.order, PackageEntries());
    EXPECT_TRUE(test::UnzipTestPasses(archive));
    EXPECT_EQ(Messages(), (std::vector<std::pair<MessageKind, QString>>{{MessageKind::Information, kZipped}}));
    ExpectPackingDisplayGone();

    // Without the ruins, the same name: only the canyon's files remain.
    FormHarness::Select(Controls(Form()).ListBoxMaps, {"ctf_ruins.bsp"});
    // Removes the maps selected just above. PackageEntries is read again after this, so the
    // expected list shrinks with the package.
    Form().SpdBtnDeleteClick();
    Zip(archive);
    EXPECT_EQ(Dialogs().saveRequests.at(1).fileName, ui::NameToText(archive.string()));
    listing = test::ReadWithPython(archive);
    // The archive must match the smaller package exactly. Adding to the old archive instead of
    // replacing it would leave the entries of the ruins behind, which the loop below would name
    // one by one.
    EXPECT_EQ(listing.order, PackageEntries());
    for (const auto& entry : listing.order) EXPECT_EQ(entry.find("ruins"), std::string::npos) << entry;
}

TEST_F(MakeZip, FileIdDizGoesAtTheTopWithTheEditorsTextAndLeavesNoTemporaryFile) {
    Controls(Form()).CBFileId->setChecked(true);

    // Cancelled: nothing is packed, and the description written before the
    // chooser goes with its folder.
    Zip(std::nullopt);
    // Cancelling is silent: no box, no archive, and no remains of the description in the temporary
    // folder.
    EXPECT_TRUE(Dialogs().messages.empty());
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_TRUE(fs::is_empty(output));

    const fs::path archive = output / "demo.zip";
    Zip(archive);
    const auto listing = test::ReadWithPython(archive);
    Strings expected = PackageEntries();
    // The description comes after the package's own entries in the archive's order, under a bare
    // name with no folder in front, which is what puts it at the top level when unpacked.
    expected.push_back("File_Id.diz");
    EXPECT_EQ(listing.order, expected);
    // The checksum Python reads from the archive is compared with one computed from the editor's
    // bytes, so a description with altered line ends or encoding would fail even if the entry were
    // there.
    EXPECT_EQ(listing.entries.at("File_Id.diz").crc, test::Crc(Form().DescriptionBytes()));
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_EQ(Dialogs().texts(), QStringList{kZipped});
}

TEST_F(MakeZip, ADescriptionThatCannotBeWrittenEndsBeforeTheChooser) {
    // A full temporary folder: not one byte goes in.
    Controls(Form()).CBFileId->setChecked(true);
    {
        // The limit lasts for this block alone, so it covers the click and is lifted before the
        // checks run. With a limit of zero the very first byte of the description fails.
        test::FileSizeLimit fullDisk(0);
        Form().MMFileZipClick();
    }
    EXPECT_TRUE(Dialogs().saveRequests.empty());
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(Dialogs().messages[0].kind, MessageKind::Error);
    const QString text = Dialogs().messages[0].text;
    // Only the beginning and the end of the message are compared, because the part of the folder's
    // name after "orbx-" is not known beforehand. "File too large" is the system's own text for
    // hitting a file size limit.
    EXPECT_TRUE(text.startsWith(ui::NameToText("Unable to write to " + (temp / "orbx-").string()))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("/File_Id.diz: File too large"))) << text.toStdString();
    EXPECT_TRUE(fs::is_empty(temp));
    ExpectPackingDisplayGone();
}

TEST_F(MakeZip, AutoConvertLeavesOnlyTheProgramAndSaysSo) {
    Controls(Form()).MMOptionAutoSfx->trigger();
    const fs::path archive = output / "demo.zip";
    Zip(archive);

    EXPECT_FALSE(fs::exists(archive));
    // The archive was handed to the trash function set in SetUp rather than deleted, so it can
    // still be found there.
    EXPECT_TRUE(fs::exists(trash / "demo.zip"));
    const fs::path program = output / "demo.exe";
    EXPECT_EQ(test::ReadBytes(program).substr(0, 2), "MZ");
    // Python's zipfile finds the directory from the end of the file, so it reads an archive that
    // has a program in front of it. "MZ" above is the signature of a DOS or Windows executable.
    const auto listing = test::ReadWithPython(program);
    ASSERT_TRUE(listing.readable);
    EXPECT_EQ(listing.order, PackageEntries());
    EXPECT_EQ(Messages(), (std::vector<std::pair<MessageKind, QString>>{{MessageKind::Information, kConverted}}));
    ExpectPackingDisplayGone();
}

// One archive name with the conversion option on or off. The expected start of the file depends on
// the name, not on the option: demo.EXE starts with a program although its conversion is refused.
struct NameCase {
    const char* name;
    bool autoSfx;
    bool startsWithStub;  // an ".exe" add begins with an empty program
};

class ArchiveNames : public MakeZip, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ArchiveNames, PackUnderAnyNameButConvertOnlyZip) {
    const NameCase& c = GetParam();
    if (c.autoSfx) Controls(Form()).MMOptionAutoSfx->trigger();
    const fs::path archive = output / c.name;
    Zip(archive);

    const auto listing = test::ReadWithPython(archive);
    ASSERT_TRUE(listing.readable);
    EXPECT_EQ(listing.order, PackageEntries());
    // Compares two truth values, so it fails in both directions: a demo.exe without "MZ" and a
    // demo.pak with it. The expected list of entries is the same for each name.
    EXPECT_EQ(test::ReadBytes(archive).substr(0, 2) == "MZ", c.startsWithStub);
    // Without the option the plain success box ends the case. The checks after this block are for
    // the cases where the conversion was asked for and refused because of the name.
    if (!c.autoSfx) {
        EXPECT_EQ(Messages(), (std::vector<std::pair<MessageKind, QString>>{{MessageKind::Information, kZipped}}));
        return;
    }
    // One box tells why the conversion failed and where the archive is.
    const QString why = QString::fromStdString(ZipFailureText(zip_failure::kNotZipExtension));
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(Dialogs().messages[0].kind, MessageKind::Error);
    EXPECT_EQ(Dialogs().messages[0].text,
              QStringLiteral("The conversion to self-extractable failed:\r\n") + why +
                  QStringLiteral("\r\n\r\nThe zip archive is still there: ") + ui::NameToText(archive.string()));
    ExpectPackingDisplayGone();
}

// No name generator is given, so GoogleTest numbers the cases 0 to 3 in this order. The name
// demo.pak appears twice, once for each state of the option, so the file name alone would not
// serve as a test name.
INSTANTIATE_TEST_SUITE_P(Extensions, ArchiveNames,
                         ::testing::Values(NameCase{"demo.exe", false, true}, NameCase{"demo.EXE", true, true},
                                           NameCase{"demo.pak", false, false}, NameCase{"demo.pak", true, false}));

TEST_F(MakeZip, AConversionWithoutAStubSaysWhyAndKeepsTheArchive) {
    // Replaces the good stub from SetUp. The window already exists, so the path has to be read
    // when the conversion starts, not when the window is built.
    Form().Workspace().Zip().conversion.sfx.path = (work / "no-such-stub.bin").string();
    Controls(Form()).MMOptionAutoSfx->trigger();
    const fs::path archive = output / "demo.zip";
    Zip(archive);

    EXPECT_TRUE(test::ReadWithPython(archive).readable);
    // The failed conversion must not leave a program behind, while the archive packed before it
    // stays readable.
    EXPECT_FALSE(fs::exists(output / "demo.exe"));
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    const QString why = QString::fromStdString(ZipFailureText(zip_failure::kStubNotFound));
    EXPECT_EQ(Dialogs().messages[0].text, QStringLiteral("The conversion to self-extractable failed:\r\n") + why +
                                               QStringLiteral("\r\n\r\nThe zip archive is still there: ") +
                                               ui::NameToText(archive.string()));
}

TEST_F(MakeZip, AnIconThatCannotBeLoadedStopsTheConversionWithoutACompletionMessage) {
    const fs::path icon = work / "missing.ico";
    // Appends to the settings instead of replacing them, so the workspace's own values stay. The
    // window was built before this write, so the icon setting has to be picked up afterwards.
    test::WriteBytes(work / "orbx.ini", test::ReadBytes(work / "orbx.ini") + "[SFX]\nIcon=" + icon.string() + "\n");
    Controls(Form()).MMOptionAutoSfx->trigger();
    const fs::path archive = output / "demo.zip";
    Zip(archive);

    // The list must hold this one error and nothing else, so a success box shown before or after
    // it would fail the test. The archive itself is kept.
    EXPECT_EQ(Messages(), (std::vector<std::pair<MessageKind, QString>>{
                              {MessageKind::Error, ui::NameToText("Unable to load the icon file " + icon.string())}}));
    EXPECT_TRUE(test::ReadWithPython(archive).readable);
    EXPECT_FALSE(fs::exists(output / "demo.exe"));
    ExpectPackingDisplayGone();
}

TEST_F(MakeZip, FilesLeftOutAreCountedAndTheFirstTenNamed) {
    // Twelve files are gone and one entry leads out of the install directory.
    form->QueueMapChoice({"q_clock.map"});
    Form().SpdBtnAddClick();
    // Taken before the missing entries are added. It filters by what is on disk because the
    // package of the newly added map may itself name files that do not exist.
    const Strings packed = [&] {
        Strings entries;
        for (const auto& entry : form->state.packageList)
            if (fs::exists(work / "Dravik" / entry.substr(1))) entries.push_back(entry.substr(1));
        return entries;
    }();
    // Twelve names, t9 to t20, cross from one digit to two. The expected order is read back from
    // the package list below, so the test does not assume how the list sorts them.
    for (int i = 9; i < 21; ++i) form->state.packageList.add("/main/textures/gone/t" + std::to_string(i) + ".tga");
    form->state.packageList.add("../outside.txt");

    Strings leftOut;
    for (const auto& entry : form->state.packageList)
        if (!fs::exists(work / "Dravik" / entry.substr(1)) && entry != "../outside.txt") leftOut.push_back(entry);
    // The outside entry is expected after the missing ones, wherever the list holds it, which is
    // why the loop above skips it by name.
    leftOut.push_back("../outside.txt");
    // Twelve added files and the outside entry make 13; files of the package that were already
    // missing can raise that, so the check is a lower bound. It also guarantees that ten can be
    // named with some left over to count.
    ASSERT_GE(leftOut.size(), 13u);

    const fs::path archive = output / "demo.zip";
    Zip(archive);
    EXPECT_EQ(test::ReadWithPython(archive).order, packed);

    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(Dialogs().messages[0].kind, MessageKind::Warning);
    // Not a word of success: the archive was written without them.
    QString expected = QStringLiteral("Not every file of the package could be packed; the rest was zipped.\r\n\r\n"
                                      "%1 files of the package could not be packed (missing from the install directory, "
                                      "or outside it); the archive %2 holds the rest:")
                           .arg(leftOut.size())
                           .arg(ui::NameToText(archive.string()));
    for (std::size_t i = 0; i < 10; ++i) expected += QStringLiteral("\r\n") + QString::fromStdString(leftOut[i]);
    // With 13 files left out, ten are named and the line reads "and 3 more." The outside entry
    // comes last, so it is tested through the counts rather than by name.
    expected += QStringLiteral("\r\nand %1 more.").arg(leftOut.size() - 10);
    EXPECT_EQ(Dialogs().messages[0].text, expected);
}

// A valid zip whose names the installer refuses is written, with a warning
// that names them; the conversion refuses it with the same words.
TEST_F(MakeZip, NamesThatWillNotInstallOnWindowsAreNamedInTheBox) {
    // The two byte strings are a capital and a small a-umlaut in UTF-8. They are separate files
    // where case counts, but the same name on Windows, and con.txt is a reserved device name
    // there.
    for (const char* name : {"con.txt", "\xC3\x84.txt", "\xC3\xA4.txt"}) {
        test::WriteBytes(work / "Dravik" / name, name);
        form->state.packageList.add(std::string("/") + name);
    }
    const fs::path archive = output / "names.zip";
    Zip(archive);
    // The clash, which nothing else shows, comes first.
    const QString refused = QStringLiteral("\u00e4.txt (it names the same file as the earlier \"\u00c4.txt\"); "
                                           "con.txt (the name is a device name)");
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(Dialogs().messages[0].kind, MessageKind::Warning);
    // The success text stays in front of the warning, since the archive was written in full. Only
    // installing it on Windows is in question.
    EXPECT_EQ(Dialogs().messages[0].text, kZipped + QStringLiteral("\r\n\r\nWarning: the archive will not install on "
                                                                   "Windows: ") + refused);
    EXPECT_TRUE(test::UnzipTestPasses(archive));

    // Emptied so that the count of one below speaks of the second run alone.
    Dialogs().messages.clear();
    Controls(Form()).MMOptionAutoSfx->trigger();
    Zip(archive);
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(Dialogs().messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(Dialogs().messages[0].text.contains(QStringLiteral("con.txt (the name is a device name)")))
        << Dialogs().messages[0].text.toStdString();
    // Refusing the conversion leaves the archive in place and makes no program, unlike a
    // successful one, which moves the archive away.
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_FALSE(fs::exists(output / "names.exe"));
}

// More names than the box has room for: the clash is named before the
// device names, the rest counted.
TEST_F(MakeZip, TheBoxNamesTheClashesFirstWhenItCountsTheRest) {
    // Eleven device names, com1 to com9, lpt1 and lpt2, are added before the clashing pair. The
    // clash can only come first in the box if the names are reordered.
    QStringList devices;
    for (int i = 1; i <= 9; ++i) devices << QStringLiteral("com%1.txt").arg(i);
    devices << QStringLiteral("lpt1.txt") << QStringLiteral("lpt2.txt");
    for (const QString& device : devices) {
        test::WriteBytes(work / "Dravik" / device.toStdString(), "x");
        form->state.packageList.add("/" + device.toStdString());
    }
    for (const char* name : {"\xC3\x84.txt", "\xC3\xA4.txt"}) {
        test::WriteBytes(work / "Dravik" / name, name);
        form->state.packageList.add(std::string("/") + name);
    }
    Zip(output / "many.zip");
    QString expected = QStringLiteral("Warning: the archive will not install on Windows: \u00e4.txt (it names the same "
                                      "file as the earlier \"\u00c4.txt\")");
    // Twelve names are refused: one clash and eleven devices. Ten are shown, the clash and com1 to
    // com9, so lpt1 and lpt2 are the "2 more".
    for (int i = 0; i < 9; ++i) expected += QStringLiteral("; %1 (the name is a device name)").arg(devices[i]);
    expected += QStringLiteral("; and 2 more");
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    // Only the end of the text is compared; the success line before the warning is covered by the
    // previous test.
    EXPECT_TRUE(Dialogs().messages[0].text.endsWith(expected)) << Dialogs().messages[0].text.toStdString();
}

TEST_F(MakeZip, FilesLeftOutAreToldAfterAConversionToo) {
    const std::string gone = "/main/textures/gone.tga";
    form->state.packageList.add(gone);
    Controls(Form()).MMOptionAutoSfx->trigger();
    const fs::path archive = output / "demo.zip";
    Zip(archive);

    EXPECT_TRUE(test::ReadWithPython(output / "demo.exe").readable);
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_EQ(Dialogs().messages[0].kind, MessageKind::Warning);
    // One missing file takes the singular "1 file", and the text names the program because the
    // archive is gone by then. Passing both values to one arg call fills them in a single pass, so
    // a percent sign in the path cannot be taken for a place marker.
    EXPECT_EQ(Dialogs().messages[0].text,
              QStringLiteral("Not every file of the package could be packed; the rest was zipped and converted to "
                             "self-extractable.\r\n\r\n1 file of the package could not be packed (missing from the "
                             "install directory, or outside it); the self-extracting program %1 holds the rest:\r\n%2")
                  .arg(ui::NameToText((output / "demo.exe").string()), QString::fromStdString(gone)));
}

// ---- Nothing lost: what becomes of an archive that was there

// Every name in a folder, hidden ones too, sorted.
Strings FolderNames(const fs::path& folder) {
    // The directory iterator gives names in no particular order, so they are sorted to compare
    // equal to a fixed list. It skips only the "." and ".." entries and throws if the folder is
    // missing.
    Strings names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What goes wrong during the pack. The AllMissing pair takes the package's files away before it
// starts, the FullDisk pair limits how large a file may grow; the second of each pair adds an
// option that brings another step into play.
enum class Fault { AllMissing, AllMissingAutoSfx, FullDisk, FullDiskWithFileId };

// One fault, with or without an earlier archive at the chosen path. The name becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct KeepCase {
    const char* name;
    Fault fault;
    bool existing;  // an archive of the chosen name is there before
};

class ArchiveKept : public MakeZip, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(ArchiveKept, NothingIsLostAndOneBoxSaysWhatHappened) {
    const KeepCase& c = GetParam();
    const bool allMissing = c.fault == Fault::AllMissing || c.fault == Fault::AllMissingAutoSfx;
    const fs::path archive = output / "demo.zip";
    std::string old;
    if (c.existing) {
        // The old archive holds a file that the package does not, and its bytes are kept for
        // comparison, so a rewritten or partly overwritten archive would show.
        test::WriteZipWithPython(archive, {{"old.txt", "the archive that was there"}});
        old = test::ReadBytes(archive);
    }
    // The package list still names the files after this rename, but none can be found under the
    // install directory any more.
    if (allMissing) fs::rename(work / "Dravik/main", work / "Dravik/main.gone");
    if (c.fault == Fault::AllMissingAutoSfx) Controls(Form()).MMOptionAutoSfx->trigger();
    if (c.fault == Fault::FullDiskWithFileId) Controls(Form()).CBFileId->setChecked(true);
    {
        // The package is some 40 KB; the disk holds 4 KB more.
        std::optional<test::FileSizeLimit> fullDisk;
        // The optional lets the limit cover Zip for some faults only and end with the block,
        // before the checks. At 4096 bytes, unlike at 0, writing can begin, so the failure comes
        // with an archive partly made.
        if (!allMissing) fullDisk.emplace(4096);
        Zip(archive);
    }

    if (c.existing)
        EXPECT_EQ(test::ReadBytes(archive), old);
    else
        EXPECT_FALSE(fs::exists(archive));
    // Nothing half-made is left beside it, nor in the temporary folder.
    EXPECT_EQ(FolderNames(output), c.existing ? Strings{"demo.zip"} : Strings{});
    // Covers the case with the description too: its folder has to go even when the pack fails
    // after it was written.
    EXPECT_EQ(FolderNames(temp), Strings{});

    ASSERT_EQ(Dialogs().messages.size(), 1u) << Dialogs().texts().join("\n---\n").toStdString();
    const ui::ShownMessage& told = Dialogs().messages[0];
    // Both spellings are looked for because the two success texts at the top differ in this word.
    EXPECT_FALSE(told.text.contains(QStringLiteral("succssfully")) || told.text.contains(QStringLiteral("successfully")))
        << told.text.toStdString();
    // These words belong to the box for a failed conversion, which tells where the new archive is.
    // Here no new archive exists.
    EXPECT_FALSE(told.text.contains(QStringLiteral("still there"))) << told.text.toStdString();
    const QString shown = ui::NameToText(archive.string());
    if (c.existing)
        EXPECT_TRUE(told.text.contains(shown + QStringLiteral(" was left as it was."))) << told.text.toStdString();
    else
        EXPECT_TRUE(told.text.contains(QStringLiteral("No archive was written to ") + shown)) << told.text.toStdString();
    // Missing files are reported as a warning, a failed write as an error with the system's
    // reason.
    if (allMissing) {
        EXPECT_EQ(told.kind, MessageKind::Warning);
        EXPECT_TRUE(told.text.startsWith(QStringLiteral("No file of the package could be packed"))) << told.text.toStdString();
    } else {
        EXPECT_EQ(told.kind, MessageKind::Error);
        EXPECT_TRUE(told.text.contains(QStringLiteral("File too large"))) << told.text.toStdString();
    }
    EXPECT_FALSE(fs::exists(output / "demo.exe"));
    ExpectPackingDisplayGone();
}

// Each of the four faults runs twice, with and without an earlier archive, which makes eight
// cases. The function at the end turns the name field into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Faults, ArchiveKept,
    ::testing::Values(KeepCase{"AllMissing", Fault::AllMissing, true}, KeepCase{"AllMissingNew", Fault::AllMissing, false},
                      KeepCase{"AllMissingAutoSfx", Fault::AllMissingAutoSfx, true},
                      KeepCase{"AllMissingAutoSfxNew", Fault::AllMissingAutoSfx, false},
                      KeepCase{"FullDisk", Fault::FullDisk, true}, KeepCase{"FullDiskNew", Fault::FullDisk, false},
                      KeepCase{"FullDiskFileId", Fault::FullDiskWithFileId, true},
                      KeepCase{"FullDiskFileIdNew", Fault::FullDiskWithFileId, false}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

TEST_F(MakeZip, AFolderThatCannotTakeTheArchiveIsNamedInOneBox) {
    Controls(Form()).CBFileId->setChecked(true);
    // This folder is not created by the test, and Make Zip must not create it either. The
    // description is switched on so that cleaning up after this failure is tested as well.
    const fs::path folder = output / "gone";
    const fs::path archive = folder / "demo.zip";
    Zip(archive);

    EXPECT_FALSE(fs::exists(folder));
    ASSERT_EQ(Dialogs().messages.size(), 1u) << Dialogs().texts().join("\n---\n").toStdString();
    const ui::ShownMessage& told = Dialogs().messages[0];
    EXPECT_EQ(told.kind, MessageKind::Error);
    EXPECT_TRUE(told.text.contains(ui::NameToText(folder.string()) + QStringLiteral(": No such file or directory")))
        << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("No archive was written to ") + ui::NameToText(archive.string())))
        << told.text.toStdString();
    EXPECT_EQ(FolderNames(temp), Strings{});
}

// ---- The temporary File_Id.diz

struct PlantedCase {
    const char* name;
    bool link;  // a link to another user's file; otherwise a stale read-only file
};

class PlantedDescription : public MakeZip, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedDescription, IsLeftAloneAndMakeZipPacksItsOwn) {
    // What someone else left at the name every run used to share.
    const fs::path planted = temp / "File_Id.diz";
    const fs::path victim = root / "victim.txt";
    test::WriteBytes(victim, "someone else's file");
    if (GetParam().link) {
        // If the description were written through this link, the text of the victim file would
        // change, which is checked after the pack.
        fs::create_symlink(victim, planted);
    } else {
        test::WriteBytes(planted, "a stale description");
        // Without write permission for anyone, an attempt to reuse this file would fail for an
        // ordinary user, and the pack with it.
        fs::permissions(planted, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    Controls(Form()).CBFileId->setChecked(true);

    // While the files are packed, the description lives in a folder of its
    // own that nobody else may enter.
    Strings folders;
    // Starts with no permission bits, and the flag below starts false, so a timer that found no
    // folder cannot pass the checks.
    fs::perms folderPerms{};
    bool descriptionInside = false;
    QTimer::singleShot(0, &Form(), [&] {
        for (const auto& entry : fs::directory_iterator(temp)) {
            if (entry.path() == planted || !entry.is_directory()) continue;
            folders.push_back(entry.path().filename().string());
            // symlink_status looks at the entry itself and not at what a link points to, so a link
            // in place of the folder or the description would not pass for the real thing.
            folderPerms = fs::symlink_status(entry.path()).permissions();
            descriptionInside = fs::is_regular_file(fs::symlink_status(entry.path() / "File_Id.diz"));
        }
    });
    const fs::path archive = output / "demo.zip";
    Zip(archive);

    // Exactly one folder may be found, since the permissions and the flag above hold what was seen
    // in the last one.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folderPerms, fs::perms::owner_all);
    EXPECT_TRUE(descriptionInside);
    EXPECT_EQ(test::ReadBytes(victim), "someone else's file");
    if (GetParam().link) {
        EXPECT_TRUE(fs::is_symlink(planted));
    } else {
        EXPECT_EQ(test::ReadBytes(planted), "a stale description");
    }
    // The run's own folder is gone and the planted file is the only name left.
    EXPECT_EQ(FolderNames(temp), Strings{"File_Id.diz"});
    const auto listing = test::ReadWithPython(archive);
    ASSERT_TRUE(listing.readable);
    // The checksum shows that the packed text is the editor's, not the planted file's.
    EXPECT_EQ(listing.entries.at("File_Id.diz").crc, test::Crc(Form().DescriptionBytes()));
    EXPECT_EQ(Dialogs().texts(), QStringList{kZipped});
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedDescription,
                         ::testing::Values(PlantedCase{"LinkToAVictim", true}, PlantedCase{"StaleReadOnlyFile", false}),
                         [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

// ---- While a pack runs

TEST_F(MakeZip, WhilePackingTheCommandsThatWouldStopOrChangeItAreOff) {
    // Every control that opens a dialog (which would hold the packing up
    // until it closed) or changes the package; and those that stay usable.
    std::vector<std::pair<QString, std::function<bool()>>> controls;
    // The same object is passed twice: as a QObject for its name and with its own type for
    // isEnabled, which QAction and QWidget each define separately. The lambda keeps the pointer,
    // so each call asks for the state at that moment.
    auto add = [&](QObject* o, auto* c) { controls.emplace_back(o->objectName(), [c] { return c->isEnabled(); }); };
    const MainFormControls f = Controls(Form());
    for (QAction* a : {f.MMFileZip, f.MMOptionDir, f.MMOptionSfx, f.MMHelpAbout, f.MMOptionAutoSfx, f.MMFileExit,
                       f.MMWindow800})
        add(a, a);
    for (QWidget* w : std::initializer_list<QWidget*>{f.SpdBtnAdd, f.SpdBtnDelete, f.SpdBtnClear, f.SpdBtnLoad,
                                                      f.SpdBtnSave, f.CBSky, f.CBSounds, f.CBTextures, f.CBBsp, f.CBMap,
                                                      f.BtnAdd, f.BtnLoad, f.BtnEdit, f.CBFileId, f.SortGridFiles})
        add(w, w);
    // Compared as a list, so these names must stand in the order in which the controls are added
    // above.
    const QStringList stayOn = {"MMOptionAutoSfx", "MMFileExit", "MMWindow800", "SortGridFiles"};

    auto states = [&] {
        QStringList on;
        for (const auto& [name, enabled] : controls)
            if (enabled()) on << name;
        return on;
    };
    const QStringList before = states();
    const int modalRunsBefore = Dialogs().modalRuns;
    QStringList during;
    QString secondAnswer;
    bool progressInFront = false;
    // Starts as true, the failing value, so the test cannot pass if the timer never ran.
    bool dropTaken = true;
    const QStringList maps = form->MapItems();
    QTimer::singleShot(0, &Form(), [&] {
        // Recorded first, before the triggers and the drop below could change anything.
        during = states();
        // Triggered anyway, the disabled commands open nothing.
        for (QAction* a : {f.MMOptionSfx, f.MMOptionDir, f.MMHelpAbout, f.MMFileZip}) a->trigger();
        // A map dropped on the map list is not taken.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(ui::NameToText((work / "Dravik/main/maps/base1.bsp").string()))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The events go to the viewport because that is the widget of a scrolling view that
        // receives drags. They are sent directly, so the drop arrives even though the drag before
        // it was refused.
        QApplication::sendEvent(f.ListBoxMaps->viewport(), &enter);
        QDropEvent drop(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.ListBoxMaps->viewport(), &drop);
        dropTaken = enter.isAccepted() || drop.isAccepted();
        // Asked for again all the same, Make Zip answers where the user looks.
        Form().MMFileZipClick();
        secondAnswer = StatusText(Form());
        progressInFront = Form().ProgressWindow() && Form().ProgressWindow()->isVisible();
    });
    const fs::path archive = output / "demo.zip";
    Zip(archive);

    EXPECT_EQ(during, stayOn);
    // Every control returns to its own earlier state, so one that was off before the pack must not
    // be switched on by it.
    EXPECT_EQ(states(), before);
    // The counter of modal dialogs must not have moved, which shows that the four triggered
    // commands opened nothing.
    EXPECT_EQ(Dialogs().modalRuns, modalRunsBefore);
    EXPECT_EQ(secondAnswer, QStringLiteral("Packing... Make Zip is already running."));
    EXPECT_TRUE(progressInFront);
    EXPECT_FALSE(dropTaken);
    EXPECT_EQ(form->MapItems(), maps);
    EXPECT_EQ(Dialogs().texts(), QStringList{kZipped});
    EXPECT_EQ(test::ReadWithPython(archive).order, PackageEntries());
}

TEST_F(MakeZip, ClosingWhilePackingWaitsThenSaysWhatBecameOfTheArchive) {
    // Shown first, so that finding the window hidden at the end means it was closed.
    Form().show();
    bool closedAtOnce = true;
    QString status;
    QTimer::singleShot(0, &Form(), [&] {
        // close returns false when the window refuses the request. The pack goes on, and the
        // window closes by itself once the box has been shown.
        closedAtOnce = Form().close();
        status = StatusText(Form());
    });
    const fs::path archive = output / "demo.zip";
    // Read before the pack, because the window has closed by the time the archive is compared.
    const Strings entries = PackageEntries();
    Zip(archive);

    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(status, QStringLiteral("Packing... the window closes when the archive is done."));
    EXPECT_EQ(test::ReadWithPython(archive).order, entries);
    EXPECT_EQ(Dialogs().texts(), QStringList{kZipped});
    EXPECT_FALSE(Form().isVisible());
}

// ---- The progress window

TEST(ProgressWindow, ShowsWhatTheProgressEventsSay) {
    Workspace ws;
    TempDir markers;
    // A harness on the stack, not the fixture's pointer, so its arrow leads to the main form. The
    // events are fed in by hand below, without packing anything.
    FormHarness form(ws.folder(), markers.path());
    form->OpenProgressWindow();
    ASSERT_NE(form->ProgressWindow(), nullptr);
    ui::TProgressForm& window = *form->ProgressWindow();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Packing into ZIP"));
    EXPECT_EQ(window.size(), QSize(364, 135));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window.FileBeingZipped->text(), QStringLiteral("Wait..."));
    // The bars run from 1 to 10001, so a value is the share done times 10000, rounded, plus 1.
    for (QProgressBar* bar : {window.ProgressBar1, window.ProgressBar2}) {
        EXPECT_EQ(bar->minimum(), 1);
        EXPECT_EQ(bar->maximum(), 10001);
        EXPECT_EQ(bar->value(), 1);
    }

    form->ZipMasterProgress(ProgressKind::FilesToDo, "", 2);
    // 2047 bytes are just under 2 Kb and show as 1, so the size is cut down and not rounded.
    form->ZipMasterProgress(ProgressKind::BytesToDo, "", 2047);
    EXPECT_EQ(window.PanelText(0), QStringLiteral("Total size: 1 Kb"));
    EXPECT_EQ(window.PanelText(1), QStringLiteral("2 files"));

    form->ZipMasterProgress(ProgressKind::FileBegins, "main\\maps\\dm1.bsp", 3);
    EXPECT_EQ(window.FileBeingZipped->text(), QStringLiteral("main\\maps\\dm1.bsp"));
    // One byte of three: 10000 / 3 is 3333.33, rounded to 3333, plus 1 gives 3334. The second bar
    // measures the same byte against the batch's 2047.
    form->ZipMasterProgress(ProgressKind::BytesDone, "", 1);
    EXPECT_EQ(window.ProgressBar1->value(), 3334);
    EXPECT_EQ(window.ProgressBar2->value(), 6);  // 10000 / 2047 = 4.89, rounded, + 1
    // The value is the number of bytes since the last report, not a total: 1 and then 2 make the
    // file's 3, which fills the bar.
    form->ZipMasterProgress(ProgressKind::BytesDone, "", 2);
    EXPECT_EQ(window.ProgressBar1->value(), 10001);

    // An empty file fills its bar at once.
    form->ZipMasterProgress(ProgressKind::FileBegins, "main\\maps\\empty.txt", 0);
    EXPECT_EQ(window.ProgressBar1->value(), 1);
    // Zero bytes of zero must count as complete; a plain division would have nothing to divide by.
    form->ZipMasterProgress(ProgressKind::BytesDone, "", 0);
    EXPECT_EQ(window.ProgressBar1->value(), 10001);

    // The end of the batch clears the name and both panels and puts the bars back to 1, so nothing
    // of it remains for a following batch.
    form->ZipMasterProgress(ProgressKind::BatchEnds, "", 0);
    EXPECT_EQ(window.FileBeingZipped->text(), QString());
    EXPECT_EQ(window.ProgressBar1->value(), 1);
    EXPECT_EQ(window.ProgressBar2->value(), 1);
    EXPECT_EQ(window.PanelText(0), QString());
    EXPECT_EQ(window.PanelText(1), QString());
}

// The demo keeps its promise: loaded as scripts/demo starts it, with both
// lists, its first Make Zip packs every file of the package.
TEST_F(MakeZip, TheDemoListsPackEveryFileWithoutAWarning) {
    // SetUp has already added two of these maps. The check below expects each of the three once,
    // so opening the lists must not leave doubles.
    ui::OpenListFiles(Form(), Dialogs(), {work / "demo.dml", work / "demo.dil"}, {});
    ASSERT_EQ(form->MapItems(), (QStringList{"ctf_ruins.bsp", "dm_canyon.bsp", "q_clock.map"}));
    // A list that failed to load would be told here, with the texts in the output, instead of
    // showing up later as a wrong archive.
    ASSERT_TRUE(Dialogs().messages.empty()) << Dialogs().texts().join('|').toStdString();
    for (const auto& entry : form->state.packageList)
        EXPECT_TRUE(fs::is_regular_file(work / "Dravik" / entry.substr(1))) << entry;
    const fs::path archive = output / "demo.zip";
    Zip(archive);
    // An information box with the plain text means that no file was left out and no name was
    // refused; either would have made it a warning.
    EXPECT_EQ(Messages(), (std::vector<std::pair<MessageKind, QString>>{{MessageKind::Information, kZipped}}));
    EXPECT_EQ(test::ReadWithPython(archive).order, PackageEntries());
}

}  // namespace
}  // namespace orbx::uitest
