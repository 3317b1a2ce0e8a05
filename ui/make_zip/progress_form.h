#pragma once
// TProgressForm, "Packing into ZIP": the file being packed, a bar for that
// file, a bar for the whole batch, and the batch's size and file count. It
// has no behaviour of its own; Make Zip creates it, shows it without making
// it modal while the files are packed, and the zip component's progress
// events set what it shows.

#include <QDialog>

#include "packaging/progress.h"

class QLabel;
class QProgressBar;
class QStatusBar;

namespace orbx::ui {

class TProgressForm final : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);

    // Shows the state the progress events have worked out.
    void ShowProgress(const ProgressDisplayState& state);
    // Centred on the screen, in front, not modal.
    void ShowCentred();

    QString PanelText(int panel) const;

    QLabel* LabelCurrentFile;
    QLabel* FileBeingZipped;
    QLabel* LabelCurrent;
    QProgressBar* ProgressBar1;
    QLabel* LabelTotal;
    QProgressBar* ProgressBar2;
    QStatusBar* StatusBar1;

protected:
    // There is no close box, and Escape does not close it either: only
    // Make Zip does, when packing is over.
    void reject() override;

private:
    QLabel* panels_[2];
};

}  // namespace orbx::ui
