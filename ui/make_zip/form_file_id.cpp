/*
 * Edits the description text that goes into the zip and keeps it in step with files on disk. Text
 * from disk passes through SetTextBytes, which reduces every line break to a single LF for the
 * edit field; TextBytes goes the other way and gives CR LF lines for saving. The constructor
 * builds the widgets, then loads the default description, or leaves the built-in one. Failed reads
 * and writes of files are thrown as exceptions, which the wrappers around the button handlers and
 * the start-up load receive.
 */
#include "ui/make_zip/form_file_id.h"

#include <optional>
#include <stdexcept>
#include <system_error>

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "common/text.h"
#include "ui/shared/file_names.h"
#include "ui/shared/link_label.h"
#include "ui/shared/placed_widgets.h"
#include "ui/dialogs/user_dialogs.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

// Compared without regard to case, so it matches the spelling below as well; that one only names a
// file that has to be created.
constexpr const char* kDefaultFileRead = "File_Id.def";
constexpr const char* kDefaultFileWritten = "File_Id.Def";
constexpr const char* kTextFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
constexpr const char* kExplanationPage = "https://en.wikipedia.org/wiki/FILE_ID.DIZ";

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    QPushButton* button = PushButton(name, caption, parent);
    button->setFixedSize(75, 25);
    return button;
}

QLabel* RulerLine(const char* name, const char* text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    // No layout manages the ruler labels, so they get their size here; the constructor reads their
    // heights to stack them.
    label->setMargin(0);
    label->adjustSize();
    return label;
}

// An empty optional means the file could not be read. Callers test for it and turn it into
// CannotOpen.
std::optional<std::string> ReadText(const fs::path& file) { return ReadWholeFile(file); }

// The default description file: "File_Id.def" in any letter case, read
// and written as one file. Where the file system holds several spellings
// (Windows never does), the one changed last is it, since it holds the
// default stored last; on equal times the first name in byte order. Any
// other entry of that name (a folder, say) counts only when no file has it,
// so that reading or writing it fails by its name. None: "File_Id.Def",
// to be created.
fs::path DefaultDescriptionFile(const fs::path& workingFolder) {
    std::optional<fs::path> best;
    bool bestIsFile = false;
    fs::file_time_type bestTime;
    std::error_code ec;
    // An error while opening or walking the folder ends the loop without throwing, and the best
    // entry found so far still counts.
    for (fs::directory_iterator it(workingFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        if (!EqualsIgnoreCase(FileNameBytes(entry), kDefaultFileRead)) continue;
        std::error_code statError;
        const bool isFile = it->is_regular_file(statError);
        const fs::file_time_type time = fs::last_write_time(entry, statError);
        // Being a file is compared first, then the time, then the name. With files FILE_ID.DEF
        // changed at 10 and File_Id.def at 12, the second wins; a folder of that name changed at
        // 20 loses to both. Testing for no best yet comes first because the last comparison
        // dereferences it.
        const bool better = !best || (isFile != bestIsFile ? isFile
                                                            : time != bestTime ? time > bestTime
                                                                               : entry.filename() < best->filename());
        if (better) best = entry, bestIsFile = isFile, bestTime = time;
    }
    // The spelling found on disk is kept, so storing a default replaces that entry instead of
    // adding a second one beside it.
    return best ? *best : workingFolder / kDefaultFileWritten;
}

[[noreturn]] void CannotOpen(const fs::path& file) {
    throw std::runtime_error("Cannot open file " + BytesOfPath(file));
}

void WriteText(const fs::path& file, const std::string& bytes) {
    if (!WriteFileAtomically(file, bytes)) throw std::runtime_error("Cannot create file " + BytesOfPath(file));
}

// Load and Save choose text files, starting in the working folder.
FileChooserSetup TextFileChooser(const char* title, const fs::path& folder) {
    FileChooserSetup setup;
    setup.title = QString::fromLatin1(title);
    setup.startFolder = NameToText(BytesOfPath(folder));
    setup.filter = QString::fromLatin1(kTextFilter);
    setup.defaultExtension = QStringLiteral("txt");
    return setup;
}

}  // namespace

