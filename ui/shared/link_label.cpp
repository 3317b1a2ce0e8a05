/*
 * Styles a label as a link on top of its inherited font and palette, and turns a left-button
 * release into Clicked.
 */
#include "ui/shared/link_label.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace orbx::ui {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    setPalette(blue);
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A release outside the label does not count, so dragging off before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
}

void OpenWithDesktop(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

}  // namespace orbx::ui
