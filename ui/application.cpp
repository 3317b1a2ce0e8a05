#include "ui/application.h"

namespace orbx::ui {

OrbxApplication::OrbxApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The title stays out of setApplicationDisplayName, which would append
    // it to every window caption on some desktops.
    setApplicationName(QStringLiteral("orbanex"));
    setApplicationVersion(QStringLiteral("1.4"));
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
