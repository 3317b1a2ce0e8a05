#include "ui/dialogs/form_include.h"

#include <string_view>
#include <system_error>

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "analysis/include_rules.h"
#include "platform/path_bytes.h"
#include "common/text.h"
#include "ui/shared/enter_key.h"
#include "ui/chooser/file_list.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "ui/dialogs/open_map_dialog.h"
#include "ui/shared/placed_widgets.h"
#include "ui/dialogs/user_dialogs.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFilter =
    "All files (*.*)|*.*|Text files (*.txt)|*.txt|Map files (*.bsp;*.map)|*.bsp;*.map|"
    "Targa files (*.tga)|*.tga|PCX files (*.pcx)|*.pcx|Model files (*.md2;*.mdx)|*.md2;*.mdx";

constexpr const char* kSorry =
    "\nSorry folks!\nPlease stay in \nDravik install \ndirectory, click \nhere bring you \nback.";

constexpr const char* kUsage =
    "<MAP> will be replaced with the map file name with no extension, and apply to \n"
    "each of maps in map lists when produce custom lists. '/' or '\\' are both accepted. \n"
    "Notice: the rule is case insensitive.\n"
    "Ex:\n"
    "/main/maps/Readme_<Map>.txt\n"
    "/main/pics\\<MAP>.pcx";

QPushButton* Button(const char* name, const char* caption, QWidget* parent, int left, int top, int width,
                    int height) {
    return Place(PushButton(name, caption, parent), name, left, top, width, height);
}

// Why the install directory cannot be shown.
QString NoInstallDirectoryText(const std::string& installDir) {
    if (installDir.empty())
        return QStringLiteral("No Dravik install directory is set. Choose it with Option, Directories.");
    return QStringLiteral("The Dravik install directory \"%1\" does not exist. Choose it with Option, Directories.")
        .arg(NameToText(installDir));
}

bool IsSeparatorByte(char c) { return IsFolderSeparator(static_cast<unsigned char>(c)); }

// Windows matches names in any letter case, Linux as written.
bool SameNames(std::string_view a, std::string_view b) { return NamesIgnoreLetterCase() ? EqualsIgnoreCase(a, b) : a == b; }

// Whether path is the install directory or below it on disk, every link
// on the way followed: a link inside the install that leads out of it
// leads outside.
bool InsideOnDisk(const fs::path& path, const fs::path& install) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const fs::path realInstall = fs::weakly_canonical(install, ec);
    if (ec) return false;
    const fs::path relative = real.lexically_relative(realInstall);
    return !relative.empty() && *relative.begin() != "..";
}

// The shown folder relative to the install directory, taken as the folder
// list takes its folders: absolute, without "." or "..". A folder reached
// through a link that leads out of the install is outside.
std::optional<std::string> RelativeToInstall(const fs::path& folder, const std::string& installDir) {
    if (installDir.empty()) return std::nullopt;
    std::error_code ec;
    fs::path install = fs::absolute(fs::path(installDir), ec);
    if (ec) install = fs::path(installDir);
    auto relative = RelativeIncludeFolder(BytesOfPath(folder), BytesOfPath(install.lexically_normal()));
    if (relative && !InsideOnDisk(folder, install)) return std::nullopt;
    return relative;
}

}  // namespace

std::optional<std::string> RelativeIncludeFolder(const std::string& folder, const std::string& installDir) {
    // Inside means the install folder itself or below it by whole names:
    // "/games/Dravik2" is not inside "/games/Dravik".
    std::string_view install = installDir;
    while (install.size() > 1 && IsSeparatorByte(install.back())) install.remove_suffix(1);
    if (install.empty() || folder.size() < install.size() ||
        !SameNames(std::string_view(folder).substr(0, install.size()), install))
        return std::nullopt;
    std::string relative = folder.substr(install.size());
    if (IsSeparatorByte(install.back()))
        relative.insert(0, 1, '/');  // the root: every folder is below it
    else if (!relative.empty() && !IsSeparatorByte(relative.front()))
        return std::nullopt;
    for (char& c : relative)
        if (c == '\\') c = '/';
    return relative;
}

