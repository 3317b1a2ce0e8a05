#pragma once
// The application object. An error that no handler catches is caught where
// the event is dispatched, shown in the error box, and the program goes on.

#include <QApplication>

#include "ui/user_dialogs.h"

namespace orbx::ui {

class OrbxApplication final : public QApplication {
public:
    OrbxApplication(int& argc, char** argv);

    // Where uncaught errors are shown; nothing is shown while none is set.
    void setErrorDialogs(UserDialogs* dialogs) { errorDialogs_ = dialogs; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    UserDialogs* errorDialogs_ = nullptr;
};

}  // namespace orbx::ui
