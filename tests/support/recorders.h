#pragma once
// Recorders of what the program tells its user: the messages and the busy
// window, kept for tests to read back.

#include <string>
#include <utility>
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

// Records every call as one line ("caption Scanning Map Files", "max 2",
// "pos 1", ...) and passes it on to a real busy window when given one.
class RecordingBusy final : public BusyWindow {
public:
    explicit RecordingBusy(BusyWindow* inner = nullptr) : inner_(inner) {}
    void setInner(BusyWindow* inner) { inner_ = inner; }
    void setCaption(const std::string& t) override { record("caption " + t, [&](BusyWindow& b) { b.setCaption(t); }); }
    void setMsg1(const std::string& t) override { record("msg1 " + t, [&](BusyWindow& b) { b.setMsg1(t); }); }
    void setMsg2(const std::string& t) override { record("msg2 " + t, [&](BusyWindow& b) { b.setMsg2(t); }); }
    void setMaximum(int v) override { record("max " + std::to_string(v), [&](BusyWindow& b) { b.setMaximum(v); }); }
    void setPosition(int v) override { record("pos " + std::to_string(v), [&](BusyWindow& b) { b.setPosition(v); }); }
    void show() override { record("show", [](BusyWindow& b) { b.show(); }); }
    void repaint() override { record("repaint", [](BusyWindow& b) { b.repaint(); }); }
    void hide() override { record("hide", [](BusyWindow& b) { b.hide(); }); }

    // The calls that start with prefix, in order.
    std::vector<std::string> with(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& call : calls)
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }
    std::vector<std::string> calls;

private:
    template <typename F>
    void record(std::string call, F forward) {
        calls.push_back(std::move(call));
        if (inner_) forward(*inner_);
    }
    BusyWindow* inner_;
};

}  // namespace orbx::test
