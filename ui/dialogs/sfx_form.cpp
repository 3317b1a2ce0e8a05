#include "ui/dialogs/sfx_form.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/path_bytes.h"
#include "common/settings.h"
#include "common/named_files.h"
#include "common/text.h"
#include "packaging/sfx_keys.h"
#include "packaging/sfx_settings.h"
#include "ui/shared/file_names.h"
#include "ui/shared/placed_widgets.h"
#include "ui/dialogs/user_dialogs.h"

namespace orbx::ui {

namespace fs = std::filesystem;
namespace keys = sfx_keys;

namespace {

// What the stub does with the command line, in the stub's own terms.
const char* const kCommandHelp[] = {
    "| (vertical bar) is the command / argument separator.",
    ">< is the actual extraction directory selected by user. ",
    "Example 1: ",
    "notepad.exe|><Readme.txt",
    "This will run notepad to show \"Readme.txt\" in the actual ",
    "extraction dir.",
    "Example 2: ",
    "notepad.exe|><\\main\\maps\\dm1_readme.txt",
    "(just make sure all files exists)",
};

QRadioButton* Radio(QWidget* parent, const char* name, const char* caption, int left, int top, int width) {
    return Place(new QRadioButton(QString::fromLatin1(caption), parent), name, left, top, width, 17);
}

QLineEdit* Edit(QWidget* parent, const char* name, int left, int top, int width) {
    return Place(new QLineEdit(parent), name, left, top, width, 21);
}

constexpr int kHelpLineStep = 17;

QFont HelpFont() {
    QFont font(QStringLiteral("Liberation Serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(15);
    return font;
}

std::string Value(const QLineEdit* edit) { return TextToName(edit->text()); }

// A word of the settings file (plain ASCII) as a field shows it.
QString Shown(std::string_view word) { return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size())); }

// The texts as "OK" is about to store them.
struct TypedTexts {
    std::string caption;
    std::string message;
    std::string messageType;
    std::string commandLine;
    std::string icon;
};

// Why orbx.ini could not keep one of the texts, naming its field.
std::optional<QString> UnstorableText(const TypedTexts& typed) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"caption", &typed.caption}, {"message", &typed.message}, {"command line", &typed.commandLine}};
    for (const auto& [field, value] : fields) {
        if (const auto fault = SettingsValueFault(*value))
            return QStringLiteral("The %1 cannot be stored: it %2, which orbx.ini cannot keep.")
                .arg(QString::fromLatin1(field), QString::fromStdString(*fault));
    }
    if (const auto fault = SettingsValueFault(typed.icon))
        return QStringLiteral("The name of the icon file \"%1\" %2, which orbx.ini cannot keep. Please choose "
                              "another icon.")
            .arg(NameToText(WithVisibleLineBreaks(typed.icon)), QString::fromStdString(*fault));
    return std::nullopt;
}

// The texts longer than the self-extracting header holds, counted in its
// bytes (the message with its button byte), one line each.
std::optional<QString> TooLongTexts(const TypedTexts& typed) {
    const std::string message = SfxMessageText(typed.message, typed.messageType);
    const std::pair<QString, std::size_t> texts[] = {
        {QStringLiteral("the caption"), typed.caption.size()},
        {message.size() > typed.message.size() ? QStringLiteral("the message, with the byte that chooses its buttons")
                                               : QStringLiteral("the message"),
         message.size()},
        {QStringLiteral("the command line"), SfxCommandLineText(typed.commandLine).size()},
    };
    QString lines;
    for (const auto& [name, bytes] : texts)
        if (bytes > kMaxSfxTextBytes) lines += QStringLiteral("%1: %2 bytes\r\n").arg(name).arg(bytes);
    if (lines.isEmpty()) return std::nullopt;
    return QStringLiteral("Too long for the self-extracting program, which holds at most %1 bytes of each text:\r\n")
               .arg(kMaxSfxTextBytes) +
           lines + QStringLiteral("A letter outside plain ASCII takes two or more bytes.");
}

}  // namespace

