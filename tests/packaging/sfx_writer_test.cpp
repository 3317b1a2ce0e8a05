/*
 * Runs whole conversions of zip archives into self-extracting programs in a temporary folder and
 * checks what is left on disk. The fixture supplies a made-up stub, a trash that only moves files
 * aside, recorded messages and an archive written by Python. A test changes the preferences or
 * damages the archive, calls Convert(), and then looks at the result, the messages, the trash and
 * the folder. Programs that come out are read back by independent zip tools as well as by the
 * project's own reader. Conversions in one test share the preferences, so the stub path found by
 * one is the starting point of the next.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "packaging/zip_component.h"
#include "packaging/zip_errors.h"
#include "zip/zip_reader.h"
#include "tests/zip/fixtures.h"
#include "common/file.h"
#include "support.h"

namespace orbx {
namespace fs = std::filesystem;
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Temporary files the converter left in folder.
std::vector<std::string> Leftovers(const fs::path& folder) {
    // Looks at the folder itself and not below it. An empty list after a conversion, successful or
    // not, shows that its working file was renamed or removed.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (const std::string name = entry.path().filename().string();
            name.find(".orbx-tmp") != std::string::npos || IsStagingName(name))
            names.push_back(name);
    return names;
}

// Holds everything a conversion needs, with defaults that succeed: a test calls archive() to write
// the input and Convert() to run it. zipRun keeps the address of messages and a lambda that
// captures this, so the fixture must stay where it is while a conversion runs.
class ConvertToSfxTest : public ::testing::Test {
protected:
    void SetUp() override {
        stub = test::MakeStub(true);
        WriteBytes(dir / "bin/ZipSFX.bin", stub);
        StubFolders(dir / "bin", dir / "share");
        zipRun.messages = &messages;
        // Stands in for the desktop's trash. The path is recorded before the move, so the first
        // file becomes trashed-1, the second trashed-2. The number is the list's length: after
        // trashed.clear() it starts again at 1, and the rename replaces the file of that name.
        zip.conversion.trash = [this](const fs::path& p) {
            trashed.push_back(p);
            fs::rename(p, dir / ("trashed-" + std::to_string(trashed.size())));
            return TrashOutcome{true, {}};
        };
        zipRun.pump = [this] { ++pumps; };
        // With all four texts empty the header is exactly 12 bytes, which the size checks in these
        // tests count on.
        zip.conversion.sfx.caption.clear();
    }

    // A Python-written archive, so the converter reads someone else's records.
    fs::path archive(const std::string& name = "pack.zip", const std::string& comment = "") {
        // Also makes the new archive the one that Convert() will use, so the call order matters
        // when a test writes several. The entries are taken as they stand at the call; changes to
        // them must come before it.
        const fs::path path = dir / name;
        test::WriteZipWithPython(path, entries, comment);
        zipFile = path;
        return path;
    }

    // Passing two empty paths leaves no folders to search, so that only the kept path can lead to
    // the stub.
    void StubFolders(fs::path programFolder, fs::path dataFolder) {
        zip.conversion.programFolder = std::move(programFolder);
        zip.conversion.dataFolder = std::move(dataFolder);
    }

    // ConvertToSfx of zipFile as the zip component runs it for its owner:
    // the stub path it found is where the next one starts.
    ConversionResult Convert() {
        // The result is also stored in last, so a test can compare the number returned and look at
        // the failure or the program's path afterwards.
        last = ConvertToSfx({zipFile, false, zip.conversion}, zipRun);
        KeepStubPath(zip, last.stubPath);
        return last;
    }

    test::TempDir dir;
    std::string stub;
    ZipPreferences zip;
    fs::path zipFile;
    ConversionResult last;  // the last Convert()'s
    ZipRun zipRun;
    test::RecordingMessages messages;
    std::vector<fs::path> trashed;
    int pumps = 0;
    // A long run of one letter, a short file and the description: enough to have several directory
    // records whose offsets must all be moved.
    std::map<std::string, std::string> entries = {{"main/maps/dm1.bsp", std::string(30000, 'b') + "end"},
                                                  {"main/textures/a.tga", "tga bytes"},
                                                  {"File_Id.diz", "A map\r\nBy me"}};
};

TEST_F(ConvertToSfxTest, WritesStubHeaderAndShiftedArchiveReadableAsBefore) {
    const fs::path zipPath = archive();
    const auto before = test::ReadWithPython(zipPath);
    const std::string zipBytes = ReadBytes(zipPath);

    EXPECT_EQ(Convert().result, 0);
    const fs::path exe = dir / "pack.exe";
    const std::string out = ReadBytes(exe);
    // The three parts follow one another without gaps: stub, 12-byte header, archive. An ASSERT is
    // used because the substr calls below rely on this length.
    ASSERT_EQ(out.size(), stub.size() + 12 + zipBytes.size());
    EXPECT_EQ(out.substr(0, stub.size()), stub);
    EXPECT_EQ(out.substr(stub.size(), 12), std::string("MPV\0\0\1\x0c\0\0\0\0\0", 12));
    // The archive body is unchanged; only offsets in the directory moved.
    EXPECT_EQ(out.substr(stub.size() + 12, 40), zipBytes.substr(0, 40));

    EXPECT_TRUE(test::UnzipTestPasses(exe));
    const auto after = test::ReadWithPython(exe);
    ASSERT_TRUE(after.readable);
    EXPECT_EQ(after.order, before.order);
    // Equal checksums by name show that moving the offsets made every directory record point at
    // its own data again.
    for (const auto& [name, entry] : before.entries) EXPECT_EQ(after.entries.at(name).crc, entry.crc) << name;
    // zipinfo finds no bytes in front that the offsets do not account for.
    const auto info = test::RunCommand("zipinfo -v " + test::Quote(exe));
    EXPECT_EQ(info.output.find("extra bytes at beginning"), std::string::npos) << info.output;

    // With no older program in the way, the archive is the one thing sent to the trash, and that
    // happens once its program is in place.
    EXPECT_EQ(trashed, (std::vector<fs::path>{zipPath}));
    EXPECT_FALSE(fs::exists(zipPath));
    EXPECT_EQ(last.program, exe);
    EXPECT_EQ(after.order, before.order);
    // The pump has to be called repeatedly during the work, not just once at the start or end, so
    // that a window stays responsive.
    EXPECT_GT(pumps, 3);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(ConvertToSfxTest, AStubOnAnotherFileSystemIsCopiedThroughTheBuffer) {
    // The kernel does not copy between file systems of different kinds, so
    // this conversion goes through the 8,192-byte buffer.
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // The process number in the name keeps test runs going on at the same time from using each
    // other's stub.
    const fs::path shmStub = fs::path("/dev/shm") / ("orbx-stub-" + std::to_string(::getpid()));
    // 100000 bytes fill the 8192-byte buffer twelve times and leave 1696, so both full and partly
    // filled rounds are covered. The changing byte values would reveal a block that was repeated
    // or left out.
    std::string bigStub(100000, '\0');
    for (std::size_t i = 0; i < bigStub.size(); ++i) bigStub[i] = static_cast<char>(i * 7);
    WriteBytes(shmStub, bigStub);
    zip.conversion.sfx.path = shmStub.string();
    entries["main/big.bin"] = std::string(50000, 'q') + std::string(30000, 'r');
    const fs::path zipPath = archive();
    const std::string zipBytes = ReadBytes(zipPath);
    const int result = Convert().result;
    // Removed before the first ASSERT, which would leave the test at once and the stub behind in
    // /dev/shm, outside the temporary folder.
    fs::remove(shmStub);
    ASSERT_EQ(result, 0);
    const std::string out = ReadBytes(dir / "pack.exe");
    ASSERT_EQ(out.size(), bigStub.size() + 12 + zipBytes.size());
    EXPECT_EQ(out.substr(0, bigStub.size()), bigStub);
    EXPECT_TRUE(test::UnzipTestPasses(dir / "pack.exe"));
    EXPECT_EQ(test::ReadWithPython(dir / "pack.exe").entries.at("main/big.bin").crc, test::Crc(entries["main/big.bin"]));
}

TEST_F(ConvertToSfxTest, HeaderOfTheFiveCharacterCaptionWithAlways) {
    archive();
    zip.conversion.sfx.caption = "Dravk";
    zip.conversion.sfx.overwriteMode = SfxOverwriteMode::Always;
    ASSERT_EQ(Convert().result, 0);
    const std::string out = ReadBytes(dir / "pack.exe");
    // The literal is split after \x05 because the "D" of the caption is a hex digit and would be
    // read as part of the escape. The length 20 is given since the text contains zeros. It is also
    // the header's size: 12 + 5 = 17, rounded up to 20, or 0x14.
    EXPECT_EQ(out.substr(stub.size(), 20), std::string("MPV\x08\x00\x01\x14\x00\x05"
                                                       "Dravk\0\0\0\0\0\0",
                                                       20));
    EXPECT_TRUE(test::UnzipTestPasses(dir / "pack.exe"));
}

TEST_F(ConvertToSfxTest, TextsUpTo255CharactersAndNoLonger) {
    archive();
    zip.conversion.sfx.caption = std::string(255, 'c');
    ASSERT_EQ(Convert().result, 0);
    const std::string out = ReadBytes(dir / "pack.exe");
    // The length field is read low byte first: 0x0C and 0x01 make 268, from 12 + 255 = 267 rounded
    // up. The casts keep a byte above 127 from turning negative.
    EXPECT_EQ(static_cast<unsigned char>(out[stub.size() + 6]) | static_cast<unsigned char>(out[stub.size() + 7]) << 8,
              268);
    EXPECT_TRUE(test::UnzipTestPasses(dir / "pack.exe"));

    // Each text in turn is the only one that is too long, which shows that the limit of 255 is
    // applied to each of them and not just to the caption.
    for (std::string* text : {&zip.conversion.sfx.caption, &zip.conversion.sfx.defaultDir, &zip.conversion.sfx.commandLine, &zip.conversion.sfx.message}) {
        const fs::path zipPath = archive("long.zip");
        messages.messages.clear();
        // Clears what the previous round put in, so that exactly one text has 256 characters.
        zip.conversion.sfx.caption = zip.conversion.sfx.defaultDir = zip.conversion.sfx.commandLine = zip.conversion.sfx.message = "";
        *text = std::string(256, 'x');
        EXPECT_EQ(Convert().result, sfx_result::kFailure);
        EXPECT_EQ(last.failure.number, zip_failure::kSfxTextTooLong);
        const std::string tail = "\r\nSFXCaption + SFXDefaultDir + SFXCommandLine + SFXMessage = 269";
        // Only the end of the message is compared; the wording before it may change without
        // breaking this test.
        EXPECT_EQ(last.failure.text.substr(last.failure.text.size() - tail.size()), tail);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_FALSE(fs::exists(dir / "long.exe"));
        EXPECT_TRUE(fs::exists(zipPath));
    }
}

TEST_F(ConvertToSfxTest, CommentIsCopiedAndCounted) {
    archive("pack.zip", "Install me!");
    ASSERT_EQ(Convert().result, 0);
    const std::string out = ReadBytes(dir / "pack.exe");
    // The comment's 11 characters must be the last bytes of the program. If its length were
    // counted wrongly, characters would be lost or other bytes would follow it.
    EXPECT_EQ(out.substr(out.size() - 11), "Install me!");
    const auto listing = test::ReadWithPython(dir / "pack.exe");
    EXPECT_EQ(listing.commentHex, "496e7374616c6c206d6521");
    EXPECT_TRUE(test::UnzipTestPasses(dir / "pack.exe"));
}

TEST_F(ConvertToSfxTest, OnlyALastExtensionOfZipIsAccepted) {
    // A name that is all extension has one: ".zip" gives ".exe".
    const std::pair<const char*, const char*> accepted[] = {
        {"upper.ZIP", "upper.exe"}, {"mixed.Zip", "mixed.exe"}, {".zip", ".exe"}, {"a.b.zip", "a.b.exe"}};
    // The letter case of the extension does not matter, and only the last one is replaced: a.b.zip
    // becomes a.b.exe.
    for (const auto& [name, exe] : accepted) {
        archive(name);
        EXPECT_EQ(Convert().result, 0) << name;
        EXPECT_TRUE(fs::exists(dir / exe)) << name;
        EXPECT_EQ(last.program, dir / exe);
    }
    // Makes sure that .zip had its extension replaced and not a second one added.
    EXPECT_FALSE(fs::exists(dir / ".zip.exe"));
    for (const char* name : {"pack.zip.bak", "noextension", "pack.exe.tmp"}) {
        messages.messages.clear();
        // An older program is put in place each round to show that a wrong name is refused before
        // anything is moved to the trash or written.
        WriteBytes(dir / "pack.exe", "older program");
        const fs::path path = archive(name);
        EXPECT_EQ(Convert().result, sfx_result::kFailure) << name;
        EXPECT_EQ(last.failure.number, zip_failure::kNotZipExtension) << name;
        EXPECT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(ReadBytes(dir / "pack.exe"), "older program");
    }
}

TEST_F(ConvertToSfxTest, AnExistingExeGoesToTheTrashFirstEvenWhenTheConversionFails) {
    const fs::path zipPath = archive();
    WriteBytes(dir / "pack.exe", "older program");
    zip.conversion.sfx.icon = test::MakeIcon();
    // An icon is wanted, but this stub has no resource section to put it in. The conversion
    // therefore fails only at the icon step, after the older program has been moved away.
    WriteBytes(dir / "bin/ZipSFX.bin", test::MakeStub(false));
    EXPECT_EQ(Convert().result, sfx_result::kStubNotProgram);
    // Only the older program went to the trash. The archive must not follow it, since no new
    // program holds its contents.
    EXPECT_EQ(trashed, (std::vector<fs::path>{dir / "pack.exe"}));
    EXPECT_EQ(ReadBytes(dir / "trashed-1"), "older program");
    EXPECT_FALSE(fs::exists(dir / "pack.exe"));
    EXPECT_TRUE(fs::exists(zipPath));
    EXPECT_TRUE(messages.messages.empty());  // negative results are only returned
}

// Without a safe trash nothing is deleted for good: an older program stays
// and stops the conversion; an archive stays beside its new program.
TEST_F(ConvertToSfxTest, WithoutATrashTheOldExeStaysAndNothingIsConverted) {
    const fs::path zipPath = archive();
    WriteBytes(dir / "pack.exe", "older program");
    zip.conversion.trash = [](const fs::path&) { return TrashOutcome{false, "the trash is a link"}; };
    // The result says that the output could not be created: the old program occupies the name, and
    // it is neither overwritten nor deleted.
    EXPECT_EQ(Convert().result, sfx_result::kCannotCreateOutput);
    EXPECT_EQ(ReadBytes(dir / "pack.exe"), "older program");
    EXPECT_TRUE(fs::exists(zipPath));
    EXPECT_TRUE(Leftovers(dir.path()).empty());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, (dir / "pack.exe").string() +
                                             " cannot go to the trash (the trash is a link), so it is not replaced "
                                             "and nothing was converted. The archive " +
                                             zipPath.string() + " is left as it was.");
}

TEST_F(ConvertToSfxTest, WithoutATrashTheArchiveStaysBesideTheProgramWithAWarning) {
    const fs::path zipPath = archive();
    const std::string before = ReadBytes(zipPath);
    zip.conversion.trash = [](const fs::path&) { return TrashOutcome{false, "the trash is a link"}; };
    const ConversionResult converted = Convert();
    // A trash that refuses the archive does not undo the conversion. The program is finished by
    // then, so the result stays 0 and the user gets a warning instead.
    ASSERT_EQ(converted.result, 0);
    EXPECT_EQ(ReadBytes(zipPath), before);
    EXPECT_EQ(ReadBytes(dir / "pack.exe").substr(0, stub.size()), stub);
    EXPECT_EQ(converted.program, dir / "pack.exe");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(messages.messages[0].text, "The archive " + zipPath.string() +
                                             " stays beside the self-extracting program: it cannot go to the trash "
                                             "(the trash is a link).");
}

TEST_F(ConvertToSfxTest, TheStubIsSoughtInOrderAndItsPlaceKept) {
    archive("one.zip");
    // Found in the program's folder under another letter case.
    fs::rename(dir / "bin/ZipSFX.bin", dir / "bin/zipsfx.BIN");
    ASSERT_EQ(Convert().result, 0);
    // The path is kept as the file is really spelled on disk, not as it was asked for, so the next
    // conversion can open it directly.
    EXPECT_EQ(zip.conversion.sfx.path, (dir / "bin/zipsfx.BIN").string());

    // The next conversion starts at the kept path, before anything else.
    StubFolders({}, {});
    archive("two.zip");
    // Both folders are empty now, so this can succeed only through the path kept by the first
    // conversion.
    ASSERT_EQ(Convert().result, 0);
    EXPECT_EQ(ReadBytes(dir / "two.exe").substr(0, stub.size()), stub);

    // The data folder comes after the program's folder.
    fs::remove(dir / "bin/zipsfx.BIN");
    // The kept path no longer leads to a file, so the search has to go on: nothing in the
    // program's folder, then a match in the data folder.
    WriteBytes(dir / "share/ZIPSFX.BIN", "data folder stub");
    StubFolders(dir / "bin", dir / "share");
    archive("three.zip");
    ASSERT_EQ(Convert().result, 0);
    // The stub is plain text here. Without an icon to put in, its contents are not examined, and
    // the 16 characters show which file was copied.
    EXPECT_EQ(ReadBytes(dir / "three.exe").substr(0, 16), "data folder stub");
    EXPECT_EQ(zip.conversion.sfx.path, (dir / "share/ZIPSFX.BIN").string());

    // Nowhere: 10802, and the last place tried is kept.
    fs::remove(dir / "share/ZIPSFX.BIN");
    archive("four.zip");
    // A failed search also changes the preferences: Convert() keeps the path even when no stub was
    // found.
    EXPECT_EQ(Convert().result, sfx_result::kFailure);
    EXPECT_EQ(last.failure.number, zip_failure::kStubNotFound);
    EXPECT_EQ(zip.conversion.sfx.path, (dir / "share/ZIPSFX.BIN").string());
    EXPECT_FALSE(fs::exists(dir / "four.exe"));
}

TEST_F(ConvertToSfxTest, TheStubInTheCurrentFolderIsTriedBeforeTheProgramFolder) {
    const fs::path zipPath = archive();
    WriteBytes(dir / "cwd/ZIPSFX.BIN", "current folder stub");
    const fs::path previous = fs::current_path();
    // The current folder belongs to the whole process. It is put back straight after the
    // conversion and before any check, so a failure here cannot disturb other tests.
    fs::current_path(dir / "cwd");
    const int result = Convert().result;
    fs::current_path(previous);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(dir / "pack.exe").substr(0, 19), "current folder stub");
}

TEST_F(ConvertToSfxTest, TheIconReplacesTheStubsImage) {
    archive();
    const std::string icon = test::MakeIcon();
    // An icon file with one image starts with a 6-byte header and a 16-byte directory entry; 22 +
    // 744 = 766.
    ASSERT_EQ(icon.size(), 766u);
    zip.conversion.sfx.icon = icon;
    ASSERT_EQ(Convert().result, 0);
    const std::string out = ReadBytes(dir / "pack.exe");
    std::string expected = stub;
    // The image replaces one of the same size, so no position in the stub moves. Comparing the
    // whole stub shows that no byte outside the 744 was touched.
    expected.replace(test::kStubIconPosition, 744, icon.substr(22));
    EXPECT_EQ(out.substr(0, stub.size()), expected);
    EXPECT_TRUE(test::UnzipTestPasses(dir / "pack.exe"));
}

TEST_F(ConvertToSfxTest, IconFailuresLeaveNoProgramAndKeepTheArchive) {
    struct Case {
        const char* what;
        std::string stubBytes;
        std::string icon;
        int result;
    };
    // The first icon is itself of the wrong size; the other three are good icons with stubs that
    // offer no place for them. The two kinds give different results.
    const Case cases[] = {
        {"256-colour icon", test::MakeStub(true), test::MakeIcon(2216), sfx_result::kIconWrongSize},
        {"stub without .rsrc", test::MakeStub(false), test::MakeIcon(), sfx_result::kStubNotProgram},
        {"stub without a 744-byte image", test::MakeStub(true, 745), test::MakeIcon(), sfx_result::kStubNotProgram},
        {"stub that is no program", "just text", test::MakeIcon(), sfx_result::kStubNotProgram},
    };
    for (const auto& c : cases) {
        const fs::path zipPath = archive();
        WriteBytes(dir / "bin/ZipSFX.bin", c.stubBytes);
        // Convert() keeps the full path of the stub it found. Starting again from the bare name
        // makes each round search as the first one did.
        zip.conversion.sfx.path = "ZipSFX.bin";
        zip.conversion.sfx.icon = c.icon;
        EXPECT_EQ(Convert().result, c.result) << c.what;
        EXPECT_FALSE(fs::exists(dir / "pack.exe")) << c.what;
        // The working file must be gone too, not just the finished name: a failed icon step may
        // not leave a half-made program behind.
        EXPECT_TRUE(Leftovers(dir.path()).empty()) << c.what;
        EXPECT_TRUE(fs::exists(zipPath)) << c.what;
    }
    // Without an icon any stub works, copied byte for byte.
    zip.conversion.sfx.icon.reset();
    archive();
    EXPECT_EQ(Convert().result, 0);
    EXPECT_EQ(ReadBytes(dir / "pack.exe").substr(0, 9), "just text");
}

TEST_F(ConvertToSfxTest, BadArchivesGiveTheirResults) {
    // zipFile is still an empty path, because archive() has not been called yet.
    EXPECT_EQ(Convert().result, sfx_result::kFailure);  // no name at all
    zipFile = dir / "absent.zip";
    EXPECT_EQ(Convert().result, sfx_result::kFailure);
    EXPECT_EQ(last.failure.number, zip_failure::kArchiveMissing);

    const std::string good = [&] {
        archive("good.zip");
        return ReadBytes(dir / "good.zip");
    }();
    // The end record is searched for from the back and the first directory record from the front.
    // These positions are where the three damaged copies are changed or cut.
    const auto end = good.rfind("PK\x05\x06");
    const auto directory = good.find("PK\x01\x02");
    ASSERT_NE(end, std::string::npos);

    std::string brokenRecord = good;
    brokenRecord[directory + 1] = 'X';  // a directory record with a wrong signature
    std::string moreEntries = good;
    // The total count at offset 10 now says 9 while the directory holds three records. The count
    // at offset 8 is left alone.
    moreEntries[end + 10] = 9;  // more entries than records
    std::string truncated = good.substr(0, end);  // no end record at all

    // The stub's reader refuses the last two before anything is written.
    const std::pair<std::string, int> cases[] = {
        {"no end record at all", sfx_result::kCannotRead},
        {"directory record with a wrong signature", sfx_result::kCannotRead},
        {"more entries than records", sfx_result::kCannotRead},
    };
    // The order must match cases, since the loop pairs the two lists by index.
    const std::string bytes[] = {truncated, brokenRecord, moreEntries};
    for (int i = 0; i < 3; ++i) {
        WriteBytes(dir / "bad.zip", bytes[i]);
        zipFile = dir / "bad.zip";
        EXPECT_EQ(Convert().result, cases[i].second) << cases[i].first;
        EXPECT_FALSE(fs::exists(dir / "bad.exe")) << cases[i].first;
        // A refused archive must stay byte for byte as it was.
        EXPECT_EQ(ReadBytes(dir / "bad.zip"), bytes[i]) << cases[i].first;
    }
}

// Archives the converter could copy but the stub would not extract: each is
// refused with the stub's reason, before the older program goes to the
// trash, and the archive stays where it is.
TEST_F(ConvertToSfxTest, ArchivesTheStubRefusesAreNotConverted) {
    archive("good.zip");
    const std::string good = ReadBytes(dir / "good.zip");
    const std::size_t end = good.rfind("PK\x05\x06");
    // The archive has no comment, so its end record is the last 22 bytes. The offsets used by
    // changed() count from its start.
    ASSERT_EQ(end + 22, good.size());
    // Gives a copy of the good archive with one 16-bit field of the end record replaced, low byte
    // first.
    auto changed = [&](std::size_t at, std::uint16_t value) {
        std::string bytes = good;
        bytes[end + at] = static_cast<char>(value & 0xFF);
        bytes[end + at + 1] = static_cast<char>(value >> 8);
        return bytes;
    };
    // The whole archive is far smaller than 65536 bytes, so the offset fits in 16 bits. changed()
    // may then rewrite just the low half of the 32-bit field, as the high half is zero already.
    const std::uint16_t directoryOffset = static_cast<std::uint16_t>(good.find("PK\x01\x02"));
    std::string zip64 = good;
    // A Zip64 locator takes 20 bytes and stands directly in front of the end record. Its signature
    // and 16 zeros are enough to have the archive refused.
    zip64.insert(end, std::string("PK\x06\x07", 4) + std::string(16, '\0'));

    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // The positions are fields of the end record: 4 is the disk number, 12 the directory size, 16
    // its offset and 20 the comment length. The size case adds 46, the fixed length of one
    // directory record, to the true size.
    const Case cases[] = {
        {"comment longer than the file", changed(20, 300), "runs past the end of the file"},
        {"directory offset past the directory", changed(16, directoryOffset + 8), "offset is wrong"},
        {"directory size larger than the directory", changed(12, static_cast<std::uint16_t>(end - directoryOffset + 46)),
         "offset is wrong"},
        {"split archive", changed(4, 1), "split over several files"},
        {"Zip64 archive", zip64, "uses Zip64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.messages.clear();
        WriteBytes(dir / "bad.zip", c.bytes);
        WriteBytes(dir / "bad.exe", "older program");
        zipFile = dir / "bad.zip";
        EXPECT_EQ(Convert().result, sfx_result::kCannotRead);
        EXPECT_EQ(ReadBytes(dir / "bad.zip"), c.bytes);
        EXPECT_EQ(ReadBytes(dir / "bad.exe"), "older program");
        // An older program stands at bad.exe in every round, so an empty trash shows that the
        // check comes before anything is moved.
        EXPECT_TRUE(trashed.empty());
        EXPECT_FALSE(last.program);  // the archive keeps its name
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_NE(messages.messages[0].text.find(c.reason), std::string::npos) << messages.messages[0].text;
    }
}

TEST_F(ConvertToSfxTest, DataAfterTheEndIsReportedButNotFatal) {
    const fs::path zipPath = archive();
    const std::string good = ReadBytes(zipPath);
    struct Case {
        const char* what;
        std::string bytes;
        bool shown;
    };
    // The next multiple of 512 above the size: 300 gives 512, and 512 itself gives 1024, so there
    // is always some padding to test.
    const std::size_t padded = (good.size() / 512 + 1) * 512;
    const Case cases[] = {
        {"junk after the end", good + "junk", true},
        {"zero padding to a 512-byte block", good + std::string(padded - good.size(), '\0'), false},
    };
    for (const auto& c : cases) {
        messages.messages.clear();
        WriteBytes(dir / "tail.zip", c.bytes);
        zipFile = dir / "tail.zip";
        EXPECT_EQ(Convert().result, 0) << c.what;
        EXPECT_EQ(messages.messages.size(), c.shown ? 1u : 0u) << c.what;
        if (c.shown) {
            EXPECT_EQ(messages.messages[0].text, ZipFailureText(zip_failure::kDataAfterEnd));
        }
        const std::string out = ReadBytes(dir / "tail.exe");
        // The tail is not copied. The program holds the archive only up to its logical end,
        // whether or not the user was told about the rest.
        EXPECT_EQ(out.size(), stub.size() + 12 + good.size()) << c.what;
        EXPECT_TRUE(test::UnzipTestPasses(dir / "tail.exe")) << c.what;
    }
}

// The converter, the stub and the package check read an archive alike. An
// archive with data in front whose offsets were never moved is read by all
// three, so it is converted with every offset moved by that data too; an
// empty file deflated to no bytes and bsdtar's "./" are extracted, so they
// are converted; names that Windows takes for one file, or for a file and a
// folder, make the stub fail, so the archive is refused up front, naming
// them.
TEST_F(ConvertToSfxTest, ArchivesAreConvertedExactlyWhenTheStubExtractsEveryEntry) {
    using zip::test::BuildZip;
    using zip::test::Bytes;
    auto text = [](const Bytes& bytes) { return zip::test::ToString(bytes); };
    // Accepts every byte and keeps none. Extraction is run for its status alone, so the contents
    // need not be stored.
    class DiscardSink final : public zip::ByteSink {
    public:
        bool write(std::span<const std::byte>) override { return true; }
    };
    // Putting bytes in front without touching the offsets makes each of them too small by the
    // length of that data, 25 + 3000 bytes here.
    const std::string unmoved = [&] {
        archive("python.zip");
        return "MZ another tool's program" + std::string(3000, '\x90') + ReadBytes(dir / "python.zip");
    }();
    const std::string bsdtarLike = [&] {
        // "./" first, as bsdtar writes it, and an empty file stored as
        // deflated with no compressed bytes.
        Bytes zip = BuildZip({{"./", "", 0}, {"empty.txt", "", 0}, {"main/a.txt", "alpha"}});
        const std::string bytes = text(zip);
        // Searching from position 1 skips the first entry's header and finds that of empty.txt.
        // Offset 8 is the method in a local header and 10 the method in a directory record. Both
        // become 8, deflate, because the two records must agree.
        PutU16(&zip[bytes.find("PK\x03\x04", 1) + 8], 8);
        PutU16(&zip[bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 1) + 10], 8);
        return text(zip);
    }();

    struct Case {
        const char* what;
        std::string bytes;
        const char* refusal;  // nothing when converted
    };
    // For three names that differ in letter case, both later ones are listed and both are compared
    // with the first. Order matters in the last case as well: the file a/b comes first, so it is
    // the folder entry that is reported.
    const Case cases[] = {
        {"data in front, offsets never moved", unmoved, nullptr},
        {"the folder itself and an empty deflated file", bsdtarLike, nullptr},
        {"exact duplicate", text(BuildZip({{"x.txt", "one"}, {"x.txt", "two"}})),
         "this entry of the archive: x.txt (it names the same file as the earlier \"x.txt\")"},
        {"./ in front", text(BuildZip({{"./x.txt", "one"}, {"x.txt", "two"}})), "the earlier \"./x.txt\""},
        {"backslash", text(BuildZip({{"d\\x.txt", "one"}, {"d/x.txt", "two"}})), "the earlier \"d\\x.txt\""},
        {"letter case", text(BuildZip({{"Readme.txt", "one"}, {"readme.txt", "two"}, {"README.TXT", "3"}})),
         "these 2 entries of the archive: readme.txt (it names the same file as the earlier \"Readme.txt\"); "
         "README.TXT (it names the same file as the earlier \"Readme.txt\")"},
        {"file and folder", text(BuildZip({{"a/b", "file"}, {"a/b/", "", 0}})),
         "a/b/ (a folder on its path is the earlier file \"a/b\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.messages.clear();
        trashed.clear();
        // A program made in an earlier round would hide whether this archive was refused, and
        // would be sent to the trash by a conversion that goes through.
        fs::remove(dir / "kind.exe");
        WriteBytes(dir / "kind.zip", c.bytes);
        zipFile = dir / "kind.zip";
        const int result = Convert().result;
        if (c.refusal) {
            EXPECT_EQ(result, sfx_result::kCannotRead);
            EXPECT_EQ(ReadBytes(dir / "kind.zip"), c.bytes);
            EXPECT_FALSE(fs::exists(dir / "kind.exe"));
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_NE(messages.messages[0].text.find(c.refusal), std::string::npos) << messages.messages[0].text;
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_TRUE(messages.messages.empty());
        const std::string out = ReadBytes(dir / "kind.exe");
        // The whole file counts, including any data in front of the first entry: nothing is cut
        // off before the archive.
        ASSERT_EQ(out.size(), stub.size() + 12 + c.bytes.size());
        // Everything before the directory, data in front included, as it was.
        const std::size_t directory = c.bytes.find("PK\x01\x02");
        // Only the part before the directory can be compared byte for byte, since the offsets in
        // the directory and the end record are meant to change.
        EXPECT_EQ(out.compare(stub.size() + 12, directory, c.bytes, 0, directory), 0);
        // Every offset counts from the program's start: other readers find
        // no bytes unaccounted for, and the stub's reader every entry. (Not
        // unzip: it calls an empty file deflated to no bytes damaged, where
        // Python's reader and the stub take it for the empty file it is.)
        const auto python = test::ReadWithPython(dir / "kind.exe");
        EXPECT_TRUE(python.readable);
        const auto info = test::RunCommand("zipinfo -v " + test::Quote(dir / "kind.exe"));
        EXPECT_EQ(info.output.find("extra bytes at beginning"), std::string::npos) << info.output;
        const auto bytes = std::as_bytes(std::span(out));
        const auto read = zip::ReadZipArchive(bytes, stub.size() + 12);
        ASSERT_TRUE(read.archive) << read.error;
        // The position is counted from the start of the program, so it is the old one plus the
        // stub and the 12-byte header.
        EXPECT_EQ(read.archive->centralDirectory, stub.size() + 12 + directory);
        std::vector<std::string> names;
        for (const zip::ZipEntry& entry : read.archive->entries) {
            names.push_back(entry.name);
            DiscardSink sink;
            EXPECT_EQ(zip::ExtractEntry(bytes, entry, sink).status, zip::ExtractStatus::Ok) << entry.name;
        }
        // Names and order must agree with Python's reading, so no entry may be skipped by one
        // reader and seen by the other.
        EXPECT_EQ(names, python.order);
    }
}

// An end-record signature in the comment is the last one in the file: every
// reader takes it for the end record, and finds an empty archive behind
// data it does not count. The program holds what they read.
TEST_F(ConvertToSfxTest, AnEndRecordInTheCommentIsReadAsEveryReaderReadsIt) {
    // A complete end record of 22 bytes: the signature and zeros, which mean no entries and no
    // comment.
    const std::string fakeEnd = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    const fs::path zipPath = archive("pack.zip", "see " + fakeEnd + " here");
    const std::string zipBytes = ReadBytes(zipPath);
    // Confirms the starting point: Python too takes the record inside the comment for the real one
    // and finds no entries.
    ASSERT_TRUE(test::ReadWithPython(zipPath).order.empty());
    EXPECT_EQ(Convert().result, 0);
    // The conversion succeeded, yet the failure number is set: data after the end is reported
    // without stopping the work.
    EXPECT_EQ(last.failure.number, zip_failure::kDataAfterEnd);  // " here"
    const std::string out = ReadBytes(dir / "pack.exe");
    // The false record ends the archive, so the 5 characters of " here" behind it are left out.
    EXPECT_EQ(out.size(), stub.size() + 12 + zipBytes.size() - 5);
    const auto python = test::ReadWithPython(dir / "pack.exe");
    EXPECT_TRUE(python.readable);
    EXPECT_TRUE(python.order.empty());
    const auto read = zip::ReadZipArchive(std::as_bytes(std::span(out)), stub.size() + 12);
    ASSERT_TRUE(read.archive) << read.error;
    EXPECT_TRUE(read.archive->entries.empty());
}

// Checked whole, then cut by someone else while the stub is copied: the
// copy ends short, and the program would come out shorter than the archive
// it claims to hold.
TEST_F(ConvertToSfxTest, AnArchiveCutWhileItIsConvertedLeavesNoProgram) {
    const fs::path zipPath = archive("pack.zip", "a comment");
    bool cut = false;
    // Replaces the counting pump. std::exchange gives the old value and sets the flag, so the file
    // is cut on the first call only, by one byte: the last letter of the comment.
    zipRun.pump = ([&] {
        if (!std::exchange(cut, true)) fs::resize_file(zipPath, fs::file_size(zipPath) - 1);
    });
    // The stub's check reads the archive beside the copy: it may find the
    // cut first, or the length check after the copy does.
    const int result = Convert().result;
    // Without this check the test could pass although the pump was never called and nothing was
    // cut.
    EXPECT_TRUE(cut);
    if (result != sfx_result::kCannotRead) {
        EXPECT_EQ(result, sfx_result::kFailure);
        EXPECT_NE(SfxResultText(sfx_result::kFailure, last.failure.number).find("length came out wrong"),
                  std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir / "pack.exe"));
    EXPECT_TRUE(fs::exists(zipPath));
    // The archive may go to the trash only after a complete program exists, so here it must still
    // be in its place.
    EXPECT_TRUE(trashed.empty());
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(ConvertToSfxTest, TheTemporaryFileNeverTakesOverAnExistingName) {
    // What stands under the name a fixed-name temporary file would have: a
    // file of the user's, then a link to another file. Both survive.
    WriteBytes(dir / "victim", "not to be overwritten");
    // The second lambda plants a link. Opening that name for writing would follow it and overwrite
    // victim, which is why victim is checked separately below.
    const std::function<void(const fs::path&)> plants[] = {
        [](const fs::path& at) { WriteBytes(at, "the user's own file"); },
        [&](const fs::path& at) { fs::create_symlink(dir / "victim", at); },
    };
    for (const auto& plant : plants) {
        const fs::path planted = dir / "pack.exe.orbx-tmp";
        // Removing the name takes away the file or the link itself, never the file a link points
        // to, so victim lasts through both rounds.
        fs::remove(planted);
        plant(planted);
        const std::string before = ReadBytes(planted);
        archive();
        ASSERT_EQ(Convert().result, 0);
        EXPECT_EQ(ReadBytes(planted), before);
        EXPECT_EQ(ReadBytes(dir / "victim"), "not to be overwritten");
        EXPECT_EQ(ReadBytes(dir / "pack.exe").substr(0, stub.size()), stub);
        EXPECT_TRUE(test::UnzipTestPasses(dir / "pack.exe"));
        // The planted name fits the pattern Leftovers() looks for, so it is the one name expected;
        // the conversion's own working file must be gone.
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{"pack.exe.orbx-tmp"});
    }
}

TEST_F(ConvertToSfxTest, FailureResultsNameTheirOwnCause) {
    // Cut 100 bytes into the 744-byte image: the resource directories can still be read, but the
    // image they point to is incomplete.
    std::string truncatedStub = test::MakeStub(true);
    truncatedStub.resize(test::kStubIconPosition + 100);  // the icon image runs past its end
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int result;
        const char* text;
        int lastError;  // recorded by this conversion
    };
    const Case cases[] = {
        {"the program's name is a folder", [&] { fs::create_directory(dir / "pack.exe"); },
         sfx_result::kCannotCreateOutput, "could not be created", 0},
        {"an archive shorter than an end record", [&] { WriteBytes(dir / "pack.zip", "PK\x05\x06"); },
         sfx_result::kCannotRead, "could not be read", 0},

        {"an icon image past the stub's end",
         [&] {
             WriteBytes(dir / "bin/ZipSFX.bin", truncatedStub);
             zip.conversion.sfx.icon = test::MakeIcon();
         },
         sfx_result::kIconStepFailed, "icon could not be put", 0},
    };
    for (const auto& c : cases) {
        // Each conversion after one that failed with its own number.
        zipFile = dir / "absent.zip";
        // Puts a failure number in place first. The checks below then show that the next
        // conversion starts with none and does not report the cause of the one before.
        ASSERT_EQ(Convert().result, sfx_result::kFailure);
        ASSERT_EQ(last.failure.number, zip_failure::kArchiveMissing);

        // The first case leaves a folder under this name, so remove_all is used. The stub and the
        // icon are put back as well, because the last case changes both.
        fs::remove_all(dir / "pack.exe");
        WriteBytes(dir / "bin/ZipSFX.bin", stub);
        zip.conversion.sfx.icon.reset();
        archive();
        c.prepare();
        zipFile = dir / "pack.zip";
        // Read after prepare(), which may have replaced the archive. What counts is that the
        // conversion itself changes nothing.
        const std::string zipBytes = ReadBytes(dir / "pack.zip");
        EXPECT_EQ(Convert().result, c.result) << c.what;
        EXPECT_EQ(last.failure.number, c.lastError) << c.what;
        const std::string why = SfxResultText(c.result, last.failure.number);
        EXPECT_NE(why.find(c.text), std::string::npos) << c.what << ": " << why;
        // Asks for a regular file and not just for the name, because in the first case the folder
        // that blocks the program is still there.
        EXPECT_FALSE(fs::is_regular_file(dir / "pack.exe")) << c.what;
        EXPECT_EQ(ReadBytes(dir / "pack.zip"), zipBytes) << c.what;
        EXPECT_TRUE(Leftovers(dir.path()).empty()) << c.what;
    }
}

TEST_F(ConvertToSfxTest, BusyCursorIsShownAndRestored) {
    archive();
    std::vector<std::string> calls;
    zipRun.busyBegin = [&] { calls.push_back("begin"); };
    zipRun.busyEnd = [&] { calls.push_back("end"); };
    // An icon of 10 bytes makes the conversion fail, so this covers the harder path: the busy
    // cursor must be taken back on an early failure too, and exactly once.
    zip.conversion.sfx.icon = test::MakeIcon(10);
    EXPECT_EQ(Convert().result, sfx_result::kIconWrongSize);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "end"}));
}

}  // namespace
}  // namespace orbx
