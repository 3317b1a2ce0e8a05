#include "ui/start/application.h"

#include <cstdint>
#include <cstdlib>

#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include "platform/window/system_font.h"

#ifdef ORBX_WITH_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace orbx::ui {

bool IsToolkitOption(std::string_view arg) {
    // The options Qt's application objects and its platform plugins read,
    // each with one dash or two, a value after "=" or as the next argument.
    static constexpr std::string_view kOptions[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin",   "qmljsdebugger", "qwindowgeometry",
        "qwindowicon", "qwindowtitle",    "reverse",       "session",  "display",       "geometry",
        "style",    "stylesheet",         "widgetcount",   "testability", "dialogs",    "fontengine",
        "darkmode", "nograb",             "dograb",        "sync",     "name",          "title",
        "visual"};
    if (!arg.starts_with("-")) return false;
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    arg = arg.substr(0, arg.find('='));
    for (const std::string_view option : kOptions)
        if (arg == option) return true;
    return false;
}

namespace {

// Every dialog, message box and chooser, and our windows that ask for a
// title bar with no minimise or maximise button; not the main window.
bool IsDialogFrame(const QWidget& window) {
    if (!window.isWindow()) return false;
    const Qt::WindowFlags flags = window.windowFlags();
    const bool customFrame = (flags & Qt::CustomizeWindowHint) &&
                             !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    return customFrame || qobject_cast<const QDialog*>(&window);
}

// A dialog's frame offers moving and closing, never minimising: a dialog
// minimised while its owner is hidden (Setup Directories at the first
// start) leaves no window to bring back, and one minimised over the main
// window leaves that window blocked with nothing to answer. Qt describes a
// title bar without buttons by its functions alone, so window managers draw
// every button; the decorations are told here as well, before the window
// is mapped.
void SetDialogFrameHints(QWidget& window) {
#ifdef ORBX_WITH_XCB
    // The offscreen platform answers for X11 too, without a connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    static constexpr char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
    if (!atom) return;
    enum : std::uint32_t { kFunctions = 1, kDecorations = 2 };
    enum : std::uint32_t { kResize = 2, kMove = 4, kClose = 32 };
    enum : std::uint32_t { kBorder = 2, kResizeHandle = 4, kTitle = 8 };
    const bool resizable = window.minimumSize() != window.maximumSize();
    const std::uint32_t hints[5] = {kFunctions | kDecorations, kMove | kClose | (resizable ? kResize : 0u),
                                    kBorder | kTitle | (resizable ? kResizeHandle : 0u), 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atom->atom,
                        atom->atom, 32, 5, hints);
    xcb_flush(connection);
    std::free(atom);
#else
    static_cast<void>(window);
#endif
}

}  // namespace

OrbxApplication::OrbxApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The title stays out of setApplicationDisplayName, which would append
    // it to every window caption on some desktops.
    setApplicationName(QStringLiteral("orbanex"));
    setApplicationVersion(QStringLiteral("1.4"));
    // Every window is laid out in pixels for a font 11 pixels high: the
    // desktop's default face at that size keeps captions inside their
    // controls.
    QFont standard = font();
    if (const QString face = SystemMessageFontFamily(); !face.isEmpty()) standard.setFamily(face);
    standard.setPixelSize(11);
    setFont(standard);
}

bool OrbxApplication::notify(QObject* receiver, QEvent* event) {
    if ((event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange) && receiver->isWidgetType() &&
        IsDialogFrame(*static_cast<QWidget*>(receiver))) {
        auto* window = static_cast<QWidget*>(receiver);
        // Sent before the window is mapped, when the window manager reads the hints.
        if (event->type() == QEvent::Show) SetDialogFrameHints(*window);
        // Some window managers (openbox) keep their minimise button whatever
        // the hints say: a dialog minimised there comes back at once.
        if (event->type() == QEvent::WindowStateChange && (window->windowState() & Qt::WindowMinimized))
            QTimer::singleShot(0, window, [window] {
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                window->raise();
                window->activateWindow();
            });
    }
    ++depth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (errorDialogs_) ShowUncaughtError(*errorDialogs_, std::current_exception());
    }
    return false;
}

}  // namespace orbx::ui
