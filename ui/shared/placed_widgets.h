#pragma once
// The forms lay their controls out by pixel, as their designs give them;
// these make a named control and put it in its place.

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace orbx::ui {

// Names a control (tests and the form's own code find it by that name) and
// sets its rectangle in its parent.
template <typename Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// A named push button that Enter presses only when it is made the
// dialog's default.
inline QPushButton* PushButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// Puts a window in the middle of the primary screen, not over its parent:
// some open before the main window shows. Halving rounds toward zero, so a
// window larger than the screen starts before its left or top edge.
inline void CentreOnScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize area = screen->size();
        window.move((area.width() - window.width()) / 2, (area.height() - window.height()) / 2);
    }
}

}  // namespace orbx::ui
