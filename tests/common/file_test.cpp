#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/file.h"
#include "common/named_files.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void Ignore(int) {}

// A pipe gives its bytes as they are written, and a signal without
// SA_RESTART interrupts the blocked read: the file class still returns
// everything asked for, in one call, and then reports the end.
TEST(File, ReadsThroughShortAndInterruptedReads) {
    struct sigaction action {};
    action.sa_handler = Ignore;  // no SA_RESTART: read() fails with EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    File reading(ends[0]);
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        File writing(ends[1]);
        for (const char* piece : {"first ", "second ", "third"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(writing.write(std::string_view(piece)));
        }
    });
    std::string got(18, '\0');
    const auto n = reading.read(std::as_writable_bytes(std::span(got)));
    writer.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, got.size());
    EXPECT_EQ(got, "first second third");
    std::byte more[4];
    EXPECT_EQ(reading.read(more), std::optional<std::size_t>(0));
}

TEST(File, SourceCopiesPastItsWindowAndRefusesWhatTheFileLacks) {
    test::TempDir dir;
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 977);
    Spit(dir / "f", bytes);

    FileSource source(dir / "f");
    ASSERT_TRUE(source.isOpen());
    EXPECT_EQ(source.size(), bytes.size());
    std::string copy(200000, '\0');
    ASSERT_TRUE(source.CopyOut(7, std::as_writable_bytes(std::span(copy))));
    EXPECT_EQ(copy, bytes.substr(7, copy.size()));
    EXPECT_TRUE(source.View(0, source.window() + 1).empty());
    const auto view = source.View(bytes.size() - 10, 10);
    ASSERT_EQ(view.size(), 10u);
    EXPECT_EQ(std::memcmp(view.data(), bytes.data() + bytes.size() - 10, 10), 0);
    std::byte past[11];
    EXPECT_FALSE(source.CopyOut(bytes.size() - 10, past));
    EXPECT_TRUE(source.close());

    EXPECT_FALSE(FileSource(dir / "none").isOpen());
}

TEST(ReplacingFile, PutsTheNewFileInPlaceOnlyOnCommit) {
    test::TempDir dir;
    const fs::path target = dir / "list.txt";
    Spit(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    {
        ReplacingFile abandoned(target);
        ASSERT_TRUE(abandoned.isOpen());
        EXPECT_EQ(abandoned.temporaryPath().parent_path(), dir.path());
        EXPECT_TRUE(abandoned.file().write(std::string_view("half")));
    }
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"list.txt"});

    ReplacingFile replacing(target);
    ASSERT_TRUE(replacing.isOpen());
    ASSERT_TRUE(replacing.takePermissionsOf(target));
    ASSERT_TRUE(replacing.file().write(std::string_view("new")));
    ASSERT_TRUE(replacing.commit(true));
    EXPECT_EQ(Slurp(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"list.txt"});

    // A folder where the file should go: the rename fails, nothing is left.
    fs::create_directories(dir / "folder" / "inside");
    ReplacingFile blocked(dir / "folder");
    ASSERT_TRUE(blocked.isOpen());
    EXPECT_FALSE(blocked.commit());
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"folder", "list.txt"}));
}


TEST(StagedFile, IsMadeUnderAShortNameAndPutInPlaceByOneRename) {
    test::TempDir dir;
    const std::string longName = std::string(251, 'n') + ".zip";  // 255 bytes, as long as names get
    const fs::path target = dir / longName;
    Spit(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    {
        std::string error;
        auto abandoned = StagedFile::Begin(target, error);
        ASSERT_TRUE(abandoned) << error;
        EXPECT_EQ(abandoned->path().filename(), "new.zip");
        EXPECT_TRUE(IsStagingName(abandoned->path().parent_path().filename().string()));
        EXPECT_TRUE(abandoned->create(target).write(std::string_view("half")));
    }
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{longName});

    std::string error;
    auto staged = StagedFile::Begin(target, error);
    ASSERT_TRUE(staged) << error;
    File file = staged->create(target);
    ASSERT_TRUE(file.write(std::string_view("new")));
    ASSERT_TRUE(file.close());
    ASSERT_TRUE(staged->commit(error)) << error;
    staged.reset();
    EXPECT_EQ(Slurp(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{longName});

    // A folder that takes no new entry is named with the reason.
    fs::create_directories(dir / "locked");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0500), 0);
    if (::access((dir / "locked").c_str(), W_OK) != 0) {
        EXPECT_FALSE(StagedFile::Begin(dir / "locked/a.zip", error));
        EXPECT_EQ(error, (dir / "locked").string() + ": Permission denied");
    }
    ::chmod((dir / "locked").c_str(), 0700);
}