TFormInclude::TFormInclude(IncludeDialogContext context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), context_(std::move(context)) {
    setObjectName(QStringLiteral("FormInclude"));
    setWindowTitle(QStringLiteral("Also Include..."));
    setFixedSize(424, 386);

    DirectoryListBox = Place(new TFolderList(this), "DirectoryListBox", 8, 8, 161, 185);

    FileListBox = Place(new TFileList(this), "FileListBox", 176, 8, 153, 157);
    FilterComboBox = new QComboBox(this);
    Place(FilterComboBox, "FilterComboBox", 176, 172, 153, 21);
    for (const auto& [description, patterns] : SplitFilter(QString::fromLatin1(kFilter)))
        FilterComboBox->addItem(description, patterns);
    FilterComboBox->setCurrentIndex(0);
    FileListBox->SetMask(FilterComboBox->itemData(0).toString());

    // In the place of the file list and the filter, for folders outside the
    // install directory.
    MemoSorry = Place(new QTextEdit(this), "MemoSorry", 176, 8, 153, 185);
    MemoSorry->setReadOnly(true);
    MemoSorry->setFrameShape(QFrame::NoFrame);
    MemoSorry->setTextInteractionFlags(Qt::NoTextInteraction);
    MemoSorry->setFocusPolicy(Qt::NoFocus);
    MemoSorry->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoSorry->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoSorry->viewport()->setCursor(Qt::PointingHandCursor);
    MemoSorry->viewport()->setAutoFillBackground(false);
    {
        QFont large = MemoSorry->font();
        large.setPixelSize(14);
        large.setBold(true);
        MemoSorry->setFont(large);
    }
    MemoSorry->setPlainText(QString::fromLatin1(kSorry));
    {
        QTextCursor all(MemoSorry->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        all.mergeBlockFormat(centred);
    }
    MemoSorry->viewport()->installEventFilter(this);
    MemoSorry->hide();

    BtnOK = Button("BtnOK", "OK", this, 336, 8, 80, 25);
    BtnOK->setDefault(true);
    BtnCancel = Button("BtnCancel", "Cancel", this, 336, 40, 80, 25);

    GroupBox1 = Place(new QGroupBox(QStringLiteral("OR...Specify Include Rule Here"), this), "GroupBox1", 8, 200,
                      408, 178);
    EditRule = Place(new QLineEdit(GroupBox1), "EditRule", 8, 20, 312, 21);
    BtnAdd = Button("BtnAdd", "Add", GroupBox1, 328, 19, 72, 23);
    MemoUsage = Place(new QPlainTextEdit(GroupBox1), "MemoUsage", 8, 48, 392, 122);
    MemoUsage->setFrameShape(QFrame::NoFrame);
    // Help to read, not a field to fill: out of the tab order.
    MemoUsage->setReadOnly(true);
    MemoUsage->setFocusPolicy(Qt::NoFocus);
    MemoUsage->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoUsage->viewport()->setAutoFillBackground(false);
    MemoUsage->setPlainText(QString::fromLatin1(kUsage));

    connect(DirectoryListBox, &TFolderList::FolderChanged, this, &TFormInclude::DirectoryListBoxChange);
    connect(FilterComboBox, &QComboBox::activated, this,
            [this](int index) { FileListBox->SetMask(FilterComboBox->itemData(index).toString()); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { RunHandler(context_.dialogs, [this] { BtnOKClick(); }); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { RunHandler(context_.dialogs, [this] { BtnAddClick(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &TFormInclude::BtnCancelClick);
    // Enter in the rule field adds the rule; OK is for the picked files.
    OnEnter(EditRule, [this] { RunHandler(context_.dialogs, [this] { BtnAddClick(); }); });

    // Row by row: the two lists and OK, Cancel, the filter, the rule and Add.
    setTabOrder(DirectoryListBox, FileListBox);
    setTabOrder(FileListBox, BtnOK);
    setTabOrder(BtnOK, BtnCancel);
    setTabOrder(BtnCancel, FilterComboBox);
    setTabOrder(FilterComboBox, EditRule);
    setTabOrder(EditRule, BtnAdd);
    DirectoryListBox->setFocus();

    // The file list always shows the folder list's folder.
    FileListBox->SetFolder(DirectoryListBox->Folder());

    CentreOnScreen(*this);
}

void TFormInclude::ShowFolder(const std::string& folder) {
    if (!folder.empty()) DirectoryListBox->SetFolder(fs::path(folder));
}

void TFormInclude::DirectoryListBoxChange() {
    FileListBox->SetFolder(DirectoryListBox->Folder());
    if (auto relative = RelativeToInstall(DirectoryListBox->Folder(), context_.installDir)) {
        MemoSorry->hide();
        FileListBox->show();
        FilterComboBox->show();
        relativeFolder_ = std::move(*relative);
        EditRule->setText(NameToText(relativeFolder_ + "/"));
    } else {
        FileListBox->hide();
        FilterComboBox->hide();
        MemoSorry->show();
    }
}

void TFormInclude::MemoSorryClick() {
    // A missing install directory cannot be shown: say so, rather than
    // leave the user clicking a notice that does nothing.
    if (!DirectoryListBox->SetFolder(fs::path(context_.installDir)))
        context_.dialogs.showMessage(MessageKind::Error, NoInstallDirectoryText(context_.installDir));
}

void TFormInclude::BtnOKClick() {
    // Only the install directory's own files: the file list gives way to
    // the notice elsewhere, and a selection left behind it counts for
    // nothing.
    if (!RelativeToInstall(DirectoryListBox->Folder(), context_.installDir)) {
        std::error_code ec;
        context_.dialogs.showMessage(
            MessageKind::Information,
            fs::is_directory(fs::path(context_.installDir), ec) && !context_.installDir.empty()
                ? QStringLiteral("Please stay in the Dravik install directory.")
                : NoInstallDirectoryText(context_.installDir));
        return;
    }
    const std::vector<std::string> names = FileListBox->SelectedNames();
    if (names.empty()) {
        context_.dialogs.showMessage(MessageKind::Information, QStringLiteral("Please select file(s)."));
        FileListBox->setFocus();
        return;
    }
    // A file that is a link out of the install adds nothing, as packing
    // would leave it out.
    for (const std::string& name : names) {
        if (!InsideOnDisk(DirectoryListBox->Folder() / name, fs::path(context_.installDir))) {
            context_.dialogs.showMessage(
                MessageKind::Information,
                QStringLiteral("Please stay in the Dravik install directory: %1 leads out of it.").arg(NameToText(name)));
            return;
        }
    }
    for (const std::string& name : names) {
        const std::string entry = relativeFolder_ + "/" + name;
        context_.appendToIncludeList(entry);
        context_.packageList.add(entry);
    }
    done(QDialog::Accepted);
}

void TFormInclude::BtnAddClick() {
    const QString text = EditRule->text();
    if (text.isEmpty()) {
        context_.dialogs.showMessage(MessageKind::Information, QStringLiteral("Please type a rule to add."));
        EditRule->setFocus();
        return;
    }
    if (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\'))) {
        context_.dialogs.showMessage(MessageKind::Information, QStringLiteral("Incomplete rule."));
        EditRule->setFocus();
        return;
    }
    const std::string rule = TextToName(text);
    context_.appendToIncludeList(rule);
    ApplyIncludeRule(rule, IncludeMode::Add, context_.mapList, context_.packageList);
    done(QDialog::Accepted);
}

void TFormInclude::BtnCancelClick() { done(QDialog::Rejected); }

bool TFormInclude::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MemoSorry->viewport() && event->type() == QEvent::MouseButtonRelease) {
        RunHandler(context_.dialogs, [this] { MemoSorryClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace orbx::ui
