/*
 * Loads the stock lists through a sink that holds back each message, then shows what was gathered
 * as a single box, so several failed lists do not raise a box each. A load that reports nothing
 * shows nothing.
 */
#include "ui/start/stock_lists_at_start.h"

#include <QStringList>

#include "platform/path_bytes.h"
#include "ui/shared/file_names.h"

namespace orbx::ui {

namespace {

// Keeps the messages instead of showing them.
class CollectedMessages final : public MessageSink {
public:
    void showMessage(MessageKind kind, const std::string& text, const std::string&) override {
        messages.emplace_back(kind, text);
    }
    std::vector<std::pair<MessageKind, std::string>> messages;
};

}  // namespace

void LoadStockListsAtStart(const std::filesystem::path& workingFolder, StockLists& stock, UserDialogs& dialogs) {
    CollectedMessages collected;
    LoadStockLists(workingFolder, stock, collected);
    if (collected.messages.empty()) return;
    QStringList lines;
    MessageKind kind = MessageKind::Warning;
    for (const auto& [messageKind, text] : collected.messages) {
        lines << NameToText(text);
        // One error is enough to make the whole box an error: a later warning does not lower the
        // kind again.
        if (messageKind == MessageKind::Error) kind = MessageKind::Error;
    }
    // Both texts go into one arg call, so a "%2" in the folder's own name stays as it is instead
    // of being filled with the lines.
    dialogs.showMessage(
        kind, QStringLiteral("Stock lists are missing from the working folder\r\n%1\r\n\r\n%2\r\n\r\n"
                             "Without them, files that every install of the game has go into the packages. "
                             "Start Orbanex with --workspace to work in a folder that has the shipped lists, "
                             "or copy skys.txt, sounds.txt and textures.txt into this folder.")
                  .arg(NameToText(BytesOfPath(workingFolder)), lines.join(QStringLiteral("\r\n"))));
}

}  // namespace orbx::ui
