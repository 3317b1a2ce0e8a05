#pragma once
// How the program's parts talk to whoever drives them: message boxes and
// the busy window. The windows show them; the command-line companion prints
// them; tests record them.

#include <string>

namespace orbx {

enum class MessageKind { Information, Warning, Error };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows text and returns once the user has dismissed it. `concerning` is
    // the file the message is about (empty when none); the windows do not show
    // it, the command-line companion does.
    virtual void showMessage(MessageKind kind, const std::string& text, const std::string& concerning) = 0;
};

// A sink that drops every message, for readings whose messages were told
// before or are not wanted.
class NullMessageSink final : public MessageSink {
public:
    void showMessage(MessageKind, const std::string&, const std::string&) override {}
};

class BusyWindow {
public:
    virtual ~BusyWindow() = default;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setMsg1(const std::string& text) = 0;
    virtual void setMsg2(const std::string& text) = 0;
    virtual void setMaximum(int maximum) = 0;
    virtual void setPosition(int position) = 0;
    virtual void show() = 0;
    virtual void repaint() = 0;
    virtual void hide() = 0;
};

// A busy window that shows nothing, for callers without one.
class NoBusyWindow final : public BusyWindow {
public:
    void setCaption(const std::string&) override {}
    void setMsg1(const std::string&) override {}
    void setMsg2(const std::string&) override {}
    void setMaximum(int) override {}
    void setPosition(int) override {}
    void show() override {}
    void repaint() override {}
    void hide() override {}
};

}  // namespace orbx