TSfxForm::TSfxForm(const fs::path& workingFolder, std::string& customIconPath, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      workingFolder_(workingFolder),
      customIconPath_(customIconPath),
      dialogs_(dialogs) {
    BuildWindow();
    ConnectHandlers();
    CentreOnScreen(*this);
    FormCreate();
}

void TSfxForm::BuildWindow() {
    setObjectName(QStringLiteral("SfxForm"));
    setWindowTitle(QStringLiteral("SFX Options"));
    setFixedSize(567, 371);

    LabelCaption = Place(new QLabel(QStringLiteral("Caption"), this), "LabelCaption", 8, 12, 48, 13);
    EditCaption = Edit(this, "EditCaption", 64, 8, 495);
    EditCaption->setText(Shown(keys::kDefaultCaption));

    GBMessage = Place(new QGroupBox(QStringLiteral("Specify a message given before the main extraction dialog shows itself."),
                                    this),
                      "GBMessage", 8, 34, 551, 98);
    EditPop = Edit(GBMessage, "EditPop", 8, 16, 535);
    EditPop->setText(Shown(keys::kDefaultMessage));
    LabelStyle = Place(new QLabel(QStringLiteral("Style"), GBMessage), "LabelStyle", 8, 44, 32, 13);
    RBOk = Radio(GBMessage, "RBOk", "Show only an 'OK' button", 48, 42, 495);
    RBOkCancel = Radio(GBMessage, "RBOkCancel",
                       "Show buttons 'OK' and 'Cancel', user click Cancel will stop extraction.", 48, 58, 495);
    RBYesNo = Radio(GBMessage, "RBYesNo", "Show buttons 'Yes' and 'No', user click No will stop extraction.", 48,
                    74, 495);
    RBOk->setChecked(true);

    GBCommand = Place(new QGroupBox(QStringLiteral("Command Line to Execute After Extracting"), this), "GBCommand",
                      8, 136, 380, 198);
    EditCommand = Edit(GBCommand, "EditCommand", 8, 16, 364);
    EditCommand->setText(Shown(keys::kDefaultCommandLine));
    Memo1 = Place(new QTextEdit(GBCommand), "Memo1", 8, 40, 364, 154);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFont(HelpFont());
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setLineWrapMode(QTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->document()->setDocumentMargin(0);
    {
        // On the window's colour, not a text field's white.
        QPalette palette = Memo1->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        Memo1->setPalette(palette);
        QStringList lines;
        for (const char* line : kCommandHelp) lines << QString::fromLatin1(line);
        Memo1->setPlainText(lines.join(QLatin1Char('\n')));
        // The serif faces here step 18 pixels a line at this size, one more
        // than the nine lines have room for; a fixed step keeps the last in.
        QTextCursor cursor(Memo1->document());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat step;
        step.setLineHeight(kHelpLineStep, QTextBlockFormat::FixedHeight);
        cursor.mergeBlockFormat(step);
    }

    GBOverwrite = Place(new QGroupBox(QStringLiteral("Overwrite Mode"), this), "GBOverwrite", 396, 136, 163, 72);
    RBConfirm = Radio(GBOverwrite, "RBConfirm", "Confirm", 8, 16, 147);
    RBAlways = Radio(GBOverwrite, "RBAlways", "Always", 8, 32, 147);
    RBNever = Radio(GBOverwrite, "RBNever", "Never", 8, 48, 147);
    RBConfirm->setChecked(true);

    GBIcon = Place(new QGroupBox(QStringLiteral("Icon"), this), "GBIcon", 396, 212, 163, 122);
    RBOrbx = Radio(GBIcon, "RBOrbx", "ORBX", 8, 16, 90);
    RBSfx = Radio(GBIcon, "RBSfx", "SFX default", 8, 32, 90);
    RBCustom = Radio(GBIcon, "RBCustom", "Other", 8, 48, 56);
    RBOrbx->setChecked(true);
    BtnCustom = Place(new QPushButton(QStringLiteral("..."), GBIcon), "BtnCustom", 66, 46, 25, 21);
    BtnCustom->setAutoDefault(false);
    BtnCustom->setEnabled(false);
    PanelIcon = Place(new QFrame(GBIcon), "PanelIcon", 112, 22, 36, 36);
    PanelIcon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelIcon->setLineWidth(1);
    PanelIcon->setAutoFillBackground(true);
    {
        QPalette white = PanelIcon->palette();
        white.setColor(QPalette::Window, Qt::white);
        PanelIcon->setPalette(white);
    }
    ImgIcon = Place(new QLabel(PanelIcon), "ImgIcon", 2, 2, 32, 32);
    LabelIconNote = Place(new QLabel(QStringLiteral("( MUST be 32x32 16 colors)"), GBIcon), "LabelIconNote", 8, 80,
                          147, 30);
    LabelIconNote->setWordWrap(true);
    {
        QPalette red = LabelIconNote->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        LabelIconNote->setPalette(red);
    }

    BtnCancel = Place(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel", 396, 340, 75, 25);
    BtnOK = Place(new QPushButton(QStringLiteral("OK"), this), "BtnOK", 484, 340, 75, 25);
    BtnCancel->setAutoDefault(false);
    BtnOK->setDefault(true);
}

void TSfxForm::ConnectHandlers() {
    auto on = [this](auto* sender, auto signal, void (TSfxForm::*handler)()) {
        connect(sender, signal, this, HandlerSlot(dialogs_, this, handler));
    };
    // An icon's action runs when its button becomes the chosen one, by a
    // click or by the opening; a click on the chosen one does nothing.
    auto onChosen = [this](QRadioButton* button, void (TSfxForm::*handler)()) {
        connect(button, &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on) RunHandler(dialogs_, [&] { (this->*handler)(); });
        });
    };
    onChosen(RBOrbx, &TSfxForm::RBorbxClick);
    onChosen(RBSfx, &TSfxForm::RBSfxClick);
    onChosen(RBCustom, &TSfxForm::RBCustomClick);
    on(BtnCustom, &QPushButton::clicked, &TSfxForm::BtnCustomClick);
    on(BtnOK, &QPushButton::clicked, &TSfxForm::BtnOKClick);
    on(BtnCancel, &QPushButton::clicked, &TSfxForm::BtnCancelClick);
}

void TSfxForm::FormCreate() {
    const SettingsFile settings = SettingsFile::InFolder(workingFolder_);
    auto read = [&](std::string_view key, std::string_view fallback) {
        return settings.read(keys::kSection, key, fallback);
    };

    EditCaption->setText(NameToText(read(keys::kCaption, keys::kDefaultCaption)));
    EditPop->setText(NameToText(read(keys::kMessage, keys::kDefaultMessage)));
    const std::string kind = read(keys::kMessageType, keys::kDefaultMessageType);
    if (kind == keys::kOkOnly) RBOk->setChecked(true);
    if (kind == keys::kOkCancel) RBOkCancel->setChecked(true);
    if (kind == keys::kYesNo) RBYesNo->setChecked(true);
    EditCommand->setText(NameToText(read(keys::kCommandLine, keys::kDefaultCommandLine)));
    const std::string mode = read(keys::kOverwriteMode, keys::kDefaultOverwriteMode);
    if (mode == keys::kConfirm) RBConfirm->setChecked(true);
    if (mode == keys::kAlways) RBAlways->setChecked(true);
    if (mode == keys::kNever) RBNever->setChecked(true);

    const std::string icon = read(keys::kIcon, keys::kDialogDefaultIcon);
    if (icon == keys::kIconOrbx) {
        LoadPreview(WorkingFolderFile("orbx.ico"));
    } else if (icon == keys::kIconStub) {
        // Choosing it loads its preview already; a second load of the same
        // file would only repeat a failure.
        RBSfx->setChecked(true);
    } else {
        RBCustom->setChecked(true);
        ImgIcon->setVisible(true);
        if (LoadPreview(fs::path(icon))) customIconPath_ = icon;
    }
}

fs::path TSfxForm::WorkingFolderFile(const char* name) const { return ResolveUnder(workingFolder_, name, false); }

bool TSfxForm::LoadPreview(const fs::path& file) {
    QImage image;
    if (const auto bytes = ReadWholeFile(file)) {
        image = QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()), "ICO");
    }
    if (image.isNull()) {
        dialogs_.showMessage(MessageKind::Error, NameToText(IconLoadError(file).what()));
        return false;
    }
    ImgIcon->setPixmap(QPixmap::fromImage(image));
    return true;
}

