// Stock Lists from Install: the Option menu's command and the start-up's
// offer, one set of steps.

#include "analysis/stock_lists.h"
#include "platform/path_bytes.h"
#include "ui/shared/file_names.h"
#include "ui/dialogs/form_stock_lists.h"
#include "ui/main_window/main_form.h"

namespace orbx::ui {

namespace {

QString WrittenText(const std::filesystem::path& folder, const InstallStock& stock) {
    // One arg call fills both places in a single pass, so a folder name containing "%2" is not
    // itself replaced.
    return QStringLiteral("The stock lists were written into\r\n%1\r\n\r\n%2.\r\n\r\n"
                          "The old lists are kept as .bak files. The new ones count from the next scan on.")
        .arg(NameToText(BytesOfPath(folder)), QString::fromStdString(InstallStockSummary(stock)));
}

}  // namespace

// Runs the dialog, then the model's step, and shows each outcome itself, so both callers can
// ignore the result. False covers a dialog that was not accepted as well as either failure.
bool TMainForm::MakeStockLists(bool offeredAtStart) {
    const RunTimeState& state = State();
    TFormStockLists dialog({state.installDir, state.workingFolder, offeredAtStart}, this);
    if (context_.dialogs.runModal(dialog) != QDialog::Accepted) return false;

    using Result = WorkspaceModel::StockListsOutcome::Result;
    // The dialog is still alive after its modal run, so its choice is read here, once it has been
    // accepted.
    const auto outcome = model_.MakeStockLists(dialog.ReadLooseFolders());
    // Both failures return from inside the switch; only Written reaches the success message below.
    switch (outcome.result) {
    case Result::ArchiveUnreadable:
        context_.dialogs.showMessage(MessageKind::Error,
                                     QStringLiteral("A game archive could not be read; no list was written."));
        return false;
    case Result::NotWritten:
        context_.dialogs.showMessage(
            MessageKind::Error, QStringLiteral("Unable to write to %1").arg(NameToText(BytesOfPath(outcome.unwritable))));
        return false;
    case Result::Written:
        break;
    }
    context_.dialogs.showMessage(MessageKind::Information, WrittenText(state.workingFolder, outcome.stock));
    return true;
}

void TMainForm::MMOptionStockListsClick() { MakeStockLists(false); }

void TMainForm::OfferStockListsAtStart(bool firstStart) {
    // The model decides whether an offer is due; true marks the dialog as opened by start-up.
    // Turning the offer down just returns, and no list is written.
    if (model_.OfferStockListsAtStart(firstStart)) MakeStockLists(true);
}

}  // namespace orbx::ui
