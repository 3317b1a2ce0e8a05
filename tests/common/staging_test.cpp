// The file layer's staging and replacing, on every platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/file.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;

// Windows keeps no mode bits: there the modes checked are what a file
// reads as (0600).
void SetMode(const fs::path& path, unsigned mode) {
#ifndef _WIN32
    ASSERT_TRUE(SetModeOf(path, mode));
#else
    (void)path;
    (void)mode;
#endif
}

void ExpectMode(const fs::path& path, unsigned mode) {
    const auto facts = FactsOf(path, true);
    ASSERT_TRUE(facts);
#ifdef _WIN32
    mode = 0600;
#endif
    EXPECT_EQ(facts->mode, mode);
}

// Windows lets only some users make links; without one, the case is left out.
bool MakeFolderLink(const fs::path& to, const fs::path& link) {
    std::error_code ec;
    fs::create_directory_symlink(to, link, ec);
    return !ec;
}

TEST(ReplacingFile, PutsTheNewFileInPlaceOnlyOnCommit) {
    test::TempDir dir;
    const fs::path target = dir / "list.txt";
    test::WriteText(target, "old");
    SetMode(target, 0640);

    {
        ReplacingFile abandoned(target);
        ASSERT_TRUE(abandoned.isOpen());
        EXPECT_EQ(abandoned.temporaryPath().parent_path(), dir.path());
        EXPECT_TRUE(abandoned.file().write(std::string_view("half")));
    }
    EXPECT_EQ(test::ReadText(target), "old");
    EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{"list.txt"});

    ReplacingFile replacing(target);
    ASSERT_TRUE(replacing.isOpen());
    ASSERT_TRUE(replacing.takePermissionsOf(target));
    ASSERT_TRUE(replacing.file().write(std::string_view("new")));
    ASSERT_TRUE(replacing.commit(true));
    EXPECT_EQ(test::ReadText(target), "new");
    ExpectMode(target, 0640);
    EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{"list.txt"});

    // A folder where the file should go: the rename fails, nothing is left.
    fs::create_directories(dir / "folder" / "inside");
    ReplacingFile blocked(dir / "folder");
    ASSERT_TRUE(blocked.isOpen());
    EXPECT_FALSE(blocked.commit());
    EXPECT_EQ(test::FolderNames(dir.path()), (std::vector<std::string>{"folder", "list.txt"}));
}

TEST(StagedFile, IsMadeUnderAShortNameAndPutInPlaceByOneRename) {
    test::TempDir dir;
    const std::string longName = std::string(251, 'n') + ".zip";  // 255 bytes, as long as names get
    const fs::path target = dir / longName;
    test::WriteText(target, "old");
    SetMode(target, 0640);
    {
        std::string error;
        auto abandoned = StagedFile::Begin(target, error);
        ASSERT_TRUE(abandoned) << error;
        EXPECT_EQ(abandoned->path().filename(), "new.zip");
        EXPECT_TRUE(IsStagingName(abandoned->path().parent_path().filename().string()));
        EXPECT_TRUE(abandoned->create(target).write(std::string_view("half")));
    }
    EXPECT_EQ(test::ReadText(target), "old");
    EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{longName});

    std::string error;
    auto staged = StagedFile::Begin(target, error);
    ASSERT_TRUE(staged) << error;
    File file = staged->create(target);
    ASSERT_TRUE(file.write(std::string_view("new")));
    ASSERT_TRUE(file.close());
    ASSERT_TRUE(staged->commit(error)) << error;
    staged.reset();
    EXPECT_EQ(test::ReadText(target), "new");
    ExpectMode(target, 0640);
    EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{longName});

    // A folder that is not there is named with the reason.
    EXPECT_FALSE(StagedFile::Begin(dir / "gone/a.zip", error));
    EXPECT_EQ(error, (dir / "gone").string() + ": No such file or directory");
#ifndef _WIN32
    // And one that takes no new entry.
    fs::create_directories(dir / "locked");
    ASSERT_TRUE(SetModeOf(dir / "locked", 0500));
    if (!UserMayWrite(dir / "locked")) {
        EXPECT_FALSE(StagedFile::Begin(dir / "locked/a.zip", error));
        EXPECT_EQ(error, (dir / "locked").string() + ": Permission denied");
    }
    SetModeOf(dir / "locked", 0700);
#endif
}

