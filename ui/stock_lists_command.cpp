// Stock Lists from Install: the Option menu's command and the start-up's
// offer, one set of steps.

#include <system_error>

#include "analysis/stock_lists.h"
#include "app/workspace.h"
#include "platform/path_bytes.h"
#include "ui/file_names.h"
#include "ui/form_stock_lists.h"
#include "ui/main_form.h"

namespace orbx::ui {

namespace {

// Whether the install holds anything stock lists can be made from.
bool HoldsStockContent(const std::filesystem::path& installDir) {
    if (installDir.empty()) return false;
    return !FindGameArchives(installDir).empty() ||
           MissingStockFolders(installDir).size() < std::size(kStockFolders);
}

QString WrittenText(const std::filesystem::path& folder, const InstallStock& stock) {
    return QStringLiteral("The stock lists were written into\r\n%1\r\n\r\n%2.\r\n\r\n"
                          "The old lists are kept as .bak files. The new ones count from the next scan on.")
        .arg(NameToText(BytesOfPath(folder)), QString::fromStdString(InstallStockSummary(stock)));
}

}  // namespace

bool TMainForm::MakeStockLists(bool offeredAtStart) {
    RunTimeState& state = State();
    const std::filesystem::path installDir = state.installDir;
    TFormStockLists dialog({installDir, state.workingFolder, offeredAtStart}, this);
    if (context_.dialogs.runModal(dialog) != QDialog::Accepted) return false;

    DialogsMessageSink messages(context_.dialogs);
    const InstallStock stock =
        CollectInstallStock(installDir, {.archives = true, .looseFolders = dialog.ReadLooseFolders()}, messages);
    // Lists that miss an archive's names would let its files into packages.
    if (stock.archiveFailed) {
        context_.dialogs.showMessage(MessageKind::Error,
                                     QStringLiteral("A game archive could not be read; no list was written."));
        return false;
    }
    if (const auto failed = ReplaceStockListsKeepingCopies(state.workingFolder, stock.lists)) {
        context_.dialogs.showMessage(MessageKind::Error,
                                     QStringLiteral("Unable to write to %1").arg(NameToText(BytesOfPath(*failed))));
        return false;
    }
    // The next scan uses them; nothing is rescanned now.
    state.stock = StockLists();
    LoadStockLists(state.workingFolder, state.stock, messages);
    context_.dialogs.showMessage(MessageKind::Information, WrittenText(state.workingFolder, stock));
    return true;
}

void TMainForm::MMOptionStockListsClick() { MakeStockLists(false); }

void TMainForm::OfferStockListsAtStart(bool firstStart) {
    const RunTimeState& state = State();
    // The working folder's lists first: once they are the user's own, as at
    // nearly every start, the install is not looked at.
    if (!firstStart && !HoldsShippedStockLists(state.workingFolder)) return;
    if (!HoldsStockContent(state.installDir)) return;
    MakeStockLists(true);
}

}  // namespace orbx::ui
