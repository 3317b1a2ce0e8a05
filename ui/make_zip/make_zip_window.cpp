#include "ui/make_zip/make_zip_window.h"

#include <functional>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include "platform/path_bytes.h"
#include "packaging/install_refusals.h"
#include "packaging/zip_errors.h"
#include "ui/shared/file_names.h"
#include "ui/main_window/main_form.h"
#include "ui/make_zip/progress_form.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

const char* const kZipped = "Files have been succssfully zipped.";
const char* const kZippedAndConverted = "Files have been successfully zipped and\r\nconverted to self-extractable.";
constexpr std::size_t kNamedLeftOut = 10;
// Events are let through at most this often while files are packed: often
// enough that nobody sees a pause, seldom enough that painting the bars
// costs the packing nothing worth measuring.
constexpr qint64 kPumpIntervalMs = 10;

// The first names of a list, one a line, and how many more there are.
QString NamedLines(const std::vector<std::string>& names) {
    QString lines;
    for (std::size_t i = 0; i < names.size() && i < kNamedLeftOut; ++i)
        lines += QStringLiteral("\r\n") + NameToText(names[i]);
    if (names.size() > kNamedLeftOut) lines += QStringLiteral("\r\nand %1 more.").arg(names.size() - kNamedLeftOut);
    return lines;
}

// The files left out of an archive that was written, and where the rest is.
QString LeftOutNote(const MakeZipOutcome& outcome, const QString& holder) {
    const std::vector<std::string> leftOut = outcome.leftOut();
    if (leftOut.empty()) return {};
    const std::size_t count = leftOut.size();
    return QStringLiteral("%1 %2 of the package could not be packed (missing from the install directory, or outside "
                          "it); %3 holds the rest:")
               .arg(count)
               .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"), holder) +
           NamedLines(leftOut);
}

// The names of the written archive that the installer would refuse.
QString RefusedNamesNote(const MakeZipOutcome& outcome) {
    const std::string text = WillNotInstallSummary(RefusedOnWindows(outcome.entries()), kNamedLeftOut);
    return text.empty() ? QString() : QStringLiteral("Warning: the archive ") + QString::fromUtf8(text);
}

QString Paragraphs(const QStringList& paragraphs) { return paragraphs.join(QStringLiteral("\r\n\r\n")); }

// The box for an archive that was not written: what went wrong, then what
// became of the chosen name.
MakeZipReport NotWrittenReport(const MakeZipOutcome& outcome) {
    MakeZipReport report;
    const std::vector<std::string> paragraphs = NotWrittenParagraphs(outcome);
    if (paragraphs.empty()) return report;
    QStringList shown;
    for (const auto& paragraph : paragraphs) shown << NameToText(paragraph);
    if (outcome.nothingPacked()) {
        report.kind = MessageKind::Warning;
        shown[0] += NamedLines(outcome.leftOut());
    } else {
        report.kind = MessageKind::Error;
    }
    report.text = Paragraphs(shown);
    return report;
}

}  // namespace

FileChooserSetup ZipSaveChooser(const std::string& outputDir, const QString& fileName) {
    FileChooserSetup setup;
    setup.title = QStringLiteral("Save to ...");
    setup.filter = QStringLiteral("Zip Files (*.zip)|*.zip");
    setup.startFolder = NameToText(outputDir);
    setup.defaultExtension = QStringLiteral("zip");
    setup.confirmOverwrite = true;
    setup.fileName = fileName;
    return setup;
}