#ifndef _WIN32
// Another user plants a link at the archive's name, leading to a file of
// theirs that anyone may write, or leaves such a file there: the new
// archive gets a new file's mode, never one that lets them append to it.
TEST(StagedFile, OnlyTheUsersOwnFileAtTheNamePassesOnItsMode) {
    struct Case {
        const char* name;
        bool link;
        bool strangers;
    } cases[] = {{"link to the user's own file", true, false},
                 {"link to a stranger's file", true, true},
                 {"stranger's file", false, true}};
    const mode_t saved = ::umask(022);
    for (const Case& c : cases) {
        // Made by create, or by a writer of its own that made it private.
        for (const bool made : {true, false}) {
            test::TempDir dir;
            const fs::path planted = c.link ? dir / "evil.zip" : dir / "map.zip";
            test::WriteText(planted, "theirs");
            ASSERT_TRUE(SetModeOf(planted, 0666));
            if (c.strangers && ::chown(planted.c_str(), 65534, 65534) != 0) continue;  // only root can
            if (c.link) fs::create_symlink(planted, dir / "map.zip");
            std::string error;
            auto staged = StagedFile::Begin(dir / "map.zip", error);
            ASSERT_TRUE(staged) << error;
            File file = made ? staged->create(dir / "map.zip") : File::CreateNew(staged->path(), 0600);
            ASSERT_TRUE(file.write(std::string_view("ours")));
            ASSERT_TRUE(file.close());
            ASSERT_TRUE(staged->commit(error)) << error;
            const auto facts = FactsOf(dir / "map.zip", false);
            ASSERT_TRUE(facts);
            EXPECT_TRUE(facts->regular) << c.name;
            EXPECT_EQ(facts->mode, made ? 0644u : 0600u) << c.name << (made ? ", made by create" : "");
            if (c.link) {
                EXPECT_EQ(test::ReadText(planted), "theirs");
                ExpectMode(planted, 0666);
            }
        }
    }
    ::umask(saved);
}

TEST(ReplacingFile, TakesNoModeThroughALink) {
    const mode_t saved = ::umask(022);
    test::TempDir dir;
    test::WriteText(dir / "open.txt", "x");
    ASSERT_TRUE(SetModeOf(dir / "open.txt", 0666));
    fs::create_symlink(dir / "open.txt", dir / "list.txt");
    ReplacingFile replacing(dir / "list.txt");
    ASSERT_TRUE(replacing.takePermissionsOf(dir / "list.txt"));
    ASSERT_TRUE(replacing.commit());
    ExpectMode(dir / "list.txt", 0644);
    ExpectMode(dir / "open.txt", 0666);
    ::umask(saved);
}
#endif

TEST(StagedFile, ADeadWritersFolderGoesAndNothingElse) {
    test::TempDir dir;
    // Left by a writer that was killed: its lock is free.
    fs::create_directories(dir / ".orbx-staging-dead01");
    test::WriteText(dir / ".orbx-staging-dead01/writer.lock", "");
    test::WriteText(dir / ".orbx-staging-dead01/new.zip", std::string(1000, 'x'));
    // A writer at work, in this very process.
    std::string error;
    auto alive = StagedFile::Begin(dir / "busy.zip", error);
    ASSERT_TRUE(alive) << error;
    const std::string aliveName = alive->path().parent_path().filename().string();
    // A name like ours that leads elsewhere, a folder whose writer has not
    // locked it yet, and someone else's entries.
    fs::create_directories(dir / "elsewhere");
    test::WriteText(dir / "elsewhere/writer.lock", "");
    test::WriteText(dir / "elsewhere/keep.txt", "keep");
    const bool linked = MakeFolderLink(dir / "elsewhere", dir / ".orbx-staging-link01");
    fs::create_directories(dir / ".orbx-staging-fresh1");
    fs::create_directories(dir / ".orbx-other");
    test::WriteText(dir / "a.zip", "archive");
    // Left by a writer killed before it made its lock, long ago; and an old
    // one without a lock that holds something after all.
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    fs::create_directories(dir / ".orbx-staging-nolock");
    fs::last_write_time(dir / ".orbx-staging-nolock", longAgo);
    fs::create_directories(dir / ".orbx-staging-filled");
    test::WriteText(dir / ".orbx-staging-filled/keep.txt", "keep");
    fs::last_write_time(dir / ".orbx-staging-filled", longAgo);

    RemoveDeadStaging(dir.path());
    std::vector<std::string> left = {".orbx-other",        ".orbx-staging-filled", ".orbx-staging-fresh1",
                                     aliveName,            "a.zip",                "elsewhere"};
    if (linked) left.push_back(".orbx-staging-link01");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(test::FolderNames(dir.path()), left);
    EXPECT_EQ(test::ReadText(dir / "elsewhere/keep.txt"), "keep");

    alive.reset();
    EXPECT_FALSE(fs::exists(dir / aliveName));
    EXPECT_FALSE(IsStagingName(".orbx-other"));
    EXPECT_FALSE(IsStagingName("a.zip"));
}

}  // namespace
}  // namespace orbx
