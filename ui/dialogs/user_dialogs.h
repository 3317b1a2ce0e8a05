#pragma once
// Everything that waits for the user outside our own windows: message boxes,
// file and folder choosers, and running one of our dialogs modally. The
// windows reach the user only through this interface, so a test can script
// the answers and read back every message without a real modal loop.

#include <cstddef>
#include <exception>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

#include "common/messages.h"
#include "ui/start/application_title.h"
#include "ui/chooser/chooser_setup.h"

class QDialog;

namespace orbx::ui {

// How many names a message box lists before it counts the rest ("and 15
// more"): a box's worth, on any screen.
inline constexpr std::size_t kNamedInABox = 10;

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // A message box with one OK button and the icon of its kind; returns once
    // the user has closed it.
    virtual void showMessage(MessageKind kind, const QString& text) = 0;

    // Nothing when the user cancels.
    virtual std::optional<ChosenFile> chooseOpenFile(const FileChooserSetup& setup) = 0;
    virtual std::optional<ChosenFile> chooseSaveFile(const FileChooserSetup& setup) = 0;
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& startFolder) = 0;

    // Shows one of our dialogs modally; returns its result (QDialog::Accepted
    // or QDialog::Rejected).
    virtual int runModal(QDialog& dialog) = 0;

    // The application's end request: from now on every box, chooser and
    // modal dialog closes at once as cancelled, so nothing waits for a user.
    virtual void requestEnd() = 0;
    virtual bool endRequested() const = 0;
};

// The real boxes and choosers. A message box never grows past the screen:
// a text taller than the screen is cut where the screen ends.
class QtUserDialogs final : public UserDialogs {
public:
    void showMessage(MessageKind kind, const QString& text) override;
    std::optional<ChosenFile> chooseOpenFile(const FileChooserSetup& setup) override;
    std::optional<ChosenFile> chooseSaveFile(const FileChooserSetup& setup) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& startFolder) override;
    int runModal(QDialog& dialog) override;
    void requestEnd() override { endRequested_ = true; }
    bool endRequested() const override { return endRequested_; }

private:
    bool endRequested_ = false;
};

// The analysis's messages, shown as message boxes (the file a message
// concerns is not shown in the windows).
class DialogsMessageSink final : public MessageSink {
public:
    explicit DialogsMessageSink(UserDialogs& dialogs) : dialogs_(dialogs) {}
    void showMessage(MessageKind kind, const std::string& text, const std::string& concerning) override;

private:
    UserDialogs& dialogs_;
};

// The text shown for an error that no handler caught.
QString UncaughtErrorText(std::exception_ptr error);

// Shows an error that no handler caught in the error box; the program goes on.
void ShowUncaughtError(UserDialogs& dialogs, std::exception_ptr error);

// Runs a handler the way the event dispatch does: an error that escapes it
// ends the handler and is shown in the error box.
template <typename Handler>
void RunHandler(UserDialogs& dialogs, Handler&& handler) {
    try {
        handler();
    } catch (...) {
        ShowUncaughtError(dialogs, std::current_exception());
    }
}

// A slot that runs a window's handler the way the event dispatch does.
template <typename Window>
auto HandlerSlot(UserDialogs& dialogs, Window* window, void (Window::*handler)()) {
    return [&dialogs, window, handler] { RunHandler(dialogs, [&] { (window->*handler)(); }); };
}

// A "Description (*.a;*.b)|*.a;*.b" filter in the form Qt's choosers take.
QStringList QtNameFilters(const QString& filter);

}  // namespace orbx::ui
