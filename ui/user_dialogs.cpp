/*
 * Puts messages and choices to the user through modal Qt dialogs and turns the outcome into plain
 * results, with an empty optional or Rejected for a cancelled dialog. Once endRequested_ is set,
 * the QtUserDialogs methods here answer as if cancelled and open no window. Sink messages and
 * uncaught exceptions are converted to text and handed to a UserDialogs as ordinary messages.
 */
#include "ui/user_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include "ui/file_chooser.h"

namespace orbx::ui {

namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: break;
    }
    // Error reaches this line through its break, and so would a value outside the enumeration.
    return QMessageBox::Critical;
}

std::optional<ChosenFile> RunFileDialog(const FileChooserSetup& setup, ChooserMode mode) {
    TFileChooser chooser(setup, mode, QApplication::activeWindow());
    if (chooser.exec() != QDialog::Accepted) return std::nullopt;
    return chooser.Chosen();
}

// A program started by a script without a screen cannot be watched: with
// ORBX_MESSAGE_LOG set, every message it raises is also added to that file.
void LogMessage(MessageKind kind, const QString& text) {
    const QString path = qEnvironmentVariable("ORBX_MESSAGE_LOG");
    if (path.isEmpty()) return;
    QFile log(path);
    // A log that cannot be opened is passed over without a word, so logging never keeps the
    // message itself from being shown.
    if (!log.open(QIODevice::Append | QIODevice::Text)) return;
    const char* label = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "information";
    log.write(QStringLiteral("%1: %2\n").arg(QLatin1String(label), text).toUtf8());
}

}  // namespace

void QtUserDialogs::showMessage(MessageKind kind, const QString& text) {
    // Logged before the check below, so a message whose box is suppressed still leaves a trace,
    // and before exec, which blocks until the box is closed.
    LogMessage(kind, text);
    if (endRequested_) return;
    QMessageBox box(IconOf(kind), QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok,
                    QApplication::activeWindow());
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
    // Qt returns an empty string on cancel; callers get no value instead, and so cannot take it
    // for a folder.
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
        // Rethrowing a null exception_ptr is undefined, so null skips to the fallback text, which
        // also serves thrown objects not derived from std::exception.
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
    // Parts come in pairs of description and patterns: "Maps (*.a;*.b)|*.a;*.b|All|*" gives "Maps
    // (*.a *.b)" and "All (*)". A last description without patterns is dropped, and an empty
    // filter, which splits into one empty part, gives an empty list.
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
