#pragma once
// TFormStockLists: makes the three stock lists from the install, after
// saying what it reads and which files it replaces. Opened by the Option
// menu's "Stock Lists from Install..." and offered at a start whose working
// folder has no lists of its own yet.

#include <filesystem>

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orbx::ui {

struct StockListsDialogContext {
    std::filesystem::path installDir;
    std::filesystem::path workingFolder;
    bool offeredAtStart = false;  // the start-up's offer, not the menu command
};

class TFormStockLists final : public QDialog {
    Q_OBJECT
public:
    explicit TFormStockLists(const StockListsDialogContext& context, QWidget* parent = nullptr);

    // The user says the install is unmodified: its loose folders are stock too.
    bool ReadLooseFolders() const;

private:
    QLabel* LabelIntro;
    QLabel* LabelReads;
    QCheckBox* CBLooseFolders;
    QLabel* LabelReplaces;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
};

}  // namespace orbx::ui
