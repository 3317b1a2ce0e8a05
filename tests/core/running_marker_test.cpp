/*
 * Checks that a running marker in a folder admits one holder at a time, and that a second start is
 * blocked by the lock of a living process, not by the marker file being there.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "app/running_marker.h"
#include "helpers.h"

namespace orbx {
namespace {

TEST(RunningMarker, OnlyOneInstanceAtATime) {
    test::TempDir dir;
    auto first = RunningMarker::Register(dir.path());
    ASSERT_TRUE(first);
    EXPECT_FALSE(RunningMarker::Register(dir.path()));
    EXPECT_FALSE(RunningMarker::Register(dir.path()));  // a third start is refused too
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(dir / kRunningMarkerName));
    EXPECT_TRUE(RunningMarker::Register(dir.path()));
}

TEST(RunningMarker, AKilledInstanceDoesNotBlockTheNextStart) {
    test::TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto marker = RunningMarker::Register(dir.path());
        char ok = marker ? 'y' : 'n';
        (void)::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    // Blocks until the child has reported, so the parent's attempt cannot come before the child's.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_FALSE(RunningMarker::Register(dir.path()));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL runs no destructor, so the file stays; waitpid returned only once the child had
    // ended and its lock was free.
    EXPECT_TRUE(std::filesystem::exists(dir / kRunningMarkerName));  // left behind, yet no longer locked
    EXPECT_TRUE(RunningMarker::Register(dir.path()));
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace orbx
