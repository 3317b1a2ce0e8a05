#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/running_marker.h"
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
    std::filesystem::create_directories(dir / "open");
    ::chmod((dir / "open").c_str(), 01777);  // as /tmp is: anyone may plant a marker there
    const bool canGiveAway = ::geteuid() == 0 && ::chown((dir / "foreign").c_str(), 65534, 65534) == 0;
    struct Case {
        const char* folder;
        const char* reasonHolds;
    } cases[] = {
        {"missing", "No such file or directory"},
        {"file", "is not a folder"},
        {"link", "is not a folder"},
        {"foreign", "belongs to another user"},
        {"open", "is open to other users (mode 777)"},
    };
    for (const Case& c : cases) {
        if (std::string(c.folder) == "foreign" && !canGiveAway) continue;  // only root can hand a folder over
        const MarkerRegistration r = RunningMarker::Register(dir / c.folder);
        EXPECT_EQ(r.outcome, Outcome::Unavailable) << c.folder;
        EXPECT_FALSE(r.marker) << c.folder;
        EXPECT_NE(r.reason.find((dir / c.folder).string()), std::string::npos) << r.reason;
        EXPECT_NE(r.reason.find(c.reasonHolds), std::string::npos) << r.reason;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "real" / kRunningMarkerName));
}

// Sets an environment variable for one test, or unsets it with nothing.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

unsigned ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(RunningMarker, WithoutARuntimeFolderAPlantedLinkChangesNothingAndTheGuardStillWorks) {
    // Another user plants "<tmp>/orbx-<uid>" as a link to a folder of theirs
    // (or of the system's) before this user first starts.
    test::TempDir tmp;
    std::filesystem::create_directories(tmp / "victim");
    ::chmod((tmp / "victim").c_str(), 0755);
    const std::string stem = "orbx-" + std::to_string(::geteuid());
    std::filesystem::create_directory_symlink(tmp / "victim", tmp / stem);
    ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedVariable temporary("TMPDIR", tmp.path().c_str());

    const std::filesystem::path folder = RunningMarker::DefaultFolder();
    EXPECT_EQ(ModeOf(tmp / "victim"), 0755u) << "the link's target was made private";
    EXPECT_EQ(folder, tmp / (stem + "-1"));
    EXPECT_EQ(ModeOf(folder), 0700u);
    auto first = RunningMarker::Register(folder);
    ASSERT_EQ(first.outcome, Outcome::Registered) << first.reason;
    // A later start comes to the same folder and finds the marker held.
    const MarkerFolder again = RunningMarker::ChooseDefaultFolder();
    EXPECT_EQ(again.folder, folder);
    ASSERT_EQ(again.passedOver.size(), 1u);
    EXPECT_EQ(again.passedOver[0], (tmp / stem).string() + " is a link (of user " + std::to_string(::geteuid()) +
                                       "), which is not followed");
    EXPECT_EQ(RunningMarker::Register(again.folder).outcome, Outcome::HeldByAnother);
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "victim"));
}

TEST(RunningMarker, TheFallbackFolderPassesOverWhatIsNotPrivatelyOurs) {
    test::TempDir tmp;
    { std::ofstream(tmp / "m") << "a file"; }
    std::filesystem::create_directories(tmp / "m-1");
    ::chmod((tmp / "m-1").c_str(), 0755);  // ours, but others may look in
    std::vector<std::string> expected = {(tmp / "m").string() + " is not a folder (of user " +
                                             std::to_string(::geteuid()) + ")",
                                         (tmp / "m-1").string() + " is open to other users (mode 755)"};
    std::string made = "m-2";
    // Only the superuser can hand a folder to someone else.
    std::filesystem::create_directories(tmp / "m-2");
    if (::geteuid() == 0 && ::chown((tmp / "m-2").c_str(), 65534, 65534) == 0) {
        ::chmod((tmp / "m-2").c_str(), 0700);
        expected.push_back((tmp / "m-2").string() + " belongs to another user (user 65534)");
        made = "m-3";
    } else {
        std::filesystem::remove(tmp / "m-2");
    }
    const MarkerFolder chosen = RunningMarker::PrivateFolderIn(tmp.path(), "m");
    EXPECT_EQ(chosen.folder, tmp / made);
    EXPECT_EQ(chosen.passedOver, expected);
    EXPECT_EQ(ModeOf(tmp / "m-1"), 0755u);
    EXPECT_EQ(ModeOf(tmp / made), 0700u);
    EXPECT_EQ(RunningMarker::PrivateFolderIn(tmp.path(), "m").folder, tmp / made);

    // Nothing will do: no folder, and every name said why.
    test::TempDir full;
    for (int i = 0; i < 100; ++i) {
        const std::string name = i == 0 ? "f" : "f-" + std::to_string(i);
        std::ofstream(full / name) << "x";
    }
    const MarkerFolder none = RunningMarker::PrivateFolderIn(full.path(), "f");
    EXPECT_TRUE(none.folder.empty());
    EXPECT_EQ(none.passedOver.size(), 100u);
    EXPECT_EQ(RunningMarker::Register(none.folder).outcome, Outcome::Unavailable);
}

// A child process that reports through one pipe and takes orders through
// another, one letter at a time.
class Child {
public:
    explicit Child(const std::function<void(Child&)>& body) {
        if (::pipe(up_) != 0 || ::pipe(down_) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            body(*this);
            ::_exit(0);
        }
    }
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
    static char Read(int fd) {
        char letter = 0;
        return ::read(fd, &letter, 1) == 1 ? letter : '?';
    }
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
        self.Await();
        r.marker.reset();
        self.Tell('E');
        self.Await();
    });
    ASSERT_EQ(first.Hear(), 'R');

    Child second([&](Child& self) {
        bool held = false;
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
    ASSERT_EQ(first.Hear(), 'E');

    Child third([&](Child& self) {
        MarkerRegistration r = RunningMarker::Register(dir.path());
        self.Tell(Letter(r));
        self.Await();
    });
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
    holder.reset();  // killed: no destruction step runs
    EXPECT_TRUE(std::filesystem::exists(dir / kRunningMarkerName));  // left behind, yet no longer locked
    EXPECT_EQ(RunningMarker::Register(dir.path()).outcome, Outcome::Registered);
}

}  // namespace
}  // namespace orbx