bool TSfxForm::PreviewShown() const { return !ImgIcon->isHidden() && !ImgIcon->pixmap().isNull(); }

void TSfxForm::RBorbxClick() {
    if (!LoadPreview(WorkingFolderFile("orbx.ico"))) return;
    BtnCustom->setEnabled(false);
    ImgIcon->setVisible(true);
}

void TSfxForm::RBSfxClick() {
    if (!LoadPreview(WorkingFolderFile("Sfx.ico"))) return;
    BtnCustom->setEnabled(false);
    ImgIcon->setVisible(true);
}

void TSfxForm::RBCustomClick() {
    BtnCustom->setEnabled(true);
    customIconPath_.clear();
    ImgIcon->setVisible(false);
}

void TSfxForm::BtnCustomClick() {
    FileChooserSetup setup;
    setup.title = QStringLiteral("Select An Icon");
    setup.filter = QStringLiteral("Icon files (*.ico)|*.ICO");
    const auto chosen = dialogs_.chooseOpenFile(setup);
    if (!chosen) return;
    const fs::path file = fs::absolute(PathFromBytes(TextToName(chosen->path)));
    if (!LoadPreview(file)) return;
    customIconPath_ = BytesOfPath(file);
    ImgIcon->setVisible(true);
}

void TSfxForm::BtnOKClick() {
    if (RBCustom->isChecked() && customIconPath_.empty()) {
        dialogs_.showMessage(MessageKind::Warning, QStringLiteral("Please select a custom icon."));
        return;
    }
    const TypedTexts typed{
        Value(EditCaption), Value(EditPop),
        std::string(RBOkCancel->isChecked() ? keys::kOkCancel : RBYesNo->isChecked() ? keys::kYesNo : keys::kOkOnly),
        Value(EditCommand),
        RBOrbx->isChecked() ? std::string(keys::kIconOrbx) : RBSfx->isChecked() ? std::string(keys::kIconStub)
                                                                               : customIconPath_};
    // Told now, while the text can still be mended, and before the first
    // write: not at the next Make Zip, after an archive was made.
    for (const auto& refusal : {UnstorableText(typed), TooLongTexts(typed)}) {
        if (refusal) {
            dialogs_.showMessage(MessageKind::Warning, *refusal);
            return;
        }
    }
    const SettingsFile settings = SettingsFile::InFolder(workingFolder_);
    settings.write(keys::kSection, keys::kCaption, typed.caption);
    settings.write(keys::kSection, keys::kMessage, typed.message);
    settings.write(keys::kSection, keys::kMessageType, typed.messageType);
    settings.write(keys::kSection, keys::kCommandLine, typed.commandLine);
    settings.write(keys::kSection, keys::kOverwriteMode,
                   RBAlways->isChecked() ? keys::kAlways : RBNever->isChecked() ? keys::kNever : keys::kConfirm);
    settings.write(keys::kSection, keys::kIcon, typed.icon);
    accept();
}

void TSfxForm::BtnCancelClick() { reject(); }

}  // namespace orbx::ui
