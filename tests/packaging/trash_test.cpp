/*
 * Checks that trashed files arrive with their contents and a matching .trashinfo record, and that
 * refused files stay where they were. The first tests call MoveToTrash with the environment
 * pointed at a scratch folder, so the trash is expected in data/Trash below it. The parameterized
 * test calls MoveToTrashIn with a top folder instead, which each case first prepares in its own
 * way. ScratchHome is declared after TempDir, so the environment is restored before the folder
 * object is destroyed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>

#include <unistd.h>

#include "platform/trash.h"
#include "support.h"

namespace orbx {
namespace fs = std::filesystem;
namespace {

// The home trash under a scratch folder, for one test.
class ScratchHome {
public:
    // Copies each old value into a string before setenv runs, since the pointer from getenv may
    // not outlive a change. An unset variable is kept as nullopt, apart from one set to an empty
    // value.
    explicit ScratchHome(const fs::path& home) {
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    }
    ~ScratchHome() {
        for (const auto& [name, value] : saved_) {
            // A variable that was unset is removed again, because an empty value is not the same
            // as none.
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }

private:
    // The names are string literals, so keeping bare pointers to them is enough.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(Trash, MovesFilesWithARecordOfWhereTheyWere) {
    test::TempDir dir;
    ScratchHome home(dir.path());
    fs::create_directories(dir / "out");
    test::WriteBytes(dir / "out/pack.zip", "first");
    // The folder sub must exist, or the system could not resolve sub/.. in the next path.
    fs::create_directories(dir / "sub");
    ASSERT_TRUE(MoveToTrash(dir / "sub/../out/pack.zip"));
    test::WriteBytes(dir / "out/pack.zip", "second");
    ASSERT_TRUE(MoveToTrash(dir / "out/pack.zip"));
    EXPECT_FALSE(MoveToTrash(dir / "out/pack.zip"));  // nothing left to move
    EXPECT_FALSE(MoveToTrash(dir / "out"));              // folders are not ours to trash
    EXPECT_FALSE(fs::exists(dir / "out/pack.zip"));

    const fs::path trash = dir / "data/Trash";
    // Compared by contents, not by name: the second pack.zip meets a taken name, and this test
    // leaves open which one it gets instead.
    std::multiset<std::string> contents;
    for (const auto& entry : fs::directory_iterator(trash / "files")) contents.insert(test::ReadBytes(entry.path()));
    EXPECT_EQ(contents, (std::multiset<std::string>{"first", "second"}));
    const std::string info = test::ReadBytes(trash / "info/pack.zip.trashinfo");
    // The newlines on both sides make this match a whole line, so the recorded path must be
    // absolute and free of the sub/.. it was given with.
    EXPECT_NE(info.find("\nPath=" + (dir / "out/pack.zip").string() + "\n"), std::string::npos) << info;
}

// A build that converts map.zip each time trashes map.exe each time: the
// thousand numbered names taken, the next ones still find a free name.
TEST(Trash, AThousandTrashedFilesOfOneNameLeaveRoomForMore) {
    test::TempDir dir;
    ScratchHome home(dir.path());
    const fs::path trash = dir / "data/Trash";
    fs::create_directories(trash / "info");
    fs::create_directories(trash / "files");
    // Takes map.exe, then map.exe.2 up to map.exe.1000, both as files and as records, so that
    // neither folder offers a free name in the series.
    for (unsigned i = 1; i <= 1000; ++i) {
        const std::string name = i == 1 ? "map.exe" : "map.exe." + std::to_string(i);
        test::WriteBytes(trash / "info" / (name + ".trashinfo"), "[Trash Info]\n");
        test::WriteBytes(trash / "files" / name, "old");
    }
    std::set<std::string> trashed;
    for (const char* build : {"build 1001", "build 1002"}) {
        test::WriteBytes(dir / "map.exe", build);
        const TrashOutcome outcome = MoveToTrash(dir / "map.exe");
        ASSERT_TRUE(outcome) << outcome.reason;
        EXPECT_FALSE(fs::exists(dir / "map.exe"));
        for (const auto& entry : fs::directory_iterator(trash / "files")) {
            const std::string name = entry.path().filename().string();
            // The part of the name after 1001- is not known beforehand, so the new file is found
            // by its contents, which differ for each build and from "old".
            if (test::ReadBytes(entry.path()) != build) continue;
            EXPECT_TRUE(name.starts_with("map.exe.1001-")) << name;
            EXPECT_TRUE(fs::exists(trash / "info" / (name + ".trashinfo"))) << name;
            trashed.insert(name);
        }
    }
    // Two different names show that the second build did not take the first one's place. This also
    // catches a build whose file was not found at all, as the loop above would pass without
    // checking anything.
    EXPECT_EQ(trashed.size(), 2u);
}

TEST(Trash, ANameThatIsNotUtf8GoesAsItIsAndNoOtherFileWithIt) {
    test::TempDir dir;
    ScratchHome home(dir.path());
    // A lone 0xE9 byte is é in Latin-1 but not valid UTF-8. The neighbour's name has the bytes EF
    // BF BD there, the UTF-8 form of the replacement character, so a move that decoded the name
    // would hit the wrong file.
    const fs::path latin1 = dir / "caf\xe9.zip";
    test::WriteBytes(latin1, "x");
    test::WriteBytes(dir / "caf\xef\xbf\xbd.zip", "another file");  // what a text decoder would make of it
    EXPECT_TRUE(MoveToTrash(latin1));
    EXPECT_FALSE(fs::exists(latin1));
    EXPECT_EQ(test::ReadBytes(dir / "data/Trash/files/caf\xe9.zip"), "x");
    EXPECT_EQ(test::ReadBytes(dir / "caf\xef\xbf\xbd.zip"), "another file");
}

// A shared file system's top folder, as another user may have prepared it:
// only a real ".Trash" with the sticky bit, or a real ".Trash-<uid>" of the
// user's own with mode 700, takes the file.
struct TopFolderCase {
    // Also becomes part of the test's name, so it must be unique and made of characters GoogleTest
    // accepts there.
    const char* name;
    // Runs once both folders exist and before the archive is written.
    std::function<void(const fs::path& top, const fs::path& elsewhere)> prepare;
    std::string usedTrash;  // below the top folder; empty: the file stays
    const char* why;        // in the reason when it stays
};

// Must stay above kTopFolderCases: objects in one source file are initialized in order, and the
// cases build their folder names from this string.
const std::string kUid = std::to_string(::geteuid());

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const TopFolderCase& c, std::ostream* out) { *out << c.name; }

class TrashOnASharedFileSystem : public ::testing::TestWithParam<TopFolderCase> {};

// Each case must end in one of two ways: the file is in the expected trash with its record, or it
// is untouched and the reason says why. In both, nothing may appear in the folder that stands for
// another user's.
TEST_P(TrashOnASharedFileSystem, UsesOnlyAFolderNobodyElseControls) {
    const TopFolderCase& c = GetParam();
    test::TempDir dir;
    const fs::path top = dir / "top";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(top / "maps");
    fs::create_directories(elsewhere);
    c.prepare(top, elsewhere);
    // GTEST_SKIP inside prepare returns only from that lambda, so the test has to stop here
    // itself.
    if (IsSkipped()) return;
    const fs::path zip = top / "maps/pack.zip";
    test::WriteBytes(zip, "the user's archive");

    // No home trash is given, so the top folder is the only place the file can go.
    const TrashOutcome outcome = MoveToTrashIn(zip, TrashPlaces{std::nullopt, top});
    // This also guards c.why, which is null in the cases that expect a move and must not reach
    // find.
    if (!c.usedTrash.empty()) {
        ASSERT_TRUE(outcome) << outcome.reason;
        const fs::path trash = top / c.usedTrash;
        EXPECT_EQ(test::ReadBytes(trash / "files/pack.zip"), "the user's archive");
        // Counted from the top folder, as the rules ask of a shared trash.
        EXPECT_NE(test::ReadBytes(trash / "info/pack.zip.trashinfo").find("\nPath=maps/pack.zip\n"),
                  std::string::npos);
        if (c.usedTrash.starts_with(".Trash-")) {
            // The mask drops bits such as set-group-ID, which a new folder can inherit; the rest
            // must be exactly 700.
            EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
        }
    } else {
        EXPECT_FALSE(outcome);
        EXPECT_NE(outcome.reason.find(c.why), std::string::npos) << outcome.reason;
        EXPECT_EQ(test::ReadBytes(zip), "the user's archive");
    }
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "something reached the other user's folder";
}

void Link(const fs::path& top, const std::string& name, const fs::path& to) { fs::create_directory_symlink(to, top / name); }

const std::vector<TopFolderCase> kTopFolderCases = {
        TopFolderCase{"NothingThereMakesAPrivateTrash", [](const fs::path&, const fs::path&) {},
                      ".Trash-" + kUid, nullptr},
        TopFolderCase{"PlantedLink",
                      [](const fs::path& top, const fs::path& elsewhere) { Link(top, ".Trash-" + kUid, elsewhere); },
                      "", "is a link, which is not followed"},
        TopFolderCase{"AnotherUsersFolder",
                      [](const fs::path& top, const fs::path&) {
                          fs::create_directory(top / (".Trash-" + kUid));
                          // Mode 700 leaves the owner as the only thing wrong, so the refusal must
                          // come from the ownership check.
                          fs::permissions(top / (".Trash-" + kUid), fs::perms::owner_all);
                          // Any user ID other than the runner's own will do. Giving a folder away
                          // needs privileges, so an ordinary user's run skips this case.
                          if (::chown((top / (".Trash-" + kUid)).c_str(), ::geteuid() + 4242, ::getegid()) != 0)
                              GTEST_SKIP() << "only root can give a folder to another user";
                      },
                      "", "belongs to another user"},
        TopFolderCase{"OpenToOthers",
                      [](const fs::path& top, const fs::path&) {
                          fs::create_directory(top / (".Trash-" + kUid));
                          // 700 for the owner plus 007 for others gives the 707 in the expected
                          // reason. Set explicitly, because the umask would alter the mode of a
                          // newly created folder.
                          fs::permissions(top / (".Trash-" + kUid), fs::perms::owner_all | fs::perms::others_all);
                      },
                      "", "is open to other users (mode 707)"},
        TopFolderCase{"StickySharedTrash",
                      [](const fs::path& top, const fs::path&) {
                          fs::create_directory(top / ".Trash");
                          // Mode 1777, as on a shared temporary folder. The user's own subfolder
                          // is not prepared, so the move has to create it.
                          fs::permissions(top / ".Trash", fs::perms::all | fs::perms::sticky_bit);
                      },
                      ".Trash/" + kUid, nullptr},
        TopFolderCase{"SharedTrashWithoutStickyBitIsPassedOver",
                      [](const fs::path& top, const fs::path&) { fs::create_directory(top / ".Trash"); },
                      ".Trash-" + kUid, nullptr},
        TopFolderCase{"SharedTrashLinkAndPlantedLink",
                      [](const fs::path& top, const fs::path& elsewhere) {
                          Link(top, ".Trash", elsewhere);
                          // With both names taken by links there is nothing to fall back on, and
                          // the reason must still mention the first one.
                          Link(top, ".Trash-" + kUid, elsewhere);
                      },
                      "", ".Trash is a link"},
};

// Names the tests after their cases; by default they would only be numbered.
INSTANTIATE_TEST_SUITE_P(Cases, TrashOnASharedFileSystem, ::testing::ValuesIn(kTopFolderCases),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orbx
