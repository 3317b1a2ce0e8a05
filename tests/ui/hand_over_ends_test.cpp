// A second start hands its files to the running window: they load as their
// Load commands would, in order, once the window is free, and nothing
// passes between instances of different users.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSignalSpy>

#include "app/hand_over_message.h"
#include "tests/ui/support.h"
#include "ui/start/hand_over_ends.h"

namespace orbx::uitest {

namespace fs = std::filesystem;
namespace {

constexpr uid_t kNobody = 65534;

// Runs the event loop until done() or the time is up.
bool RunUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A second start, on a thread of its own so that the window's event loop
// runs meanwhile.
struct SecondStart {
    SecondStart(std::string address, std::vector<fs::path> files)
        : thread([this, address = std::move(address), files = std::move(files)] {
              result = ui::HandOverFiles(address, files, 5000);
              done = true;
          }) {}
    ~SecondStart() { thread.join(); }
    ui::HandOverResult result;
    std::atomic<bool> done = false;
    std::thread thread;
};

class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(ws.maps / "dm1.bsp", CompiledMapBytes("", {"city/wall1"}, {}));
        WriteBytes(ws.folder() / "a.dml", "dm1.bsp\r\n");
        WriteBytes(ws.folder() / "b.dil", "/main/readme.txt\r\n");
        ASSERT_EQ(receiver.Listen(address), "");
        ui::TakeHandOvers(receiver, *form, form.dialogs, [this] { return idle; });
    }

    Workspace ws;
    TempDir markers;
    FormHarness form{ws.folder(), markers.path()};
    std::string address = HandOverAddress(markers.path());
    ui::HandOverReceiver receiver;
    bool idle = true;
};

TEST_F(HandOver, BothFilesLoadOnceTheWindowIsFree) {
    // A command is under way: the files wait for it.
    idle = false;
    SecondStart second(address, {ws.folder() / "a.dml", ws.folder() / "b.dil"});
    ASSERT_TRUE(RunUntil([&] { return second.done.load(); }));
    EXPECT_TRUE(second.result.taken) << second.result.reason;
    RunUntil([] { return false; }, 500);
    EXPECT_TRUE(form.MapItems().isEmpty());
    EXPECT_TRUE(form->isVisible()) << "the window came to the front";

    idle = true;
    ASSERT_TRUE(RunUntil([&] { return !form.IncludeItems().isEmpty(); }));
    EXPECT_EQ(form.MapItems(), QStringList{"dm1.bsp"});
    EXPECT_EQ(form.IncludeItems(), QStringList{"/main/readme.txt"});
    EXPECT_EQ(form.Packages(), (std::vector<std::string>{"/main/maps/dm1.bsp", "/main/readme.txt",
                                                         "/main/textures/city/wall1.tga"}));
}

TEST_F(HandOver, AFileThatCannotBeReadIsToldAsItsLoadWouldTellIt) {
    SecondStart second(address, {ws.folder() / "gone.dml", ws.folder() / "notes.txt"});
    ASSERT_TRUE(RunUntil([&] { return second.done.load() && form.dialogs.messages.size() >= 2; }));
    EXPECT_TRUE(second.result.taken) << second.result.reason;
    ASSERT_EQ(form.dialogs.messages.size(), 2u);
    EXPECT_TRUE(form.dialogs.messages[0].text.contains("notes.txt")) << form.dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(form.dialogs.messages[1].text.contains("gone.dml")) << form.dialogs.messages[1].text.toStdString();
}

TEST_F(HandOver, NobodyListeningIsSaid) {
    TempDir empty;
    const ui::HandOverResult result = ui::HandOverFiles(HandOverAddress(empty.path()), {}, 300);
    EXPECT_FALSE(result.taken);
    EXPECT_NE(result.reason.find("no running instance"), std::string::npos) << result.reason;
}

// Waits for a child process while the event loop runs; its exit status.
int WaitForChild(pid_t child) {
    int status = 0;
    RunUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 15000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    path.copy(where.sun_path, sizeof where.sun_path - 1);
    return where;
}

TEST_F(HandOver, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Open the way to the socket, as a careless folder would.
    ::chmod(markers.path().c_str(), 0777);
    ::chmod(address.c_str(), 0777);
    const std::string message = EncodeHandOver({ws.folder() / "a.dml"});
    const sockaddr_un where = AddressOf(address);
    QSignalSpy handed(&receiver, &ui::HandOverReceiver::HandedOver);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls that are safe after a fork, then out.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) ::_exit(11);
        if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) ::_exit(0);  // refused at once
        char answer[16];
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 5000) != 1) ::_exit(12);
        ::_exit(::read(fd, answer, sizeof answer) > 0 ? 13 : 0);
    }
    EXPECT_EQ(WaitForChild(child), 0) << "10, 11: no test; 12: left waiting; 13: an answer came";
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(handed.count(), 0);
    EXPECT_TRUE(form.MapItems().isEmpty());
}

TEST(HandOverTo, AnInstanceOfAnotherUserGetsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir shared;
    ::chmod(shared.path().c_str(), 0777);
    const std::string address = HandOverAddress(shared.path());
    const sockaddr_un where = AddressOf(address);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user's listener that says it took whatever comes.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 1) != 0)
            ::_exit(11);
        if (::write(ready[1], "r", 1) != 1) ::_exit(12);
        const int peer = ::accept(fd, nullptr, nullptr);
        if (peer < 0) ::_exit(13);
        // The other end may have hung up already: then nothing came either.
        if (::send(peer, kHandOverTaken.data(), kHandOverTaken.size(), MSG_NOSIGNAL) < 0) ::_exit(0);
        char bytes[64];
        pollfd wait{peer, POLLIN, 0};
        // Anything sent to it, files or not, is a fault.
        if (::poll(&wait, 1, 2000) == 1 && ::read(peer, bytes, sizeof bytes) > 0) ::_exit(15);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const ui::HandOverResult result = ui::HandOverFiles(address, {"/secret/plans.dml"}, 3000);
    EXPECT_FALSE(result.taken);
    EXPECT_NE(result.reason.find("another user"), std::string::npos) << result.reason;
    EXPECT_EQ(WaitForChild(child), 0) << "10 to 13: no test; 15: the files were sent";
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace orbx::uitest
