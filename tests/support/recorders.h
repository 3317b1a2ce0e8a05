#pragma once
// Recorders of what the program tells its user: the messages and the busy
// window, kept for tests to read back.

#include <string>
#include <vector>

#include "common/messages.h"

namespace orbx::test {

struct Message {
    MessageKind kind;
    std::string text;
    std::string concerning;
};

class RecordingMessages final : public MessageSink {
public:
    void showMessage(MessageKind kind, const std::string& text, const std::string& concerning) override {
        messages.push_back({kind, text, concerning});
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.text);
        return out;
    }
    std::vector<Message> messages;
};

// Records every call as one line, e.g. "caption Scanning Map Files".
class RecordingBusy final : public BusyWindow {
public:
    void setCaption(const std::string& t) override { calls.push_back("caption " + t); }
    void setMsg1(const std::string& t) override { calls.push_back("msg1 " + t); }
    void setMsg2(const std::string& t) override { calls.push_back("msg2 " + t); }
    void setMaximum(int v) override { calls.push_back("max " + std::to_string(v)); }
    void setPosition(int v) override { calls.push_back("pos " + std::to_string(v)); }
    void show() override { calls.push_back("show"); }
    void repaint() override { calls.push_back("repaint"); }
    void hide() override { calls.push_back("hide"); }
    std::vector<std::string> calls;
};

}  // namespace orbx::test
