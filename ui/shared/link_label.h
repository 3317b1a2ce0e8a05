#pragma once
// A label that reads as a link: blue, underlined, a hand cursor, and a
// click signal. The windows decide what a click opens.

#include <QLabel>

namespace orbx::ui {

class TLinkLabel final : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Hands a web or mail address to the desktop's default handler and returns
// at once; the outcome is not looked at.
void OpenWithDesktop(const QString& address);

}  // namespace orbx::ui
