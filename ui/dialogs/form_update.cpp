#include "ui/dialogs/form_update.h"

#include <algorithm>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "ui/shared/file_names.h"
#include "ui/shared/placed_widgets.h"

namespace orbx::ui {

namespace {
constexpr qint64 kPaintIntervalMs = 33;
}

TFormUpdate::TFormUpdate(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormUpdate"));
    setFixedSize(303, 71);
    Msg1 = new QLabel(this);
    Msg1->setObjectName(QStringLiteral("Msg1"));
    Msg1->setGeometry(8, 8, 289, 17);
    Msg2 = new QLabel(this);
    Msg2->setObjectName(QStringLiteral("Msg2"));
    Msg2->setGeometry(8, 24, 289, 17);
    for (QLabel* label : {Msg1, Msg2}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setTextFormat(Qt::PlainText);
    }
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(8, 48, 289, 16);
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
}

void TFormUpdate::setCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TFormUpdate::setMsg1(const std::string& text) { Msg1->setText(QString::fromStdString(text)); }

// The second line shows the name at hand, which may not be UTF-8.
void TFormUpdate::setMsg2(const std::string& text) { Msg2->setText(NameToText(text)); }

void TFormUpdate::setMaximum(int maximum) {
    maximum_ = maximum;
    if (!isVisible()) ApplyFigures();
}

void TFormUpdate::setPosition(int position) {
    position_ = position;
    if (!isVisible()) ApplyFigures();
}

void TFormUpdate::ApplyFigures() {
    // A range of 0 to 0 would make the bar a moving busy indicator; an
    // empty bar is what a maximum of 0 means here.
    const int maximum = std::max(maximum_, 1);
    ProgressBar->setRange(0, maximum);
    ProgressBar->setValue(std::clamp(position_, 0, maximum));
}

void TFormUpdate::show() {
    CentreOnScreen(*this);
    paints_ = 0;
    sincePaint_.invalidate();
    // A tool window stays in front of the main window it belongs to.
    QWidget::show();
}

void TFormUpdate::repaint() {
    if (!isVisible()) return;
    if (sincePaint_.isValid() && sincePaint_.elapsed() < kPaintIntervalMs) return;
    // The bar would paint itself at each visible step; it gets its figures
    // here, with the rest of the window.
    ApplyFigures();
    QWidget::repaint();
    // The window system's expose and paint work, but no user input: the
    // caller is in the middle of a command.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ++paints_;
    sincePaint_.start();
}

void TFormUpdate::hide() {
    QWidget::hide();
    ApplyFigures();
}

}  // namespace orbx::ui