TEST(StagedFile, ADeadWritersFolderGoesAndNothingElse) {
    test::TempDir dir;
    // Left by a writer that was killed: its lock is free.
    fs::create_directories(dir / ".orbx-staging-dead01");
    Spit(dir / ".orbx-staging-dead01/writer.lock", "");
    Spit(dir / ".orbx-staging-dead01/new.zip", std::string(1000, 'x'));
    // A writer at work, in this very process.
    std::string error;
    auto alive = StagedFile::Begin(dir / "busy.zip", error);
    ASSERT_TRUE(alive) << error;
    const std::string aliveName = alive->path().parent_path().filename().string();
    // A name like ours that leads elsewhere, a folder whose writer has not
    // locked it yet, and someone else's entries.
    fs::create_directories(dir / "elsewhere");
    Spit(dir / "elsewhere/writer.lock", "");
    Spit(dir / "elsewhere/keep.txt", "keep");
    fs::create_directory_symlink(dir / "elsewhere", dir / ".orbx-staging-link01");
    fs::create_directories(dir / ".orbx-staging-fresh1");
    fs::create_directories(dir / ".orbx-other");
    Spit(dir / "a.zip", "archive");

    RemoveDeadStaging(dir.path());
    std::vector<std::string> left = {".orbx-other", ".orbx-staging-fresh1", ".orbx-staging-link01", aliveName, "a.zip",
                                     "elsewhere"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(dir.path()), left);
    EXPECT_EQ(Slurp(dir / "elsewhere/keep.txt"), "keep");

    alive.reset();
    EXPECT_FALSE(fs::exists(dir / aliveName));
    EXPECT_FALSE(IsStagingName(".orbx-other"));
    EXPECT_FALSE(IsStagingName("a.zip"));
}

TEST(WriteReplacing, NeverWritesThroughALinkThatIsNotOurs) {
    test::TempDir dir;
    Spit(dir / "victim", "someone else's");
    Spit(dir / "ours-target", "old");
    // A link of a stranger's (as on a shared folder), and one of our own.
    fs::create_symlink(dir / "victim", dir / "planted");
    fs::create_symlink(dir / "ours-target", dir / "ours");
    const bool canGiveAway = ::lchown((dir / "planted").c_str(), 65534, 65534) == 0;
    if (!canGiveAway) GTEST_SKIP() << "only the superuser can make a link that is someone else's";

    const std::string_view bytes[] = {"new ", "bytes"};
    ASSERT_TRUE(WriteReplacing(dir / "planted", bytes, AtALink::FollowOurs, false));
    EXPECT_EQ(Slurp(dir / "victim"), "someone else's");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "planted")));
    EXPECT_EQ(Slurp(dir / "planted"), "new bytes");

    ASSERT_TRUE(WriteReplacing(dir / "ours", bytes, AtALink::FollowOurs, false));
    EXPECT_TRUE(fs::is_symlink(dir / "ours"));
    EXPECT_EQ(Slurp(dir / "ours-target"), "new bytes");

    // Asked to replace, even our own link goes.
    ASSERT_TRUE(WriteReplacing(dir / "ours", bytes, AtALink::Replace, false));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "ours")));
    EXPECT_EQ(Slurp(dir / "ours-target"), "new bytes");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"ours", "ours-target", "planted", "victim"}));
}

TEST(WriteReplacing, ANewFileGetsItsModeLessTheUmaskWhichStaysAsItWas) {
    test::TempDir dir;
    const std::string_view bytes[] = {"x"};
    const mode_t saved = ::umask(0);
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        ::umask(mask);
        const fs::path file = dir / ("file" + std::to_string(mask));
        ASSERT_TRUE(WriteReplacing(file, bytes, AtALink::Replace, false));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << mask;
        EXPECT_EQ(CurrentUmask(), mask);
        EXPECT_EQ(::umask(mask), mask);
    }
    ::umask(saved);
}

}  // namespace
}  // namespace orbx
