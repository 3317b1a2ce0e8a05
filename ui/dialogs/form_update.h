#pragma once
// TFormUpdate, the busy window: a small tool window with two lines of text
// and a progress bar, shown by the scan and the grid refresh while they work
// without returning to the event loop. It is not modal and has no title-bar
// buttons, so the user cannot close it.

#include <QElapsedTimer>
#include <QWidget>

#include "common/messages.h"

class QLabel;
class QProgressBar;

namespace orbx::ui {

class TFormUpdate final : public QWidget, public BusyWindow {
    Q_OBJECT
public:
    explicit TFormUpdate(QWidget* parent = nullptr);

    void setCaption(const std::string& caption) override;
    void setMsg1(const std::string& text) override;
    void setMsg2(const std::string& text) override;
    void setMaximum(int maximum) override;
    void setPosition(int position) override;
    // In front of the main window, centred on the screen, not modal.
    void show() override;
    // Paints the window now. Its texts and figures follow every call, but
    // the screen is painted at most about 30 times a second: a refresh of
    // 100,000 entries would otherwise spend most of its time painting.
    void repaint() override;
    void hide() override;

    int Maximum() const { return maximum_; }
    int Position() const { return position_; }
    // How many times the window was really painted since it was last shown.
    int PaintsSinceShown() const { return paints_; }

    QLabel* Msg1;
    QLabel* Msg2;
    QProgressBar* ProgressBar;

private:
    void ApplyFigures();

    int maximum_ = 0;
    int position_ = 0;
    int paints_ = 0;
    QElapsedTimer sincePaint_;
};

}  // namespace orbx::ui
