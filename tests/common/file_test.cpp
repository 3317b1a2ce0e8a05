/*
 * Exercises the POSIX side of file reading and writing: reads from a pipe under signals, a
 * windowed file source, and writes that replace a file. The file cases work in a temporary folder
 * of their own and compare the bytes found there afterwards. The signal handler and the umask
 * belong to the whole process, so the tests that change them save the old value first and put it
 * back at the end.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/file.h"
#include "common/named_files.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;

// An empty handler is enough: SIG_IGN would drop the signal without interrupting the read, and the
// default action would end the process.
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
    // Taken before the writer starts, so that the signals go to the thread blocked in the read and
    // not to the writer itself.
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        // Owned inside the thread, so the write end closes when the lambda returns; while it
        // stayed open, the last read below would block instead of reporting the end.
        File writing(ends[1]);
        for (const char* piece : {"first ", "second ", "third"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(writing.write(std::string_view(piece)));
        }
    });
    // The three pieces together: 6 + 7 + 5 = 18 bytes.
    std::string got(18, '\0');
    const auto n = reading.read(std::as_writable_bytes(std::span(got)));
    // Joined before the old handler returns, since a late SIGUSR1 under the default action would
    // kill the process.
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
    // i * 31 alone repeats every 256 bytes; adding i / 977 shifts the pattern, so bytes copied
    // from a wrong offset show up as a difference.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 977);
    test::WriteText(dir / "f", bytes);

    FileSource source(dir / "f");
    ASSERT_TRUE(source.isOpen());
    EXPECT_EQ(source.size(), bytes.size());
    std::string copy(200000, '\0');
    ASSERT_TRUE(source.CopyOut(7, std::as_writable_bytes(std::span(copy))));
    EXPECT_EQ(copy, bytes.substr(7, copy.size()));
    // A view is one contiguous stretch, so one byte more than the window gives an empty view,
    // while CopyOut above takes a longer range.
    EXPECT_TRUE(source.View(0, source.window() + 1).empty());
    const auto view = source.View(bytes.size() - 10, 10);
    ASSERT_EQ(view.size(), 10u);
    EXPECT_EQ(std::memcmp(view.data(), bytes.data() + bytes.size() - 10, 10), 0);
    // Ten bytes remain from this offset, so asking for eleven must fail rather than copy a part.
    std::byte past[11];
    EXPECT_FALSE(source.CopyOut(bytes.size() - 10, past));
    EXPECT_TRUE(source.close());

    EXPECT_FALSE(FileSource(dir / "none").isOpen());
}

TEST(WriteReplacing, NeverWritesThroughALinkThatIsNotOurs) {
    test::TempDir dir;
    test::WriteText(dir / "victim", "someone else's");
    test::WriteText(dir / "ours-target", "old");
    // A link of a stranger's (as on a shared folder), and one of our own.
    fs::create_symlink(dir / "victim", dir / "planted");
    fs::create_symlink(dir / "ours-target", dir / "ours");
    // lchown changes the link itself, not the victim it points to.
    const bool canGiveAway = ::lchown((dir / "planted").c_str(), 65534, 65534) == 0;
    if (!canGiveAway) GTEST_SKIP() << "only the superuser can make a link that is someone else's";

    const std::string_view bytes[] = {"new ", "bytes"};
    ASSERT_TRUE(WriteReplacing(dir / "planted", bytes, AtALink::FollowOurs, false));
    EXPECT_EQ(test::ReadText(dir / "victim"), "someone else's");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "planted")));
    EXPECT_EQ(test::ReadText(dir / "planted"), "new bytes");

    ASSERT_TRUE(WriteReplacing(dir / "ours", bytes, AtALink::FollowOurs, false));
    EXPECT_TRUE(fs::is_symlink(dir / "ours"));
    EXPECT_EQ(test::ReadText(dir / "ours-target"), "new bytes");

    // Asked to replace, even our own link goes.
    ASSERT_TRUE(WriteReplacing(dir / "ours", bytes, AtALink::Replace, false));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "ours")));
    EXPECT_EQ(test::ReadText(dir / "ours-target"), "new bytes");
    // The exact listing also shows that no temporary file stays behind.
    EXPECT_EQ(test::FolderNames(dir.path()), (std::vector<std::string>{"ours", "ours-target", "planted", "victim"}));
}

TEST(WriteReplacing, ANewFileGetsItsModeLessTheUmaskWhichStaysAsItWas) {
    test::TempDir dir;
    const std::string_view bytes[] = {"x"};
    const mode_t saved = ::umask(0);
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        ::umask(mask);
        // A new name for each mask, because the mode is checked on a file that did not exist
        // before.
        const fs::path file = dir / ("file" + std::to_string(mask));
        ASSERT_TRUE(WriteReplacing(file, bytes, AtALink::Replace, false));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // For example, 0666 less 027 is 0640.
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << mask;
        EXPECT_EQ(CurrentUmask(), mask);
        // umask() returns the mask it replaces, so setting the same value again reads it without
        // changing it.
        EXPECT_EQ(::umask(mask), mask);
    }
    ::umask(saved);
}

}  // namespace
}  // namespace orbx
