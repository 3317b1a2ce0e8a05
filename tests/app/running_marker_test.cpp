/*
 * Checks that a marker file in a folder admits one running instance at a time, and that a folder
 * unfit to hold it is reported as such and not as a second instance. The simple cases register
 * twice within the test process. The race and the kill need real processes, so forked children
 * register there, and each sends its outcome back as one letter. Blocking reads on pipes fix the
 * order of the steps, so no test relies on sleeping.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "app/running_marker.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

using Outcome = MarkerRegistration::Outcome;

TEST(RunningMarker, OnlyOneInstanceAtATime) {
    test::TempDir dir;
    auto first = RunningMarker::Register(dir.path());
    ASSERT_EQ(first.outcome, Outcome::Registered);
    ASSERT_TRUE(first.marker);
    EXPECT_EQ(RunningMarker::Register(dir.path()).outcome, Outcome::HeldByAnother);
    EXPECT_EQ(RunningMarker::Register(dir.path()).outcome, Outcome::HeldByAnother);  // a third start too
    // Destroying the marker ends the hold and removes the file, so the registration below starts
    // from an empty folder.
    first.marker.reset();
    EXPECT_FALSE(std::filesystem::exists(dir / kRunningMarkerName));
    EXPECT_EQ(RunningMarker::Register(dir.path()).outcome, Outcome::Registered);
}

TEST(RunningMarker, AFolderThatCannotHoldTheMarkerIsNotAnotherInstance) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    { std::ofstream(dir / "file") << "x"; }
    std::filesystem::create_directories(dir / "foreign");
    // Changing the owner needs root. For other users the flag stays false and the "foreign" case
    // is skipped.
    const bool canGiveAway = ::geteuid() == 0 && ::chown((dir / "foreign").c_str(), 65534, 65534) == 0;
    struct Case {
        const char* folder;
        const char* reasonHolds;
    } cases[] = {
        {"missing", "No such file or directory"},
        {"file", "is not a folder"},
        {"link", "is not a folder"},
        {"foreign", "belongs to another user"},
    };
    for (const Case& c : cases) {
        if (std::string(c.folder) == "foreign" && !canGiveAway) continue;  // only root can hand a folder over
        const MarkerRegistration r = RunningMarker::Register(dir / c.folder);
        EXPECT_EQ(r.outcome, Outcome::Unavailable) << c.folder;
        EXPECT_FALSE(r.marker) << c.folder;
        // The reason has to name the folder as it was passed in, so for "link" the path of the
        // link and not of its target.
        EXPECT_NE(r.reason.find((dir / c.folder).string()), std::string::npos) << r.reason;
        EXPECT_NE(r.reason.find(c.reasonHolds), std::string::npos) << r.reason;
    }
    // The link leads to a usable folder, so a registration that followed it would have left a
    // marker here.
    EXPECT_FALSE(std::filesystem::exists(dir / "real" / kRunningMarkerName));
}

// A child process that reports through one pipe and takes orders through
// another, one letter at a time.
class Child {
public:
    // Both pipes must exist before the fork, so that parent and child share them.
    explicit Child(const std::function<void(Child&)>& body) {
        if (::pipe(up_) != 0 || ::pipe(down_) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child never returns into the test body: _exit ends it without destroying the
            // objects copied from the test, which still belong to the parent.
            body(*this);
            ::_exit(0);
        }
    }
    // Kills the child wherever it is blocked, then waits for it, so the process is gone and its
    // locks are released once the destructor returns.
    ~Child() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        for (int fd : {up_[0], up_[1], down_[0], down_[1]}) ::close(fd);
    }
    // From the child.
    void Tell(char letter) { (void)!::write(up_[1], &letter, 1); }
    char Await() { return Read(down_[0]); }
    // From the test.
    char Hear() { return Read(up_[0]); }
    void Order(char letter) { (void)!::write(down_[1], &letter, 1); }

private:
    // Blocks until a letter arrives; this is what puts the processes in step. End of file or an
    // error gives '?', which matches none of the expected letters.
    static char Read(int fd) {
        char letter = 0;
        return ::read(fd, &letter, 1) == 1 ? letter : '?';
    }
    // Index 0 is the read end and 1 the write end; up_ runs from child to test, down_ from test to
    // child.
    int up_[2];
    int down_[2];
    pid_t pid_ = -1;
};

char Letter(const MarkerRegistration& r) {
    switch (r.outcome) {
    case Outcome::Registered: return 'R';
    case Outcome::HeldByAnother: return 'H';
    case Outcome::Unavailable: return 'U';
    }
    return '?';
}

TEST(RunningMarker, AnInstanceThatOpenedTheMarkerAsItsHolderEndedDoesNotRunBesideTheNext) {
    // First holds the marker; second opens it and is held before its lock;
    // first ends, removing the file; third makes and locks a new one; only
    // then does second take its lock, on a file that is no longer the marker.
    test::TempDir dir;
    Child first([&](Child& self) {
        MarkerRegistration r = RunningMarker::Register(dir.path());
        self.Tell(Letter(r));
        // The marker stays held while the child waits here, because r is still alive.
        self.Await();
        r.marker.reset();
        self.Tell('E');
        self.Await();
    });
    ASSERT_EQ(first.Hear(), 'R');

    Child second([&](Child& self) {
        bool held = false;
        // The callback runs inside Register, before the lock is taken. Only its first call pauses;
        // a later one returns at once, so Register can try again without waiting for an order
        // nobody sends.
        MarkerRegistration r = RunningMarker::Register(dir.path(), [&] {
            if (held) return;
            held = true;
            self.Tell('O');
            self.Await();
        });
        self.Tell(Letter(r));
        self.Await();
    });
    ASSERT_EQ(second.Hear(), 'O');

    first.Order('e');
    // The letter is sent after the reset, so the old marker file is gone before third starts.
    ASSERT_EQ(first.Hear(), 'E');

    Child third([&](Child& self) {
        MarkerRegistration r = RunningMarker::Register(dir.path());
        self.Tell(Letter(r));
        self.Await();
    });
    // Hearing 'R' proves that third holds the new file before second is let go.
    EXPECT_EQ(third.Hear(), 'R');

    second.Order('g');
    EXPECT_EQ(second.Hear(), 'H') << "two instances would run at once";
}

TEST(RunningMarker, AKilledInstanceDoesNotBlockTheNextStart) {
    test::TempDir dir;
    auto holder = std::make_unique<Child>([&](Child& self) {
        MarkerRegistration r = RunningMarker::Register(dir.path());
        self.Tell(Letter(r));
        self.Await();
    });
    ASSERT_EQ(holder->Hear(), 'R');
    EXPECT_EQ(RunningMarker::Register(dir.path()).outcome, Outcome::HeldByAnother);
    // SIGKILL leaves the marker's destructor unrun, so only the system's release of the lock can
    // free the place.
    holder.reset();  // killed: no destruction step runs
    EXPECT_TRUE(std::filesystem::exists(dir / kRunningMarkerName));  // left behind, yet no longer locked
    EXPECT_EQ(RunningMarker::Register(dir.path()).outcome, Outcome::Registered);
}

}  // namespace
}  // namespace orbx
