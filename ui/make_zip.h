#pragma once
// Make Zip from the window: the save chooser, the progress window and the
// completion message around the packing steps that `orbx pack` runs too.

#include <filesystem>
#include <string>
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
MakeZipReport CompletionReport(const MakeZipOutcome& outcome, const ZipComponent& zip);

// The steps of Make Zip in their order, over the main window's switches,
// its zip component and the run-time state.
void MakeZipFromWindow(TMainForm& form, RunTimeState& state, UserDialogs& dialogs);


}  // namespace orbx::ui
