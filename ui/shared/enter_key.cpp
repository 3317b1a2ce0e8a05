#include "ui/shared/enter_key.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace orbx::ui {

namespace {

class EnterFilter final : public QObject {
public:
    EnterFilter(QLineEdit* field, std::function<void()> action) : QObject(field), action_(std::move(action)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The key press is taken here, before the field passes it on to
        // the dialog; the override request keeps a shortcut from taking it.
        const bool press = event->type() == QEvent::KeyPress;
        if (!press && event->type() != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return QObject::eventFilter(watched, event);
        event->accept();
        if (press) action_();
        return true;
    }

private:
    std::function<void()> action_;
};

}  // namespace

void OnEnter(QLineEdit* field, std::function<void()> action) {
    field->installEventFilter(new EnterFilter(field, std::move(action)));
}

}  // namespace orbx::ui
