#pragma once
// The stock lists as start-up loads them from the working folder.

#include <filesystem>

#include "analysis/stock_lists.h"
#include "ui/dialogs/user_dialogs.h"

namespace orbx::ui {

// LoadStockLists at start-up. The lists that cannot be read are told in one
// box (each with its own line, "File skys.txt access error"), which names
// the working folder and how to start with a workspace that has them.
void LoadStockListsAtStart(const std::filesystem::path& workingFolder, StockLists& stock, UserDialogs& dialogs);

}  // namespace orbx::ui
