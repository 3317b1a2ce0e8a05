/*
 * Checks ini settings at two levels: ReadIniValue and WriteIniValue work on text held in memory,
 * while SettingsFile reads and writes a file on disk. Each file test builds its own temporary
 * folder, performs a write, then compares the bytes, modes or folder entries left behind. Two
 * kinds of refusal are kept apart: SettingsValueError for a value the format cannot carry,
 * SettingsWriteError for a file that cannot be replaced. After either one the old content must
 * still be there.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "common/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/file_text.h"

namespace orbx {
namespace {

TEST(SettingsText, ReadsIgnoreCaseOfSectionsAndKeys) {
    const std::string text = "; comment\r\n[path]\r\ndravikinstalldir = C:\\Games\\Dravik \r\n[SFX]\r\nCaption=Hi\r\n";
    EXPECT_EQ(ReadIniValue(text, "Path", "DravikInstallDir", "d"), "C:\\Games\\Dravik");
    EXPECT_EQ(ReadIniValue(text, "sfx", "CAPTION", "d"), "Hi");
    // The fallback comes back in three situations: the section exists without the key, the section
    // is absent, or the text is empty.
    EXPECT_EQ(ReadIniValue(text, "SFX", "Message", "<none>"), "<none>");
    EXPECT_EQ(ReadIniValue(text, "Other", "Caption", "d"), "d");
    EXPECT_EQ(ReadIniValue("", "Path", "X", ""), "");
    // "; comment\r\n" is 11 bytes long, so substr(11) starts at "[path]" and the mark sits
    // directly before the header. A reader that took the mark as part of that line would miss the
    // section and return "d".
    EXPECT_EQ(ReadIniValue("\xEF\xBB\xBF" + text.substr(11), "path", "DravikInstallDir", "d"), "C:\\Games\\Dravik");
}

// The value written is "v" in every case. On a replaced line the bytes up to and including "="
// stay and the rest goes, blanks too: "  x = 1  " becomes "  x =v" with its \r\n kept. A last line
// without an end gets one first, or the added text would run into it.
TEST(SettingsText, WritesChangeOnlyWhatTheyMust) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        std::string after;
    } cases[] = {
        {"replace in place, key spelling kept", "[a]\r\nKey=1\r\nother=2\r\n", "A", "key",
         "[a]\r\nKey=v\r\nother=2\r\n"},
        {"add at the end of its section", "[a]\nx=1\n\n[b]\ny=2\n", "a", "k", "[a]\nx=1\nk=v\n\n[b]\ny=2\n"},
        {"add the section at the end", "[a]\nx=1", "SFX", "k", "[a]\nx=1\n[SFX]\nk=v\n"},
        {"new file", "", "Path", "k", "[Path]\nk=v\n"},
        {"last line without end", "[a]\nx=1", "a", "k", "[a]\nx=1\nk=v\n"},
        {"other bytes stay", "junk \xff\r\n[a]\r\n  x = 1  \r\n", "a", "x", "junk \xff\r\n[a]\r\n  x =v\r\n"},
        // An editor's byte-order mark hides no section and stays in front.
        {"byte-order mark, first section", "\xEF\xBB\xBF[Path]\r\nk=1\r\n", "path", "k",
         "\xEF\xBB\xBF[Path]\r\nk=v\r\n"},
        {"byte-order mark, new section", "\xEF\xBB\xBF", "SFX", "k", "\xEF\xBB\xBF[SFX]\nk=v\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(WriteIniValue(c.before, c.section, c.key, "v"), c.after) << c.name;
}

// One mark is an editor's and is passed over; any further one is part of
// the first line, alike for the reader and the writer, so what is written
// reads back and every mark stays. A file of marks alone ends nothing.
TEST(SettingsText, ByteOrderMarksStayAsTheyWereAndAWrittenValueReadsBack) {
    const std::string mark = "\xEF\xBB\xBF";
    // With 0 or 1 mark the [SFX] header is recognised and its old value is replaced. With 2, the
    // second mark belongs to the first line, so that line is no header: the old value reads as
    // "none", and the written one needs a section of its own to be found.
    for (const std::size_t count : {0, 1, 2, 3, 100000}) {
        std::string marks;
        for (std::size_t i = 0; i < count; ++i) marks += mark;
        for (const std::string& rest : {std::string("[SFX]\r\nCaption=old\r\n"), std::string()}) {
            // The prefix test has to come before compare, which throws when its start lies beyond
            // the end of the string. Together they prove that no mark was lost and none added.
            const std::string written = WriteIniValue(marks + rest, "SFX", "Caption", "new");
            // Exactly the marks that were there, then what followed them.
            EXPECT_TRUE(written.starts_with(marks) && written.compare(marks.size(), 3, mark) != 0) << count;
            EXPECT_EQ(ReadIniValue(written, "SFX", "Caption", "none"), "new") << count;
            // The old value shows where its header is seen as one.
            EXPECT_EQ(ReadIniValue(marks + rest, "SFX", "Caption", "none"),
                      count <= 1 && !rest.empty() ? "old" : "none")
                << count;
        }
    }
}

// A value that the file could not give back as written is refused, naming
// the key, and the file keeps every byte: a line break in a folder name
// would otherwise start a section of its own.
TEST(SettingsFile, RefusesAValueThatCannotBeReadBackAndKeepsTheFile) {
    test::TempDir dir;
    const std::string before = "[Path]\r\nDefaultOutputDir=/out\r\n";
    // Binary mode keeps \r\n exact for the byte comparison, and the unnamed stream closes at the
    // end of the statement, so the content is on disk before the first write.
    std::ofstream(dir / "orbx.ini", std::ios::binary) << before;
    const SettingsFile settings = SettingsFile::InFolder(dir.path());
    const struct {
        std::string value;
        const char* fault;
    } refused[] = {
        {"inj\n[SFX]\nCaption=INJECTED", "holds a line break"},
        {"a\rCommandLine=evil", "holds a line break"},
        {"/out\r\n", "holds a line break"},
        {std::string("a\0b", 3), "holds a zero byte"},
        {" /out", "begins with a blank"},
        {"\t/out", "begins with a blank"},
        {"/out ", "ends with a blank"},
        {"/out\t", "ends with a blank"},
    };
    // "/out\r\n" must be reported as a line break, not as a trailing blank. The zero-byte value is
    // built with an explicit length of 3, since otherwise it would end at "a" and be acceptable.
    for (const auto& [value, fault] : refused) {
        try {
            settings.write("Path", "DefaultOutputDir", value);
            ADD_FAILURE() << "stored: " << value;
        } catch (const SettingsValueError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("Cannot store DefaultOutputDir in orbx.ini: its value ") + fault + ".");
        }
        EXPECT_EQ(test::ReadText(dir / "orbx.ini"), before) << value;
    }
    // The first refused value carried a [SFX] section with a Caption; the fallback shows that none
    // of it became a setting.
    EXPECT_EQ(settings.read("SFX", "Caption", "none"), "none");

    // Blanks, "=", ";" and "[" inside a value come back as they went in.
    for (const std::string value : {"/games/My Maps", "a=b", "[SFX]", "x ; y", "notepad.exe|><Readme.txt"}) {
        settings.write("Path", "DefaultOutputDir", value);
        EXPECT_EQ(settings.read("Path", "DefaultOutputDir", ""), value);
    }
}

TEST(SettingsFile, WritesThroughTheFileAndFindsItIgnoringCase) {
    test::TempDir dir;
    {
        std::ofstream(dir / "ORBX.INI") << "[Path]\nDravikInstallDir=/games\n";
    }
    auto settings = SettingsFile::InFolder(dir.path());
    EXPECT_EQ(settings.read("path", "dravikinstalldir", ""), "/games");
    settings.write("SFX", "Caption", "Install");
    // The existing line keeps its spelling and the new section follows it in the same ORBX.INI,
    // rather than in a second file with the lower-case name.
    EXPECT_EQ(test::ReadText(dir / "ORBX.INI"), "[Path]\nDravikInstallDir=/games\n[SFX]\nCaption=Install\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "orbx.ini"));
}

TEST(SettingsFile, AFailedWriteSaysWhereAndKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    test::TempDir dir;
    std::ofstream(dir / "orbx.ini") << "[a]\nx=1\n";
    // Without write permission the folder accepts no new entry, although the file in it keeps its
    // own mode. Read and execute remain, so the closing read still works.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    SettingsFile settings(dir / "orbx.ini");
    try {
        settings.write("a", "x", "2");
        FAIL() << "the write should fail";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + (dir / "orbx.ini").string());
    }
    EXPECT_EQ(settings.read("a", "x", ""), "1");
}

TEST(SettingsFile, AFailedWriteAsRootIsReportedToo) {
    test::TempDir dir;
    // A folder where the file should be makes the rename fail for anyone.
    std::filesystem::create_directories(dir / "orbx.ini" / "inside");
    SettingsFile settings(dir / "orbx.ini");
    EXPECT_THROW(settings.write("a", "x", "2"), SettingsWriteError);
    // The one entry left is the orbx.ini folder itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

TEST(SettingsFile, AReadOnlyFileIsRefusedAndKeptForEveryUser) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    std::ofstream(dir / "orbx.ini") << "[a]\nx=1\n";
    // Only the file is read-only; the folder still allows a rename over it. The refusal therefore
    // has to come from looking at the file's own mode, which also makes it hold for root.
    fs::permissions(dir / "orbx.ini", fs::perms::owner_read | fs::perms::group_read);
    SettingsFile settings(dir / "orbx.ini");
    try {
        settings.write("a", "x", "2");
        FAIL() << "a read-only file was replaced";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + (dir / "orbx.ini").string());
    }
    EXPECT_EQ(test::ReadText(dir / "orbx.ini"), "[a]\nx=1\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(SettingsFile, AWriteGoesThroughALinkAndKeepsThePermissions) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    fs::create_directories(dir / "shared");
    std::ofstream(dir / "shared/settings.ini") << "[a]\nx=1\n";
    // Mode 0640 differs from the 0644 a new file gets under umask 022, so a replacement that did
    // not copy the old mode would show.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dir / "shared/settings.ini", mode);
    // A relative link target is resolved from the folder holding the link, so this leads to the
    // file in shared.
    fs::create_symlink("shared/settings.ini", dir / "orbx.ini");
    // A stranger's link where a fixed temporary name would go must not be
    // followed.
    std::ofstream(dir / "victim") << "keep";
    fs::create_symlink(dir / "victim", dir / "shared/settings.ini.orbx-tmp");

    SettingsFile::InFolder(dir.path()).write("a", "x", "2");

    EXPECT_TRUE(fs::is_symlink(dir / "orbx.ini"));
    EXPECT_EQ(test::ReadText(dir / "shared/settings.ini"), "[a]\nx=2\n");
    EXPECT_EQ(fs::status(dir / "shared/settings.ini").permissions(), mode);
    EXPECT_EQ(test::ReadText(dir / "victim"), "keep");
    // The two entries are settings.ini and the planted link, so the write left no temporary file
    // beside its real target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), {}), 2);
}

TEST(SettingsFile, ANewFileGetsTheUsualPermissions) {
    test::TempDir dir;
    // The umask belongs to the whole process, so it is fixed for this one write and then put back.
    // With 022, a new file's 0666 becomes 0644, the mode expected below.
    const mode_t mask = ::umask(022);
    SettingsFile(dir / "orbx.ini").write("Path", "DefaultMapDir", "/maps");
    ::umask(mask);
    EXPECT_EQ(std::filesystem::status(dir / "orbx.ini").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

}  // namespace
}  // namespace orbx
