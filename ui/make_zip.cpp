#include "ui/make_zip.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "packaging/packing_cache.h"
#include "packaging/trash.h"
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

MakeZipReport CompletionReport(const MakeZipOutcome& outcome, const ZipComponent& zip) {
    if (!outcome.written) return NotWrittenReport(outcome);
    MakeZipReport report;
    // The icon's failure has been shown, and nothing was converted.
    if (outcome.iconFailed) return report;

    const QString archive = NameToText(outcome.archive.string());
    if (outcome.sfxResult && *outcome.sfxResult != 0) {
        report.kind = MessageKind::Error;
        QStringList paragraphs{QStringLiteral("The conversion to self-extractable failed:\r\n%1").arg(
                                   NameToText(ConversionFailure(outcome, zip.lastErrorNumber()))),
                               QStringLiteral("The zip archive is still there: %1").arg(archive)};
        const QString leftOut = LeftOutNote(outcome, QStringLiteral("the archive"));
        if (!leftOut.isEmpty()) paragraphs << leftOut;
        report.text = Paragraphs(paragraphs);
        return report;
    }

    const bool converted = outcome.sfxResult.has_value();
    QStringList paragraphs;
    const QString holder = converted ? QStringLiteral("the self-extracting program %1")
                                           .arg(NameToText(zip.zipFileName().string()))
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
    // A warning the component gave on the way (data after the archive's end).
    for (const auto& text : outcome.componentMessages) paragraphs << NameToText(text);
    report.text = Paragraphs(paragraphs);
    return report;
}

// ---- While the files are packed

namespace {

// Drops onto the map list would change the package while it is packed.
class DropBlocker final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

void SetOn(QObject* control, bool on) {
    if (auto* action = qobject_cast<QAction*>(control)) action->setEnabled(on);
    else if (auto* widget = qobject_cast<QWidget*>(control)) widget->setEnabled(on);
}

bool IsOn(const QObject* control) {
    if (const auto* action = qobject_cast<const QAction*>(control)) return action->isEnabled();
    if (const auto* widget = qobject_cast<const QWidget*>(control)) return widget->isEnabled();
    return false;
}

}  // namespace

PackingSession::PackingSession(TMainForm& form) : form_(form) {
    // Each of these opens a dialog or a chooser, or changes the lists the
    // package came from. The two switches Make Zip reads at their steps,
    // the window sizes, the grid and the preview stay; Exit asks for a
    // close, which waits.
    const std::initializer_list<QObject*> controls = {
        form.MMFileZip,  form.MMOptionDir, form.MMOptionSfx, form.MMHelpAbout, form.SpdBtnAdd,  form.SpdBtnDelete,
        form.SpdBtnClear, form.SpdBtnLoad, form.SpdBtnSave,  form.CBSky,       form.CBSounds,   form.CBTextures,
        form.CBBsp,       form.CBMap,      form.BtnAdd,      form.BtnDelete,   form.BtnClear,   form.BtnLoad,
        form.BtnSave,     form.BtnEdit};
    for (QObject* control : controls) {
        switchedOff_.emplace_back(control, IsOn(control));
        SetOn(control, false);
    }
    dropBlocker_ = new DropBlocker(&form);
    form.ListBoxMaps->viewport()->installEventFilter(dropBlocker_);
    form.Packing = this;
}

PackingSession::~PackingSession() {
    form_.Packing = nullptr;
    delete dropBlocker_;  // removes itself from the list's filters
    for (const auto& [control, on] : switchedOff_) SetOn(control, on);
}

void PackingSession::AnswerSecondMakeZip() {
    StatusText(form_)->setText(QStringLiteral("Packing... Make Zip is already running."));
    if (TProgressForm* window = form_.ProgressForm) {
        window->raise();
        window->activateWindow();
    }
}

void PackingSession::RequestClose() {
    closeRequested_ = true;
    StatusText(form_)->setText(QStringLiteral("Packing... the window closes when the archive is done."));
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

void ConnectZipMaster(TMainForm& form) {
    ZipComponent& zip = form.ZipMaster;
    zip.setProgressHandler([&form](ProgressKind kind, const std::string& name, std::int64_t value) {
        form.ZipMasterProgress(kind, name, value);
    });
    zip.setEventPump(NewEventPump());
    zip.setBusyCursorHooks([] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); },
                           [] { QGuiApplication::restoreOverrideCursor(); });
    // An archive replaced by its self-extracting program goes to the desktop's trash.
    zip.setTrashFunction(MoveToTrash);
}

bool MayCloseNow(TMainForm& form) {
    if (!form.Packing) return true;
    form.Packing->RequestClose();
    return false;
}

void MakeZipFromWindow(TMainForm& form, RunTimeState& state, UserDialogs& dialogs) {
    if (form.Packing) {
        form.Packing->AnswerSecondMakeZip();
        return;
    }
    DialogsMessageSink messages(dialogs);
    ZipComponent& zip = form.ZipMaster;

    const FileChooserSetup chooser = ZipSaveChooser(state.outputDir, form.SaveDialogFileName);

    std::optional<TemporaryDescription> description =
        form.CBFileId->isChecked()
            ? WriteTemporaryDescription(TemporaryFolder(state.workingFolder), form.DescriptionBytes(), messages)
            : std::nullopt;
    if (form.CBFileId->isChecked() && !description) return;

    const auto chosen = dialogs.chooseSaveFile(chooser);
    if (!chosen) return;
    form.SaveDialogFileName = chosen->path;
    const fs::path archive(TextToName(chosen->path));

    MakeZipOutcome outcome;
    bool closeAfter = false;
    {
        PackingSession session(form);
        // What the cache still has to write, and its eviction, go on after
        // the pack on a thread of their own: the window is not kept waiting.
        PackingCache cache(zip, state.workingFolder, true, {}, PackingCache::Finish::InBackground);
        zip.setEventPump(NewEventPump());
        PackingDisplay display(form);
        display.Show();

        // The switches are read where their steps come: either may have
        // been clicked while the files were packed. Only a description
        // written above is packed.
        PackingChoices choices;
        choices.packDescription = [&form] { return form.CBFileId->isChecked(); };
        choices.convert = [&form] { return form.MMOptionAutoSfx->isChecked(); };
        outcome = PackIntoArchive(zip, archive, state.installDir, PackageNames(state.packageList),
                                  description ? &*description : nullptr, choices, state.workingFolder, messages,
                                  SourceDateEpoch());
        display.Close();
        closeAfter = session.CloseRequested();
    }
    description.reset();

    const MakeZipReport report = CompletionReport(outcome, zip);
    if (!report.text.isEmpty()) dialogs.showMessage(report.kind, report.text);
    if (closeAfter) form.close();
}

}  // namespace orbx::ui