std::string BuiltInDescription() {
    std::string text = "MAP PACK NAME Version 1.0 -\r\n";
    for (int i = 0; i < 8; ++i) text += "Enter you description here\r\n";
    text += "https://www.example.org/\r\n";
    return text;
}

// "a\rb\n\r\nc" becomes "a\r\nb\r\n\r\nc": three breaks in, three out. LF followed by CR counts as
// two breaks.
std::string WithCrLfBreaks(std::string_view bytes) {
    std::string text;
    // The extra sixteenth leaves room for added CRs; a text with more breaks than that merely
    // makes the string grow.
    text.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            // The LF of a CR LF pair is skipped here, or it would give a second break. The bounds
            // test covers a CR as the last byte.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            text += "\r\n";
        } else if (c == '\n') {
            text += "\r\n";
        } else {
            text += c;
        }
    }
    return text;
}

// The title bar is asked for without a close button, and reject() does nothing, so Escape does not
// dismiss the dialog either.
TFormFileId::TFormFileId(fs::path workingFolder, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      workingFolder_(std::move(workingFolder)),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("FormFileId"));
    setWindowTitle(QStringLiteral("File_ID.diz Editor"));
    resize(496, 424);

    // The ruler and the edit field must share this fixed-pitch font, or the digits would not stand
    // over the text columns.
    QFont fixedPitch = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixedPitch.setPixelSize(13);

    // The ruler lines sit in a strip of their own that clips them when the
    // text is scrolled sideways.
    auto* ruler = new QWidget(this);
    LabelRuler1 = RulerLine("LabelRuler1", "          1         2         3         4     ", fixedPitch, ruler);
    LabelRuler2 = RulerLine("LabelRuler2", "0123456789012345678901234567890123456789012345", fixedPitch, ruler);
    LabelRuler2->move(0, LabelRuler1->height());
    ruler->setFixedHeight(LabelRuler1->height() + LabelRuler2->height());

    MemoEdit = new QPlainTextEdit(this);
    MemoEdit->setObjectName(QStringLiteral("MemoEdit"));
    MemoEdit->setFont(fixedPitch);
    MemoEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Label1 = new QLabel(QStringLiteral("(*) Anything input above will be given the name File_Id.diz and added into zip. "
                                       "No explicit save is needed."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    LabelWhat = new TLinkLabel(QStringLiteral("What's File_Id.diz"), this);
    LabelWhat->setObjectName(QStringLiteral("LabelWhat"));
    BtnLoad = Button("BtnLoad", "Load", this);
    BtnSave = Button("BtnSave", "Save", this);
    BtnClear = Button("BtnClear", "Clear", this);
    CBDefault = new QCheckBox(QStringLiteral("Make current default"), this);
    CBDefault->setObjectName(QStringLiteral("CBDefault"));
    BtnOK = Button("BtnOK", "OK", this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    column->addWidget(ruler);
    column->addWidget(MemoEdit, 1);
    column->addSpacing(6);
    column->addWidget(Label1);
    column->addSpacing(6);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(LabelWhat);
    fileRow->addStretch(1);
    fileRow->addWidget(BtnLoad);
    fileRow->addSpacing(6);
    fileRow->addWidget(BtnSave);
    fileRow->addSpacing(6);
    fileRow->addWidget(BtnClear);
    column->addLayout(fileRow);
    column->addSpacing(6);
    auto* okRow = new QHBoxLayout;
    okRow->addWidget(CBDefault);
    okRow->addStretch(1);
    okRow->addWidget(BtnOK);
    column->addLayout(okRow);

    connect(BtnLoad, &QPushButton::clicked, this, HandlerSlot(dialogs_, this, &TFormFileId::BtnLoadClick));
    connect(BtnSave, &QPushButton::clicked, this, HandlerSlot(dialogs_, this, &TFormFileId::BtnSaveClick));
    connect(BtnClear, &QPushButton::clicked, this, HandlerSlot(dialogs_, this, &TFormFileId::BtnClearClick));
    connect(BtnOK, &QPushButton::clicked, this, HandlerSlot(dialogs_, this, &TFormFileId::BtnOKClick));
    connect(LabelWhat, &TLinkLabel::Clicked, this, HandlerSlot(dialogs_, this, &TFormFileId::LabelWhatClick));
    connect(MemoEdit->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TFormFileId::AlignRuler);

    // AlignRuler needs the labels and the edit field, and FormCreate fills the field, so both run
    // after all widgets exist.
    CentreOnScreen(*this);
    AlignRuler();
    FormCreate();
}

void TFormFileId::FormCreate() {
    // Set first, so that each early way out below leaves the built-in text in place.
    SetTextBytes(BuiltInDescription());
    const fs::path file = DefaultDescriptionFile(workingFolder_);
    std::error_code ec;
    if (!fs::exists(file, ec)) return;
    // Start-up goes on after an unreadable default, with the built-in text.
    RunHandler(dialogs_, [&] {
        const auto bytes = ReadText(file);
        if (!bytes) CannotOpen(file);
        SetTextBytes(*bytes);
    });
}

std::string TFormFileId::TextBytes() const {
    // The raw text keeps no-break spaces, which the plain text turns into spaces.
    QString text = MemoEdit->document()->toRawText();
    // Qt's raw text parts paragraphs with U+2029, which becomes LF here; the loop below then puts
    // a CR before each LF. Two lines "ab" and "c" give "ab\r\nc".
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const std::string lines = TextToName(text);
    std::string bytes;
    bytes.reserve(lines.size() + lines.size() / 16);
    for (const char c : lines) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

void TFormFileId::SetTextBytes(std::string_view bytes) {
    std::string lines;
    const std::string text = WithCrLfBreaks(bytes);
    lines.reserve(text.size());
    for (const char c : text)
        if (c != '\r') lines += c;  // every CR here starts a CR LF break
    MemoEdit->setPlainText(NameToText(lines));
}

void TFormFileId::BtnLoadClick() {
    const auto chosen = dialogs_.chooseOpenFile(TextFileChooser("Open...", workingFolder_));
    if (!chosen) return;
    const fs::path file(TextToName(chosen->path));
    const auto bytes = ReadText(file);
    // Checked before the editor is touched, so a failed load keeps the current text.
    if (!bytes) CannotOpen(file);
    SetTextBytes(*bytes);
}

void TFormFileId::BtnSaveClick() {
    FileChooserSetup setup = TextFileChooser("Save to...", workingFolder_);
    setup.fileName = saveFileName_;
    setup.confirmOverwrite = true;
    const auto chosen = dialogs_.chooseSaveFile(setup);
    if (!chosen) return;
    // Remembered before writing, so the name is offered again even when the write fails.
    saveFileName_ = chosen->path;
    WriteText(PathFromBytes(TextToName(chosen->path)), TextBytes());
}

void TFormFileId::BtnClearClick() { MemoEdit->clear(); }

void TFormFileId::BtnOKClick() {
    // The default file is looked up afresh at each OK. If writing it throws, accept() is not
    // reached and the dialog stays open with its text.
    if (CBDefault->isChecked()) WriteText(DefaultDescriptionFile(workingFolder_), TextBytes());
    accept();
}

void TFormFileId::LabelWhatClick() { OpenWithDesktop(QString::fromLatin1(kExplanationPage)); }

void TFormFileId::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The frame width depends on the style, which Qt may apply in full only when the widget is
    // shown, so the offset is computed again.
    AlignRuler();
}

void TFormFileId::AlignRuler() {
    // Column 0 of the text starts after the field's frame and the
    // document's margin, less what has been scrolled away.
    const int left = MemoEdit->frameWidth() + static_cast<int>(MemoEdit->document()->documentMargin()) -
                     MemoEdit->horizontalScrollBar()->value();
    // With a frame of 1, a margin of 4 and 30 pixels scrolled, left is -25 and the strip cuts off
    // what lies beyond its edge. Only x changes, which keeps the two rows stacked.
    LabelRuler1->move(left, LabelRuler1->y());
    LabelRuler2->move(left, LabelRuler2->y());
}

}  // namespace orbx::ui
