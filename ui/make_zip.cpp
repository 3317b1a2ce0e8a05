#include "ui/make_zip.h"

#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <QAction>
#include <QCheckBox>

#include "packaging/packing_cache.h"
#include "packaging/zip_errors.h"
#include "ui/file_names.h"
#include "ui/main_form.h"
#include "ui/progress_form.h"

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

// The main window's status line: one text over the whole width. A label of
// its own, because the menus' status tips would wipe a status message.
QLabel* StatusText(TMainForm& form) {
    static const QString name = QStringLiteral("StatusText");
    auto* label = form.StatusBar->findChild<QLabel*>(name);
    if (!label) {
        label = new QLabel(form.StatusBar);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        form.StatusBar->addWidget(label, 1);
    }
    return label;
}

// While one Make Zip runs, the zip component talks to the windows: its
// failures go to message boxes, its progress to the progress window, and
// pending events run after its reports so the windows stay usable.
class ZipComponentHooks {
public:
    ZipComponentHooks(TMainForm& form, MessageSink& messages) : zip_(form.ZipMaster) {
        zip_.setMessageSink(&messages);
        zip_.setProgressHandler([&form](ProgressKind kind, const std::string& name, std::int64_t value) {
            form.ZipMasterProgress(kind, name, value);
        });
        zip_.setEventPump([sincePump = QElapsedTimer()]() mutable {
            if (sincePump.isValid() && sincePump.elapsed() < kPumpIntervalMs) return;
            QCoreApplication::processEvents();
            sincePump.start();
        });
        zip_.setBusyCursorHooks([] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); },
                                [] { QGuiApplication::restoreOverrideCursor(); });
    }
    ~ZipComponentHooks() {
        zip_.setMessageSink(nullptr);
        zip_.setProgressHandler({});
        zip_.setEventPump({});
        zip_.setBusyCursorHooks({}, {});
    }
    ZipComponentHooks(const ZipComponentHooks&) = delete;
    ZipComponentHooks& operator=(const ZipComponentHooks&) = delete;

private:
    ZipComponent& zip_;
};

// The progress window and the status text "Packing...", from their
// creation until Close or the end of the scope, however Make Zip ends.
class PackingDisplay {
public:
    explicit PackingDisplay(TMainForm& form) : form_(form) {
        form_.ProgressForm = new TProgressForm(&form_);
        StatusText(form_)->setText(QStringLiteral("Packing..."));
    }
    ~PackingDisplay() { Close(); }
    PackingDisplay(const PackingDisplay&) = delete;
    PackingDisplay& operator=(const PackingDisplay&) = delete;

    void Show() {
        if (form_.ProgressForm) form_.ProgressForm->ShowCentred();
    }
    void Close() {
        if (TProgressForm* window = std::exchange(form_.ProgressForm, nullptr)) {
            window->hide();
            delete window;
        }
        StatusText(form_)->clear();
    }

private:
    TMainForm& form_;
};

QString LeftOutNote(const MakeZipOutcome& outcome) {
    std::vector<std::string> leftOut = outcome.package.missing;
    leftOut.insert(leftOut.end(), outcome.package.refused.begin(), outcome.package.refused.end());
    if (leftOut.empty()) return {};
    const std::size_t count = leftOut.size();
    QString note = QStringLiteral("\r\n\r\n%1 %2 of the package could not be packed (missing from the install "
                                  "directory, or outside it); the archive holds the rest:")
                       .arg(count)
                       .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    for (std::size_t i = 0; i < count && i < kNamedLeftOut; ++i) note += QStringLiteral("\r\n") + NameToText(leftOut[i]);
    if (count > kNamedLeftOut) note += QStringLiteral("\r\nand %1 more.").arg(count - kNamedLeftOut);
    return note;
}

std::vector<std::string> PackageNames(const PackageList& list) { return {list.begin(), list.end()}; }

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

MakeZipReport CompletionReport(const MakeZipOutcome& outcome, const ZipComponent& zip, const fs::path& archive) {
    MakeZipReport report;
    // The icon's failure has been shown, and nothing was converted.
    if (outcome.iconFailed) return report;
    // The zip component has said why the files were not packed; a success
    // message after it would contradict it.
    if (outcome.package.failed || (outcome.description && outcome.description->failed)) return report;

    const QString leftOut = LeftOutNote(outcome);
    if (outcome.sfxResult && *outcome.sfxResult != 0) {
        std::string why = SfxResultText(*outcome.sfxResult, zip.lastErrorNumber());
        if (why.empty()) why = zip.lastErrorText();
        report.kind = MessageKind::Error;
        report.text = QStringLiteral("The conversion to self-extractable failed:\r\n%1\r\n\r\nThe zip archive is still "
                                     "there: %2")
                          .arg(NameToText(why), NameToText(archive.string())) +
                      leftOut;
        return report;
    }
    report.kind = leftOut.isEmpty() ? MessageKind::Information : MessageKind::Warning;
    report.text = QString::fromLatin1(outcome.sfxResult ? kZippedAndConverted : kZipped) + leftOut;
    return report;
}

void MakeZipFromWindow(TMainForm& form, RunTimeState& state, UserDialogs& dialogs) {
    DialogsMessageSink messages(dialogs);
    ZipComponent& zip = form.ZipMaster;

    const FileChooserSetup chooser = ZipSaveChooser(state.outputDir, form.SaveDialogFileName);

    std::optional<fs::path> description;
    if (form.CBFileId->isChecked()) {
        description = TemporaryDescriptionPath(state.workingFolder);
        if (!WriteTemporaryDescription(*description, form.DescriptionBytes(), messages)) return;
    }

    const auto chosen = dialogs.chooseSaveFile(chooser);
    if (!chosen) return;
    form.SaveDialogFileName = chosen->path;
    const fs::path archive(TextToName(chosen->path));

    DeleteExistingArchive(archive);

    PackingCache cache(zip, state.workingFolder);
    ZipComponentHooks hooks(form, messages);
    PackingDisplay display(form);

    display.Show();
    MakeZipOutcome outcome;
    outcome.package = AddPackage(zip, archive, state.installDir, PackageNames(state.packageList));

    // The switches are read where their steps come: either may have been
    // clicked while the files were packed. Only a description written
    // above is packed, never one left by an earlier run.
    if (description && form.CBFileId->isChecked())
        outcome.description = AddDescription(zip, *description, outcome.package);

    if (form.MMOptionAutoSfx->isChecked()) ConvertWithSettings(zip, state.workingFolder, messages, outcome);

    display.Close();

    const MakeZipReport report = CompletionReport(outcome, zip, archive);
    if (!report.text.isEmpty()) dialogs.showMessage(report.kind, report.text);
}

}  // namespace orbx::ui
