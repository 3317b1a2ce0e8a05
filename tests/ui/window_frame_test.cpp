// The main window's size and place under a real window manager: the sizes
// of the "&Window" menu are the frame's, and the frame is centred on the
// screen, from the first showing on. The program starts its own X server
// (Xvfb) and window manager (openbox); without them every test is skipped,
// saying why.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "tests/ui/support.h"
#include "tests/ui/test_main.h"
#include "ui/start/application.h"
#include "ui/dialogs/form_path.h"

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

// The window system's view of a window: its _MOTIF_WM_HINTS and whether it is mapped.
struct XWindowState {
    std::vector<std::uint32_t> hints;
    bool viewable = false;
};

XWindowState ReadXWindow(const QWidget& window) {
    XWindowState state;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    static constexpr char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, atom->atom, atom->atom, 0, 5), nullptr)) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        state.hints.assign(values, values + xcb_get_property_value_length(reply) / 4);
        std::free(reply);
    }
    std::free(atom);
    if (xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr)) {
        state.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
    }
    return state;
}

// What a window manager's minimise button does: asks for the iconic state.
void AskToMinimise(const QWidget& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    static constexpr char kName[] = "WM_CHANGE_STATE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = atom->atom;
    message.data.data32[0] = 3;  // IconicState
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    std::free(atom);
}

class MinimisedSeen final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && (static_cast<QWidget*>(watched)->windowState() & Qt::WindowMinimized))
            seen = true;
        return false;
    }
    bool seen = false;
};

TEST_F(WindowFrame, SetupDirectoriesAtTheFirstStartTellsItsFrameAndCannotBeMinimisedAway) {
    TempDir working;
    RunTimeState state;
    state.workingFolder = working.path();
    ui::ScriptedDialogs dialogs;
    // Alone on the screen, as start-up shows it before the main window.
    ui::TFormPath setup(state, dialogs);
    ASSERT_TRUE(setup.IsFirstStart());
    setup.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !setup.windowHandle()->frameMargins().isNull(); }, 5000));
    QTest::qWait(200);
    const XWindowState shown = ReadXWindow(setup);
    // Functions and decorations; move and close; border and title.
    EXPECT_EQ(shown.hints, (std::vector<std::uint32_t>{0x3, 0x24, 0xa, 0, 0}));
    EXPECT_TRUE(shown.viewable);

    MinimisedSeen minimised;
    setup.installEventFilter(&minimised);
    AskToMinimise(setup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return minimised.seen; }, 5000)) << "the window manager minimised nothing";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !(setup.windowState() & Qt::WindowMinimized) && ReadXWindow(setup).viewable; }, 5000));
    EXPECT_TRUE(setup.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPresets,
                         ::testing::Values(Preset{"MMWindow800", {1024, 768}, {112, 84, 800, 600}},
                                           Preset{"MMWindow1024", {1280, 1024}, {128, 128, 1024, 768}},
                                           Preset{"MMWindow640", {1023, 768}, {191, 144, 640, 480}}),
                         [](const auto& info) {
                             return std::string(info.param.item) + "OnScreen" +
                                    std::to_string(info.param.screen.width());
                         });

// The display these tests need, started before the application object
// and stopped at the program's end.
void StartDesktop() {
    static Desktop desktop;
    gNoDisplay = desktop.Start();
    ::setenv("QT_QPA_PLATFORM", gNoDisplay.empty() ? "xcb" : "offscreen", 1);
}

[[maybe_unused]] const bool kDesktopRegistered = RunBeforeApplication(&StartDesktop);

}  // namespace
}  // namespace orbx::uitest
