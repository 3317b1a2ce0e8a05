#pragma once
// A user that answers from a script: for tests. Every message is recorded;
// choosers and modal dialogs take their answers from queues, in order. A
// chooser or dialog with no answer left throws, so an unexpected prompt
// fails the test instead of waiting.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/dialogs/user_dialogs.h"

namespace orbx::ui {

struct ShownMessage {
    MessageKind kind;
    QString text;
    bool closedByEndRequest = false;  // closed at once, nobody saw it
    bool operator==(const ShownMessage&) const = default;
};

class ScriptedDialogs final : public UserDialogs {
public:
    // A modal script gets the dialog as if it were on screen and works its
    // controls (fills fields, clicks buttons); the dialog's result is returned.
    using ModalScript = std::function<void(QDialog&)>;

    void queueOpenFile(std::optional<ChosenFile> answer) { openAnswers.push_back(std::move(answer)); }
    void queueSaveFile(std::optional<ChosenFile> answer) { saveAnswers.push_back(std::move(answer)); }
    void queueFolder(std::optional<QString> answer) { folderAnswers.push_back(std::move(answer)); }
    void queueModal(ModalScript script) { modalScripts.push_back(std::move(script)); }

    void showMessage(MessageKind kind, const QString& text) override;
    std::optional<ChosenFile> chooseOpenFile(const FileChooserSetup& setup) override;
    std::optional<ChosenFile> chooseSaveFile(const FileChooserSetup& setup) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& startFolder) override;
    int runModal(QDialog& dialog) override;
    void requestEnd() override { endRequested_ = true; }
    bool endRequested() const override { return endRequested_; }

    // The texts of the recorded messages, in order.
    QStringList texts() const;

    std::vector<ShownMessage> messages;
    std::vector<FileChooserSetup> openRequests;
    std::vector<FileChooserSetup> saveRequests;
    std::vector<QString> folderRequests;  // titles
    int modalRuns = 0;

    std::deque<std::optional<ChosenFile>> openAnswers;
    std::deque<std::optional<ChosenFile>> saveAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<ModalScript> modalScripts;

private:
    bool endRequested_ = false;
};

}  // namespace orbx::ui
