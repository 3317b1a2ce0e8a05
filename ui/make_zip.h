#pragma once
// Make Zip from the window: the save chooser, the progress window and the
// completion message around the packing steps that `orbx pack` runs too,
// and the window's manners while the files are packed.

#include <filesystem>
#include <string>
#include <vector>

#include <QString>

#include "app/state.h"
#include "packaging/make_zip.h"
#include "ui/user_dialogs.h"

namespace orbx::ui {

class TMainForm;

// The save chooser as Make Zip sets it up at every run; fileName is the
// name chosen last.
FileChooserSetup ZipSaveChooser(const std::string& outputDir, const QString& fileName);

// What the user is told when Make Zip is over, and in which kind of box;
// nothing to show when the text is empty.
struct MakeZipReport {
    MessageKind kind = MessageKind::Information;
    QString text;
};
MakeZipReport CompletionReport(const MakeZipOutcome& outcome);

// One Make Zip from the moment it packs until it has finished, with the
// main window locked (TMainForm::LockForPacking). A second Make Zip and a
// close of the window get an answer where the user looks; the close then
// waits for the end.
class PackingSession {
public:
    explicit PackingSession(TMainForm& form);
    ~PackingSession();
    PackingSession(const PackingSession&) = delete;
    PackingSession& operator=(const PackingSession&) = delete;

    void AnswerSecondMakeZip();
    void RequestClose();
    bool CloseRequested() const { return closeRequested_; }

private:
    TMainForm& form_;
    bool closeRequested_ = false;
};

// What one Make Zip's run needs from the windows: pending events run after
// the component's reports so the windows stay usable, and a conversion
// shows the busy cursor.
ZipRun WindowRun();

// The steps of Make Zip in their order, over the main window's switches,
// its zip component and the run-time state. While one packs, a second
// request only gets its answer.
void MakeZipFromWindow(TMainForm& form, RunTimeState& state, UserDialogs& dialogs);

// Whether the main window may close now; while Make Zip packs it may not,
// and closes as soon as Make Zip has told what became of the archive.
bool MayCloseNow(TMainForm& form);

}  // namespace orbx::ui
