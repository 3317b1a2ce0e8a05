/*
 * Runs MakeZip from start to finish on a tiny made-up install, then checks the outcome it returns,
 * the files on disk and the messages it raised. The fixture builds the folders, the request and
 * the preferences; a test changes a few of these, calls MakeZip and reads the archive back with
 * Python or unzip rather than with the code under test. Folder listings taken after a run show
 * whether staging or temporary files were left behind. The preferences are state shared between
 * calls: MakeZip writes the place where it found the stub back into them, so the order of calls
 * matters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "packaging/make_zip_run.h"
#include "packaging/install_refusals.h"
#include "packaging/zip_errors.h"
#include "support.h"

namespace orbx {
namespace fs = std::filesystem;
namespace {

// The request keeps a pointer to the messages member, so a copy of the request still reports to
// the same recorder. GoogleTest builds a new fixture for each test, so nothing carries over from
// one test to the next.
class MakeZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteBytes(dir / "Dravik/main/maps/dm1.bsp", std::string(5000, 'm'));
        test::WriteBytes(dir / "Dravik/main/textures/w.tga", std::string(7000, 't'));
        request.archivePath = dir / "out/dm1.zip";
        fs::create_directories(dir / "out");
        request.installDir = (dir / "Dravik").string();
        // Package names start with a slash and are taken from the install folder; the archive
        // lists them without it, so "/main/maps/dm1.bsp" becomes "main/maps/dm1.bsp".
        request.packageList = {"/main/maps/dm1.bsp", "/main/textures/w.tga"};
        request.workingFolder = dir / "work";
        // The trailing slashes are deliberate input: the runs must cope with a temporary folder
        // spelled this way.
        request.tempFolder = dir / "temp///";
        fs::create_directories(dir / "work");
        fs::create_directories(dir / "temp");
        request.run.messages = &messages;
        // A conversion hands the finished zip to this callback. It really deletes the file,
        // because tests check afterwards that the zip is gone and that the program stands alone.
        zip.conversion.trash = [](const fs::path& file) {  // a trash that takes everything
            fs::remove(file);
            return TrashOutcome{true, {}};
        };
        // With the search folders empty, a stub is found just where a test puts one, so the
        // results do not depend on what is installed on the machine.
        zip.conversion.programFolder.clear();
        zip.conversion.dataFolder.clear();
    }
    test::TempDir dir;
    MakeZipRequest request;
    ZipPreferences zip;
    test::RecordingMessages messages;
};

// Every name in a folder, hidden ones too, sorted.
std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted to make comparison with a
    // fixed list possible.
    std::sort(names.begin(), names.end());
    return names;
}

// An empty line is kept as two CRLFs in a row, and no CRLF follows the last line. An empty
// temporary folder falls back to the first argument, the working folder.
TEST(DescriptionFile, LinesJoinedWithCrLfAndTheTemporaryFolder) {
    EXPECT_EQ(JoinDescriptionLines({"My Map", "", "by me"}), "My Map\r\n\r\nby me");
    EXPECT_EQ(JoinDescriptionLines({}), "");
    EXPECT_EQ(TemporaryFolder("/work", fs::path("/tmp//")), fs::path("/tmp"));
    EXPECT_EQ(TemporaryFolder("/work", fs::path("")), fs::path("/work"));
}

TEST(DescriptionFile, IsWrittenInAFolderOfItsOwnThatGoesWithIt) {
    test::TempDir dir;
    // What others may have left at the name every run used to share.
    test::WriteBytes(dir / "victim.txt", "someone else's file");
    // Writing straight to this shared name would follow the link and overwrite victim.txt; the
    // check of its content at the end would then fail.
    fs::create_symlink(dir / "victim.txt", dir / "File_Id.diz");
    fs::path folder;
    {
        // The inner block ends the life of both descriptions, and their destructors must remove
        // their folders before the checks below it.
        std::string error;
        auto description = TemporaryDescription::Write(dir.path(), "Deathmatch 1", error);
        ASSERT_TRUE(description) << error;
        folder = description->path().parent_path();
        EXPECT_EQ(description->path().filename(), "File_Id.diz");
        EXPECT_EQ(folder.parent_path(), dir.path());
        // Only the owner may read, write or enter the folder, so other users can neither see nor
        // swap the description while it waits to be packed.
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
        EXPECT_EQ(test::ReadBytes(description->path()), "Deathmatch 1");
        // A second one at the same time gets a folder of its own.
        auto second = TemporaryDescription::Write(dir.path(), "other", error);
        ASSERT_TRUE(second);
        EXPECT_NE(second->path().parent_path(), folder);
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(test::ReadBytes(dir / "victim.txt"), "someone else's file");
    // This also covers the second description, whose folder was not kept in a variable: the two
    // planted names are all that may remain.
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"File_Id.diz", "victim.txt"}));
}

TEST_F(MakeZipTest, ReplacesTheArchiveAndPutsFileIdDizAtTheTop) {
    test::WriteBytes(request.archivePath, "old archive");
    request.description = "Deathmatch 1\r\nby me";
    const auto outcome = MakeZip(zip, request);
    EXPECT_TRUE(outcome.complete());

    const auto listing = test::ReadWithPython(request.archivePath);
    ASSERT_TRUE(listing.readable);
    // "At the top" means outside any folder of the archive; in entry order the description comes
    // last, after the package files.
    EXPECT_EQ(listing.order,
              (std::vector<std::string>{"main/maps/dm1.bsp", "main/textures/w.tga", "File_Id.diz"}));
    EXPECT_EQ(listing.entries.at("File_Id.diz").crc, test::Crc("Deathmatch 1\r\nby me"));
    // The description's own temporary folder must be gone, and below it the output folder must
    // hold the archive alone, with no staging folder beside it.
    EXPECT_TRUE(fs::is_empty(dir / "temp"));
    EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{"dm1.zip"});
    EXPECT_TRUE(test::UnzipTestPasses(request.archivePath));
}

// File_Id.diz goes in with the package in one write: the file that holds
// the package while File_Id.diz is packed is the very file put in place,
// not one that a second pass wrote anew. The progress still shows the
// description as a batch of its own.
TEST_F(MakeZipTest, TheArchiveIsWrittenOnceWithFileIdDizInIt) {
    request.description = "Deathmatch 1";
    const fs::path seen = dir / "seen";
    std::vector<std::pair<ProgressKind, std::int64_t>> batches;
    // MakeZip reports progress while it runs, so this hook can look at the half-built archive at
    // the moment File_Id.diz begins, when the package files are already in it.
    zip.onProgress = [&](ProgressKind kind, const std::string& name, std::int64_t value) {
        if (kind == ProgressKind::FilesToDo || kind == ProgressKind::BatchEnds) batches.emplace_back(kind, value);
        if (kind != ProgressKind::FileBegins || name != "File_Id.diz") return;
        // The archive is built in a folder inside the output folder. The hard link keeps hold of
        // that very file after it is moved, so it can be compared later by identity; a copy would
        // prove nothing.
        for (const auto& staging : fs::directory_iterator(dir / "out"))
            for (const auto& built : fs::directory_iterator(staging.path()))
                if (built.path().extension() == ".zip") fs::create_hard_link(built.path(), seen);
    };
    const auto outcome = MakeZip(zip, request);
    ASSERT_TRUE(outcome.complete());
    // Guards against a hook that never fired or met no zip, which would leave nothing to compare.
    ASSERT_TRUE(fs::exists(seen));
    EXPECT_TRUE(fs::equivalent(seen, request.archivePath));
    EXPECT_EQ(outcome.description->packed, std::vector<std::string>{"File_Id.diz"});
    // Two package files, then one description: each batch announces its count and ends before the
    // next begins.
    EXPECT_EQ(batches, (std::vector<std::pair<ProgressKind, std::int64_t>>{{ProgressKind::FilesToDo, 2},
                                                                         {ProgressKind::BatchEnds, 0},
                                                                         {ProgressKind::FilesToDo, 1},
                                                                         {ProgressKind::BatchEnds, 0}}));
}

// A package file of the description's name (any letter case) is replaced
// by the description where it stood, under its own name, as packing the
// description on its own afterwards would.
TEST_F(MakeZipTest, FileIdDizTakesThePlaceOfAPackageFileOfItsName) {
    test::WriteBytes(dir / "Dravik/FILE_ID.DIZ", "the map's own");
    // Put between the two package files, so the order checked below shows that the entry kept its
    // place and was not moved to the end.
    request.packageList.insert(request.packageList.begin() + 1, "/FILE_ID.DIZ");
    request.description = "Deathmatch 1";
    const auto outcome = MakeZip(zip, request);
    ASSERT_TRUE(outcome.complete());
    const auto listing = test::ReadWithPython(request.archivePath);
    EXPECT_EQ(listing.order,
              (std::vector<std::string>{"main/maps/dm1.bsp", "FILE_ID.DIZ", "main/textures/w.tga"}));
    // The checksum tells the two texts apart: the entry has the package file's spelling but the
    // description's content.
    EXPECT_EQ(listing.entries.at("FILE_ID.DIZ").crc, test::Crc("Deathmatch 1"));
    // One entry, so nothing for the installer to refuse.
    EXPECT_EQ(outcome.entries(), listing.order);
    EXPECT_TRUE(RefusedOnWindows(outcome.entries()).empty());
}

TEST_F(MakeZipTest, AnArchiveThatCannotBePutInPlaceLeavesNothingBehind) {
    // A folder stands where the archive should go.
    fs::create_directories(request.archivePath / "keep");
    request.description = "text";
    const auto outcome = MakeZip(zip, request);
    EXPECT_FALSE(outcome.written);
    // Packing itself went through, both files and the description; the failure comes at the last
    // step, when the built archive is moved to its name.
    EXPECT_EQ(outcome.package.packed.size(), 2u);
    ASSERT_TRUE(outcome.description);
    EXPECT_EQ(NotWrittenParagraphs(outcome),
              (std::vector<std::string>{
                  "The new archive could not be put in place: " + request.archivePath.string() + ": Is a directory.",
                  "No archive was written to " + request.archivePath.string() + "."}));
    EXPECT_TRUE(fs::is_directory(request.archivePath / "keep"));
    // The one name left is the folder that stood in the way, so the staging folder was cleared
    // although the move failed.
    EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{"dm1.zip"});
    EXPECT_TRUE(fs::is_empty(dir / "temp"));
    // This failure is told through the outcome and its paragraphs, and not as a message as well.
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MakeZipTest, AnEmptyDescriptionIsPackedAsAnEmptyFileAndAMissingFileDoesNotStopTheRest) {
    // An empty string still counts as a description and gives an entry of size 0.
    request.description = "";
    request.packageList.insert(request.packageList.begin(), "/main/sound/missing.wav");
    const auto outcome = MakeZip(zip, request);
    // A missing file makes the run incomplete but does not stop it: the archive holds the two
    // files that exist and the description, three entries.
    EXPECT_FALSE(outcome.complete());
    EXPECT_EQ(outcome.package.missing, (std::vector<std::string>{"/main/sound/missing.wav"}));
    const auto listing = test::ReadWithPython(request.archivePath);
    EXPECT_EQ(listing.order.size(), 3u);
    EXPECT_EQ(listing.entries.at("File_Id.diz").size, 0u);
}

// A replaced archive keeps the permissions of the file it replaces; so
// does the program that replaces an archive.
TEST_F(MakeZipTest, AReplacedArchiveAndItsProgramKeepItsPermissions) {
    test::WriteBytes(request.archivePath, "older archive");
    fs::permissions(request.archivePath, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(MakeZip(zip, request).written);
    // Shows that the file really was replaced; otherwise the permissions checked next could simply
    // be those of the old one.
    EXPECT_NE(test::ReadBytes(request.archivePath), "older archive");
    EXPECT_EQ(fs::status(request.archivePath).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    test::WriteBytes(dir / "work/ZipSFX.bin", "stub");
    zip.conversion.sfx.path = (dir / "work/ZipSFX.bin").string();
    request.choices.convert = [] { return true; };
    // The second run replaces the zip again before converting it, so the permissions pass from the
    // old zip to the new one and then to dm1.exe.
    ASSERT_TRUE(MakeZip(zip, request).converted());
    EXPECT_EQ(fs::status(dir / "out/dm1.exe").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MakeZipTest, ConvertsWithTheWorkingFoldersSettings) {
    test::WriteBytes(dir / "work/orbx.ini", "[SFX]\r\nCaption=Install DM1\r\nOverwriteMode=Never\r\n");
    test::WriteBytes(dir / "work/ZipSFX.bin", "stub");
    zip.conversion.sfx.path = (dir / "work/ZipSFX.bin").string();
    request.choices.convert = [] { return true; };
    const auto outcome = MakeZip(zip, request);
    ASSERT_TRUE(outcome.conversion);
    EXPECT_EQ(outcome.conversion->result, 0);
    EXPECT_TRUE(outcome.complete());
    EXPECT_FALSE(fs::exists(request.archivePath));
    const std::string exe = test::ReadBytes(dir / "out/dm1.exe");
    // The program starts with the four stub bytes, and the settings block follows them directly.
    EXPECT_EQ(exe.substr(0, 4 + 3 + 1), "stubMPV\x10");
    // The caption is stored with its length in front: 0x0b is 11, the length of "Install DM1",
    // which makes 12 bytes in all, starting 8 bytes after the stub.
    EXPECT_EQ(exe.substr(4 + 8, 12), "\x0bInstall DM1");
    // unzip can still read the archive with the stub and the settings in front of it.
    EXPECT_TRUE(test::UnzipTestPasses(dir / "out/dm1.exe"));
}

// The stub a conversion, or the empty program of an ".exe" name, found in
// the program's folder is where the next Make Zip looks first, even once
// that folder is no longer searched.
TEST_F(MakeZipTest, TheNextMakeZipStartsWhereTheStubWasFound) {
    // The name is in capitals while the preferences ask for ZipSFX.bin, so the stub is found
    // whatever its letter case.
    test::WriteBytes(dir / "bin/ZIPSFX.BIN", "stub");
    const std::string found = (dir / "bin/ZIPSFX.BIN").string();
    struct Case {
        const char* what;
        const char* archive;
        bool convert;
    };
    const Case cases[] = {{"conversion", "out/dm1.zip", true}, {"empty program", "out/dm1.exe", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        zip.conversion.sfx.path = (dir / "work/ZipSFX.bin").string();  // not there
        zip.conversion.programFolder = dir / "bin";
        request.archivePath = dir / c.archive;
        request.choices.convert = [&c] { return c.convert; };
        const auto first = MakeZip(zip, request);
        ASSERT_TRUE(first.written);
        EXPECT_EQ(first.converted(), c.convert);
        // The path that was found replaces the wrong one in the preferences; the second run
        // depends on this.
        EXPECT_EQ(zip.conversion.sfx.path, found);

        // With the program folder cleared, the remembered path is the one way left to reach the
        // stub, so a successful conversion proves that it was used.
        zip.conversion.programFolder.clear();
        request.archivePath = dir / "out/second.zip";
        request.choices.convert = [] { return true; };
        EXPECT_TRUE(MakeZip(zip, request).converted());
        EXPECT_EQ(test::ReadBytes(dir / "out/second.exe").substr(0, 4), "stub");
    }
}

TEST_F(MakeZipTest, AnIconThatCannotBeLoadedStopsBeforeTheConversion) {
    test::WriteBytes(dir / "work/orbx.ini", "[SFX]\r\nIcon=orbx\r\n");
    request.choices.convert = [] { return true; };
    const auto outcome = MakeZip(zip, request);
    EXPECT_TRUE(outcome.iconFailed);
    EXPECT_FALSE(outcome.conversion);
    ASSERT_EQ(messages.messages.size(), 1u);
    // rfind from position 0 tests the start of the text, leaving the icon's path and the reason
    // open.
    EXPECT_EQ(messages.messages[0].text.rfind("Unable to load the icon file ", 0), 0u);
    // The zip was finished before the icon was tried, and it stays in place as a whole archive.
    EXPECT_TRUE(test::UnzipTestPasses(request.archivePath));
}

TEST_F(MakeZipTest, ADescriptionThatCannotBeWrittenEndsEverything) {
    request.description = "text";
    // The folder does not exist, so the description cannot be written, and the run ends before an
    // archive appears under the requested name.
    request.tempFolder = dir / "no/such/folder";
    const auto outcome = MakeZip(zip, request);
    EXPECT_TRUE(outcome.descriptionWriteFailed);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              "Unable to write to " + (dir / "no/such/folder").string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(request.archivePath));
}


// Everything a caller needs to tell the user comes back in the outcome:
// where the archive and the program went, what was packed and what was left
// out and why, and why a conversion failed.
TEST_F(MakeZipTest, WithAutoConvertTheOutcomeAloneSaysWhatBecameOfEverything) {
    struct Case {
        const char* what;
        bool stub;
        int result;
        int failure;
    };
    const Case cases[] = {{"converted", true, 0, 0},
                          {"no stub", false, sfx_result::kFailure, zip_failure::kStubNotFound}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        // remove does nothing when the file is absent, so the first pass is fine; on the second it
        // takes away the stub the first one left.
        fs::remove(dir / "work/ZipSFX.bin");
        if (c.stub) test::WriteBytes(dir / "work/ZipSFX.bin", "stub");
        // Fresh preferences for each case, because a run may change the stub path and would
        // otherwise affect the next case.
        ZipPreferences component;
        component.conversion.trash = [](const fs::path& file) {  // a trash that takes everything
            fs::remove(file);
            return TrashOutcome{true, {}};
        };
        component.conversion.programFolder.clear();
        component.conversion.dataFolder.clear();
        component.conversion.sfx.path = (dir / "work/ZipSFX.bin").string();
        MakeZipRequest converting = request;
        converting.packageList.push_back("/main/sound/gone.wav");
        // This name climbs out of the install folder. It is listed as refused and not as missing,
        // even though no such file was made.
        converting.packageList.push_back("/../outside.txt");
        converting.description = "text";
        converting.choices.convert = [] { return true; };

        const MakeZipOutcome outcome = MakeZip(component, converting);
        EXPECT_TRUE(outcome.written);
        EXPECT_EQ(outcome.archive, request.archivePath);
        EXPECT_EQ(outcome.package.packed, (std::vector<std::string>{"main/maps/dm1.bsp", "main/textures/w.tga"}));
        EXPECT_EQ(outcome.package.missing, std::vector<std::string>{"/main/sound/gone.wav"});
        EXPECT_EQ(outcome.package.refused, std::vector<std::string>{"/../outside.txt"});
        // Missing names come first, then refused ones.
        EXPECT_EQ(outcome.leftOut(), (std::vector<std::string>{"/main/sound/gone.wav", "/../outside.txt"}));
        ASSERT_TRUE(outcome.description);
        EXPECT_EQ(outcome.description->packed, std::vector<std::string>{"File_Id.diz"});
        ASSERT_TRUE(outcome.conversion);
        EXPECT_EQ(outcome.conversion->result, c.result);
        EXPECT_EQ(outcome.conversion->failure.number, c.failure);
        EXPECT_EQ(outcome.converted(), c.stub);
        const fs::path program = dir / "out/dm1.exe";
        if (c.stub) {
            EXPECT_EQ(outcome.conversion->program, program);
            // result() names the file the user ends up with: the program after a conversion,
            // otherwise the zip.
            EXPECT_EQ(outcome.result(), program);
            EXPECT_TRUE(ConversionFailure(outcome).empty());
        } else {
            EXPECT_FALSE(outcome.conversion->program);
            EXPECT_EQ(outcome.result(), request.archivePath);
            EXPECT_NE(ConversionFailure(outcome).find(ZipFailureText(zip_failure::kStubNotFound)), std::string::npos)
                << ConversionFailure(outcome);
        }
        // The outcome tells the truth about the disk.
        EXPECT_EQ(fs::is_regular_file(program), c.stub);
        // Exactly one of the two files remains: the program when the stub was there, the zip when
        // it was not.
        EXPECT_EQ(fs::is_regular_file(request.archivePath), !c.stub);
    }
}

}  // namespace
}  // namespace orbx
