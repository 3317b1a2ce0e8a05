// The main window's size and place under a real window manager: the sizes
// of the "&Window" menu are the frame's, and the frame is centred on the
// screen, from the first showing on. The program starts its own X server
// (Xvfb) and window manager (openbox); without them every test is skipped,
// saying why.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "tests/ui/support.h"
#include "ui/application.h"

namespace orbx::uitest {
namespace {

std::string gNoDisplay;  // why the tests cannot run, when they cannot

std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// An X server and a window manager for the length of the run.
class Desktop {
public:
    ~Desktop() {
        for (pid_t pid : {windowManager_, server_}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        if (!readyFile_.empty()) std::filesystem::remove(readyFile_, ec);
    }

    // Empty when the display is up with the window manager running.
    std::string Start() {
        const auto xvfb = FindProgram("Xvfb");
        if (!xvfb) return "Xvfb is not installed (scripts/install-deps installs it)";
        const auto openbox = FindProgram("openbox");
        if (!openbox) return "openbox is not installed (scripts/install-deps installs it)";

        int displayPipe[2];
        if (::pipe(displayPipe) != 0) return "no pipe for the display number";
        server_ = ::fork();
        if (server_ == 0) {
            ::close(displayPipe[0]);
            const std::string fd = std::to_string(displayPipe[1]);
            ::execl(xvfb->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                    "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(displayPipe[1]);
        std::string number;
        char c;
        while (::read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(displayPipe[0]);
        if (number.empty()) return "Xvfb did not start";
        const std::string display = ":" + number;
        ::setenv("DISPLAY", display.c_str(), 1);

        // openbox runs its start-up command once it manages the screen.
        readyFile_ = std::filesystem::temp_directory_path() / ("orbx-wm-ready-" + std::to_string(::getpid()));
        windowManager_ = ::fork();
        if (windowManager_ == 0) {
            const std::string startup = "touch " + readyFile_.string();
            ::execl(openbox->c_str(), "openbox", "--sm-disable", "--startup", startup.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int waited = 0; waited < 300; ++waited) {
            if (std::filesystem::exists(readyFile_)) return {};
            if (::waitpid(windowManager_, nullptr, WNOHANG) == windowManager_) {
                windowManager_ = -1;
                return "openbox ended at start";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "openbox did not start within 15 seconds";
    }

private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::filesystem::path readyFile_;
};

class WindowFrame : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gNoDisplay.empty()) GTEST_SKIP() << gNoDisplay;
    }

    // Shows the window and waits until the window manager has framed it and
    // the frame has come to rest at the expected place.
    static void ShowAndSettle(ui::TMainForm& form, const QRect& expected) {
        form.show();
        // The checks that follow say what went wrong if it never comes to rest.
        static_cast<void>(QTest::qWaitFor([&] { return form.frameGeometry() == expected; }, 5000));
        QTest::qWait(200);  // nothing moves it afterwards
    }
};

TEST_F(WindowFrame, TheFirstShowingIs640By480FrameIncludedAndCentred) {
    Workspace ws;
    TempDir markers;
    FormHarness form(ws.folder(), markers.path());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    ASSERT_EQ(screen, QSize(1280, 1024));
    const QRect expected((1280 - 640) / 2, (1024 - 480) / 2, 640, 480);
    ShowAndSettle(*form, expected);
    const QMargins frame = form->windowHandle()->frameMargins();
    ASSERT_FALSE(frame.isNull()) << "the window manager drew no frame";
    EXPECT_EQ(form->frameGeometry(), expected);
    EXPECT_EQ(form->size(), QSize(640 - frame.left() - frame.right(), 480 - frame.top() - frame.bottom()));
}

struct Preset {
    const char* item;
    QSize screen;
    QRect frame;
};

class WindowPresets : public WindowFrame, public ::testing::WithParamInterface<Preset> {};

TEST_P(WindowPresets, SizeTheFrameAndCentreItHalvingTowardZero) {
    const Preset p = GetParam();
    Workspace ws;
    TempDir markers;
    FormHarness form(ws.folder(), markers.path(), [p] { return p.screen; });
    ShowAndSettle(*form, QRect((p.screen.width() - 640) / 2, (p.screen.height() - 480) / 2, 640, 480));
    ASSERT_FALSE(form->windowHandle()->frameMargins().isNull());

    form->findChild<QAction*>(p.item)->trigger();
    static_cast<void>(QTest::qWaitFor([&] { return form->frameGeometry() == p.frame; }, 5000));
    EXPECT_EQ(form->frameGeometry(), p.frame);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPresets,
                         ::testing::Values(Preset{"MMWindow800", {1024, 768}, {112, 84, 800, 600}},
                                           Preset{"MMWindow1024", {1280, 1024}, {128, 128, 1024, 768}},
                                           Preset{"MMWindow640", {1023, 768}, {191, 144, 640, 480}}),
                         [](const auto& info) {
                             return std::string(info.param.item) + "OnScreen" +
                                    std::to_string(info.param.screen.width());
                         });

}  // namespace
}  // namespace orbx::uitest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    orbx::uitest::Desktop desktop;
    orbx::uitest::gNoDisplay = desktop.Start();
    if (orbx::uitest::gNoDisplay.empty())
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    else
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int result;
    {
        orbx::ui::OrbxApplication application(argc, argv);
        application.setQuitOnLastWindowClosed(false);
        result = RUN_ALL_TESTS();
    }
    return result;
}
