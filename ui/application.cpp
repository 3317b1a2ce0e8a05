#include "ui/application.h"

#include <QFont>

namespace orbx::ui {

OrbxApplication::OrbxApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The title stays out of setApplicationDisplayName, which would append
    // it to every window caption on some desktops.
    setApplicationName(QStringLiteral("orbanex"));
    setApplicationVersion(QStringLiteral("1.4"));
    // Every window is laid out in pixels for a font 11 pixels high: the
    // desktop's default face at that size keeps captions inside their
    // controls.
    QFont standard = font();
    standard.setPixelSize(11);
    setFont(standard);
}

bool OrbxApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (errorDialogs_) ShowUncaughtError(*errorDialogs_, std::current_exception());
    }
    return false;
}

}  // namespace orbx::ui
