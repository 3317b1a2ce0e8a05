#pragma once
// The window's Make Zip command: the save chooser, the progress window and
// the completion message around the window-free run that `orbx pack` runs
// too (packaging/make_zip_run.h), in the order the workspace model gives.

#include <filesystem>
#include <string>
#include <vector>

#include <QString>

#include "packaging/make_zip_run.h"
#include "ui/dialogs/user_dialogs.h"

namespace orbx::ui {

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

// What one Make Zip's run needs from the windows: pending events run after
// the component's reports so the windows stay usable, and a conversion
// shows the busy cursor.
ZipRun WindowRun();

}  // namespace orbx::ui
