#pragma once
// The application object. An error that no handler catches is caught where
// the event is dispatched, shown in the error box, and the program goes on.

#include <string_view>

#include <QApplication>

#include "ui/dialogs/user_dialogs.h"

namespace orbx::ui {

// Whether arg is one of the toolkit's own options, which the application
// object takes out of the arguments ("-platform offscreen",
// "--style=fusion"). Judged before that object exists, so that any other
// option is refused without a display.
bool IsToolkitOption(std::string_view arg);

class OrbxApplication final : public QApplication {
public:
    OrbxApplication(int& argc, char** argv);

    // Where uncaught errors are shown; nothing is shown while none is set.
    void setErrorDialogs(UserDialogs* dialogs) { errorDialogs_ = dialogs; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Whether the event being handled came straight from the main event
    // loop: no handler is under way beneath it (no modal dialog, no pack or
    // scan handling pending events).
    bool AtEventLoopTop() const { return depth_ <= 1; }

private:
    UserDialogs* errorDialogs_ = nullptr;
    int depth_ = 0;
};

}  // namespace orbx::ui
