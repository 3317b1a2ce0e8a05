#include "ui/dialogs/user_dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include "ui/chooser/file_chooser.h"

namespace orbx::ui {

namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: break;
    }
    return QMessageBox::Critical;
}

std::optional<ChosenFile> RunFileDialog(const FileChooserSetup& setup, ChooserMode mode) {
    TFileChooser chooser(setup, mode, QApplication::activeWindow());
    if (chooser.exec() != QDialog::Accepted) return std::nullopt;
    return chooser.Chosen();
}

// A message box that stays inside the screen it shows on. The box sizes
// itself to its text when it shows, with no bound on its height; a text
// taller than the screen is cut where the screen ends, and the box is then
// placed anew, over its parent window, inside the screen.
class ScreenBoundMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    // More text than a whole screen could show, cut before the box ever lays
    // it out: a layout of a long text alone takes seconds.
    static QString ScreenfulAtMost(const QString& text, const QScreen* screen) {
        if (!screen) return text;
        const QFontMetrics metrics(QApplication::font("QMessageBox"));
        const QSize area = screen->availableGeometry().size();
        const qsizetype lines = area.height() / std::max(1, metrics.lineSpacing()) + 1;
        const qsizetype perLine = area.width() / std::max(1, metrics.horizontalAdvance(QLatin1Char('.'))) + 1;
        return Cut(text, lines * perLine);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        FitOnScreen();
    }

private:
    // The first `length` characters, ended at a blank where the cut falls
    // inside a word, then an ellipsis on a line of its own.
    static QString Cut(const QString& text, qsizetype length) {
        if (length >= text.size()) return text;
        QString kept = text.left(length);
        const qsizetype blank = kept.lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
        if (blank > 0) kept.truncate(blank);
        return kept + QStringLiteral("\n\u2026");
    }

    void FitOnScreen() {
        const QScreen* shownOn = screen();
        if (!shownOn) return;
        const QRect area = shownOn->availableGeometry();
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        // Room for a title bar the window manager has not drawn yet.
        const int room = area.height() - std::max(frame.top() + frame.bottom(), 40);
        // The box fixes its size to its text at once: its minimum height is
        // its height.
        if (minimumHeight() > room) {
            const QString full = text();
            qsizetype fits = 0, tooLong = full.size();
            while (tooLong - fits > 1) {
                const qsizetype middle = fits + (tooLong - fits) / 2;
                setText(Cut(full, middle));
                (minimumHeight() <= room ? fits : tooLong) = middle;
            }
            setText(Cut(full, fits));
        }
        PlaceInside(area);
    }

    void PlaceInside(const QRect& area) {
        QRect placed(QPoint(), minimumSize().expandedTo(size()));
        const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
        placed.moveCenter(over && over->isVisible() ? over->frameGeometry().center() : area.center());
        placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - placed.height())));
        move(placed.topLeft());
    }
};

// A program started by a script without a screen cannot be watched: with
// ORBX_MESSAGE_LOG set, every message it raises is also added to that file.
void LogMessage(MessageKind kind, const QString& text) {
    const QString path = qEnvironmentVariable("ORBX_MESSAGE_LOG");
    if (path.isEmpty()) return;
    QFile log(path);
    if (!log.open(QIODevice::Append | QIODevice::Text)) return;
    const char* label = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "information";
    log.write(QStringLiteral("%1: %2\n").arg(QLatin1String(label), text).toUtf8());
}

}  // namespace

void QtUserDialogs::showMessage(MessageKind kind, const QString& text) {
    LogMessage(kind, text);
    if (endRequested_) return;
    QWidget* parent = QApplication::activeWindow();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    ScreenBoundMessageBox box(IconOf(kind), QString::fromUtf8(kApplicationTitle),
                              ScreenBoundMessageBox::ScreenfulAtMost(text, screen), QMessageBox::Ok, parent);
    box.exec();
}

std::optional<ChosenFile> QtUserDialogs::chooseOpenFile(const FileChooserSetup& setup) {
    if (endRequested_) return std::nullopt;
    return RunFileDialog(setup, ChooserMode::Open);
}

std::optional<ChosenFile> QtUserDialogs::chooseSaveFile(const FileChooserSetup& setup) {
    if (endRequested_) return std::nullopt;
    return RunFileDialog(setup, ChooserMode::Save);
}

std::optional<QString> QtUserDialogs::chooseFolder(const QString& title, const QString& startFolder) {
    if (endRequested_) return std::nullopt;
    QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, startFolder);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

int QtUserDialogs::runModal(QDialog& dialog) {
    if (endRequested_) return QDialog::Rejected;
    return dialog.exec();
}

void DialogsMessageSink::showMessage(MessageKind kind, const std::string& text, const std::string&) {
    dialogs_.showMessage(kind, QString::fromStdString(text));
}

QString UncaughtErrorText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

void ShowUncaughtError(UserDialogs& dialogs, std::exception_ptr error) {
    dialogs.showMessage(MessageKind::Error, UncaughtErrorText(error));
}

QStringList QtNameFilters(const QString& filter) {
    // Qt reads the patterns from the last parentheses of each entry, space
    // separated, so the description's own "(*.a;*.b)" is replaced.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters;
}

}  // namespace orbx::ui
