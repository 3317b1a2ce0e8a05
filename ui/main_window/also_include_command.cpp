// The include list's Add: the also-include dialog.

#include "ui/dialogs/form_include.h"
#include "ui/main_window/main_form.h"

#include <QLineEdit>
#include <QTextEdit>

#include "ui/shared/file_names.h"

namespace orbx::ui {

void TMainForm::BtnAddClick() {
    RunTimeState& state = State();
    IncludeDialogContext context{state.installDir, model_.MapList(), state.packageList,
                                 [this](const std::string& entry) { model_.AddToIncludeList(entry); },
                                 context_.dialogs};
    // Made for this opening only: it always starts at the install directory
    // with an empty relative folder, whatever the last one showed.
    TFormInclude dialog(std::move(context), this);
    dialog.setWindowTitle(QStringLiteral("Also Include..."));
    dialog.ShowFolder(state.installDir);
    // The folder-change step once more, also when the shown folder stayed
    // (an install directory that is missing or unset): outside the install
    // directory the notice stands in for the file list from the start.
    dialog.DirectoryListBoxChange();
    dialog.EditRule->setText(QStringLiteral("/"));
    // The dialog has changed the package list itself; no scan.
    if (context_.dialogs.runModal(dialog) == QDialog::Accepted) model_.IncludeDialogAccepted();
    UpdateIncludeButtons();
}

}  // namespace orbx::ui
