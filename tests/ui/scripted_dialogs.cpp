/*
 * Plays the user in UI tests. Each chooser call first records its request, then returns nullopt
 * once an end is requested, and only after that takes the front answer of its own queue. A modal
 * run follows the same order with a counter and a script.
 */
#include "tests/ui/scripted_dialogs.h"

#include <stdexcept>

#include <QDialog>

namespace orbx::ui {

namespace {

// An empty queue throws logic_error, with what naming the prompt that came unexpectedly.
template <typename Answer>
Answer Take(std::deque<Answer>& answers, const char* what) {
    if (answers.empty()) throw std::logic_error(std::string("unexpected ") + what + ": no scripted answer left");
    Answer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

void ScriptedDialogs::showMessage(MessageKind kind, const QString& text) {
    // The end flag is copied at this moment, so later calls to requestEnd leave earlier messages
    // unmarked.
    messages.push_back({kind, text, endRequested_});
}

std::optional<ChosenFile> ScriptedDialogs::chooseOpenFile(const FileChooserSetup& setup) {
    openRequests.push_back(setup);
    if (endRequested_) return std::nullopt;
    return Take(openAnswers, "open chooser");
}

std::optional<ChosenFile> ScriptedDialogs::chooseSaveFile(const FileChooserSetup& setup) {
    saveRequests.push_back(setup);
    if (endRequested_) return std::nullopt;
    return Take(saveAnswers, "save chooser");
}

std::optional<QString> ScriptedDialogs::chooseFolder(const QString& title, const QString&) {
    folderRequests.push_back(title);
    if (endRequested_) return std::nullopt;
    return Take(folderAnswers, "folder chooser");
}

int ScriptedDialogs::runModal(QDialog& dialog) {
    ++modalRuns;
    if (endRequested_) return QDialog::Rejected;
    ModalScript script = Take(modalScripts, "modal dialog");
    // As a modal run starts: no result yet.
    dialog.setResult(QDialog::Rejected);
    // The script has already left the queue, so it may itself queue answers or further scripts.
    script(dialog);
    return dialog.result();
}

QStringList ScriptedDialogs::texts() const {
    QStringList out;
    for (const auto& m : messages) out << m.text;
    return out;
}

}  // namespace orbx::ui