MakeZipReport CompletionReport(const MakeZipOutcome& outcome) {
    if (!outcome.written) return NotWrittenReport(outcome);
    MakeZipReport report;
    // The icon's failure has been shown, and nothing was converted.
    if (outcome.iconFailed) return report;

    const QString archive = NameToText(BytesOfPath(outcome.archive));
    if (outcome.conversion && !outcome.converted()) {
        report.kind = MessageKind::Error;
        QStringList paragraphs{QStringLiteral("The conversion to self-extractable failed:\r\n%1").arg(
                                   NameToText(ConversionFailure(outcome))),
                               QStringLiteral("The zip archive is still there: %1").arg(archive)};
        const QString leftOut = LeftOutNote(outcome, QStringLiteral("the archive"));
        if (!leftOut.isEmpty()) paragraphs << leftOut;
        report.text = Paragraphs(paragraphs);
        return report;
    }

    const bool converted = outcome.converted();
    QStringList paragraphs;
    const QString holder = converted ? QStringLiteral("the self-extracting program %1")
                                           .arg(NameToText(BytesOfPath(*outcome.conversion->program)))
                                     : QStringLiteral("the archive %1").arg(archive);
    const QString leftOut = LeftOutNote(outcome, holder);
    if (leftOut.isEmpty()) {
        report.kind = MessageKind::Information;
        paragraphs << QString::fromLatin1(converted ? kZippedAndConverted : kZipped);
    } else {
        report.kind = MessageKind::Warning;
        paragraphs << QStringLiteral("Not every file of the package could be packed; the rest was zipped%1.")
                          .arg(converted ? QStringLiteral(" and converted to self-extractable") : QString())
                   << leftOut;
    }
    // A valid zip whose names the installer refuses is told before it is
    // handed out.
    const QString refused = RefusedNamesNote(outcome);
    if (!refused.isEmpty()) {
        paragraphs << refused;
        report.kind = MessageKind::Warning;
    }
    // A warning the component gave on the way (data after the archive's
    // end, an archive that could not go to the trash).
    for (const auto& text : outcome.componentMessages) paragraphs << NameToText(text);
    if (!outcome.componentMessages.empty()) report.kind = MessageKind::Warning;
    report.text = Paragraphs(paragraphs);
    return report;
}

namespace {

// Pending events run after the component's reports, at most every few
// milliseconds. A fresh pump runs them at its first report, so each pack
// starts with the windows brought up to date, however soon it follows the
// last one.
std::function<void()> NewEventPump() {
    return [sincePump = QElapsedTimer()]() mutable {
        if (sincePump.isValid() && sincePump.elapsed() < kPumpIntervalMs) return;
        QCoreApplication::processEvents();
        sincePump.start();
    };
}

}  // namespace

ZipRun WindowRun() {
    ZipRun run;
    run.pump = NewEventPump();
    run.busyBegin = [] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); };
    run.busyEnd = [] { QGuiApplication::restoreOverrideCursor(); };
    return run;
}

namespace {

// The window's steps of one Make Zip.
class MakeZipWindow final : public MakeZipView {
public:
    MakeZipWindow(TMainForm& form, UserDialogs& dialogs) : form_(form), dialogs_(dialogs) {}

    void AnswerSecondMakeZip() override {
        form_.SetStatusText(QStringLiteral("Packing... Make Zip is already running."));
        if (TProgressForm* window = form_.ProgressWindow()) {
            window->raise();
            window->activateWindow();
        }
    }
    bool FileIdOn() const override { return form_.FileIdOn(); }
    bool AutoConvert() const override { return form_.AutoConvertToSfx(); }
    std::string DescriptionBytes() const override { return form_.DescriptionBytes(); }
    std::optional<Chosen> ChooseArchive(const std::string& outputDir, const std::string& lastName) override {
        const auto chosen = dialogs_.chooseSaveFile(ZipSaveChooser(outputDir, NameToText(lastName)));
        if (!chosen) return std::nullopt;
        std::string name = TextToName(chosen->path);
        fs::path archive = PathFromBytes(name);
        return Chosen{std::move(name), std::move(archive)};
    }
    ZipRun PackingRun() override { return WindowRun(); }
    void LockForPacking() override { form_.LockForPacking(); }
    void UnlockAfterPacking() override { form_.UnlockAfterPacking(); }
    void ShowPacking() override {
        form_.OpenProgressWindow();
        form_.SetStatusText(QStringLiteral("Packing..."));
        form_.ShowProgressWindow();
    }
    void ClosePacking() override {
        form_.CloseProgressWindow();
        form_.SetStatusText({});
    }
    void TellOutcome(const MakeZipOutcome& outcome) override {
        const MakeZipReport report = CompletionReport(outcome);
        if (!report.text.isEmpty()) dialogs_.showMessage(report.kind, report.text);
    }
    void CloseWindow() override { form_.close(); }

private:
    TMainForm& form_;
    UserDialogs& dialogs_;
};

}  // namespace

void TMainForm::MMFileZipClick() {
    MakeZipWindow steps(*this, context_.dialogs);
    model_.MakeZip(steps);
}

void TMainForm::ZipMasterProgress(ProgressKind kind, const std::string& fileName, std::int64_t value) {
    model_.CountProgress(kind, fileName, value);
    if (progressForm_) progressForm_->ShowProgress(model_.Progress().state());
}

}  // namespace orbx::ui
