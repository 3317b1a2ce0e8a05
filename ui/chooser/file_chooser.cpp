/*
 * Builds the chooser dialog and turns what the user picks or types into one path. The folder list
 * holds the current folder, and FolderChanged copies it to the folder field and the file list. A
 * file picked in the list puts its text in the name field and its bytes aside. OK then goes to a
 * folder, sets a mask or settles on a file, and only the last reaches Choose, which stores the
 * result and closes the dialog.
 */
#include "ui/chooser/file_chooser.h"

#include <system_error>

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/path_bytes.h"
#include "common/text.h"
#include "ui/start/application_title.h"
#include "ui/shared/enter_key.h"
#include "ui/chooser/file_list.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "ui/dialogs/open_map_dialog.h"
#include "ui/shared/placed_widgets.h"
#include "ui/chooser/typed_folder.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

// The extension of a file name: what follows its last dot, when the dot is
// neither its first nor its last character.
std::string Extension(const std::string& fileName) {
    // "map.dml" gives "dml" and "a.b.c" gives "c", while ".dml" and "map." count as having no
    // extension.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == fileName.size()) return {};
    return fileName.substr(dot + 1);
}

// The error_code overload turns a path that cannot be examined into false instead of an exception.
bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool AskToReplace(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QString::fromUtf8(kApplicationTitle), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

// With no default extension set, a name that has none does not differ.
bool ExtensionDiffers(const std::string& fileName, const QString& defaultExtension) {
    return !EqualsIgnoreCase(Extension(fileName), TextToName(defaultExtension));
}

TFileChooser::TFileChooser(const FileChooserSetup& setup, ChooserMode mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      setup_(setup),
      mode_(mode) {
    setObjectName(QStringLiteral("FileChooser"));
    setWindowTitle(setup.title);
    resize(560, 380);
    confirmReplace = [this](const QString& text) { return AskToReplace(this, text); };

    DirectoryListBox = new TFolderList(this);
    DriveComboBox = new TDriveList(DirectoryListBox, this);
    EditFolder = new QLineEdit(this);
    EditFolder->setObjectName(QStringLiteral("EditFolder"));
    FileListBox = new TFileList(this);
    FileListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    LabelName = new QLabel(QStringLiteral("File &name:"), this);
    LabelName->setBuddy(EditName);
    FilterComboBox = new QComboBox(this);
    FilterComboBox->setObjectName(QStringLiteral("FilterComboBox"));
    LabelType = new QLabel(QStringLiteral("Files of &type:"), this);
    LabelType->setBuddy(FilterComboBox);
    BtnOK = PushButton("BtnOK", mode == ChooserMode::Open ? "&Open" : "&Save", this);
    BtnOK->setDefault(true);
    BtnCancel = PushButton("BtnCancel", "Cancel", this);

    auto* column = new QVBoxLayout(this);
    column->addWidget(DriveComboBox);
    column->addWidget(EditFolder);
    auto* lists = new QHBoxLayout;
    lists->addWidget(DirectoryListBox, 2);
    lists->addWidget(FileListBox, 3);
    column->addLayout(lists, 1);
    auto* fields = new QGridLayout;
    fields->addWidget(LabelName, 0, 0);
    fields->addWidget(EditName, 0, 1);
    fields->addWidget(BtnOK, 0, 2);
    fields->addWidget(LabelType, 1, 0);
    fields->addWidget(FilterComboBox, 1, 1);
    fields->addWidget(BtnCancel, 1, 2);
    column->addLayout(fields);

    for (const auto& [description, patterns] : SplitFilter(setup.filter))
        FilterComboBox->addItem(description, patterns);
    if (FilterComboBox->count() == 0) FilterComboBox->addItem(QStringLiteral("All files"), QStringLiteral("*"));
    // Set by hand because activated comes only from the user's choice. It precedes the folder, so
    // the first reading of the start folder already uses the right mask.
    FileListBox->SetMask(FilterComboBox->itemData(0).toString());

    connect(DirectoryListBox, &TFolderList::FolderChanged, this, &TFileChooser::FolderChanged);
    connect(FilterComboBox, &QComboBox::activated, this,
            [this](int row) { FileListBox->SetMask(FilterComboBox->itemData(row).toString()); });
    connect(FileListBox->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFileChooser::FileSelected);
    // The row may already be current after another name was typed. No currentChanged comes then,
    // so the pick is taken again before OK.
    connect(FileListBox, &QAbstractItemView::activated, this, [this] {
        FileSelected();
        BtnOKClick();
    });
    connect(BtnOK, &QPushButton::clicked, this, &TFileChooser::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    OnEnter(EditFolder, [this] { EditFolderEnter(); });
    OnEnter(EditName, [this] { BtnOKClick(); });
    AddChooserKeys(*this, *DirectoryListBox, {DirectoryListBox, FileListBox}, [this] { FileListBox->Update(); });
    EditName->installEventFilter(this);

    setTabOrder(DriveComboBox, EditFolder);
    setTabOrder(EditFolder, DirectoryListBox);
    setTabOrder(DirectoryListBox, FileListBox);
    setTabOrder(FileListBox, EditName);
    setTabOrder(EditName, BtnOK);
    setTabOrder(BtnOK, FilterComboBox);
    setTabOrder(FilterComboBox, BtnCancel);

    // The start folder; a file name with a folder in front starts there.
    DirectoryListBox->SetFolder(PathFromBytes(TextToName(setup.startFolder)));
    QString name = setup.fileName;
    if (const qsizetype slash = LastSeparator(name); slash >= 0) {
        DirectoryListBox->SetFolder(PathFromBytes(TextToName(name.left(slash + 1))));
        name = name.mid(slash + 1);
    }
    FolderChanged();
    EditName->setText(name);
    EditName->setFocus();
}

bool TFileChooser::eventFilter(QObject* watched, QEvent* event) {
    // Backspace in an empty name field goes up a folder, as in the
    // desktop's own choosers; with a name it edits the name.
    if (watched == EditName && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true keeps the key from the field; a Backspace with a modifier goes through as
        // usual.
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier && EditName->text().isEmpty()) {
            DirectoryListBox->GoUp();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFileChooser::FolderChanged() {
    const QString folder = NameToText(BytesOfPath(DirectoryListBox->Folder()));
    EditFolder->setText(folder);
    EditFolder->setToolTip(folder);
    // Read once, not again when the chooser opens where the list already is.
    if (FileListBox->Folder() != DirectoryListBox->Folder()) FileListBox->SetFolder(DirectoryListBox->Folder());
}

void TFileChooser::EditFolderEnter() {
    // What was typed is resolved against the current folder. When that gives no folder, the list
    // stays where it is and the text is left selected for correction.
    if (const auto folder = TypedFolder(EditFolder->text(), DirectoryListBox->Folder())) {
        DirectoryListBox->SetFolder(*folder);
        FolderChanged();
        return;
    }
    QMessageBox::warning(this, QString::fromUtf8(kApplicationTitle),
                         QStringLiteral("Can not find the folder\n%1").arg(EditFolder->text()));
    EditFolder->setFocus();
    EditFolder->selectAll();
}

void TFileChooser::FileSelected() {
    const std::vector<std::string> names = FileListBox->SelectedNames();
    // With nothing selected, the name typed so far is kept.
    if (names.empty()) return;
    pickedBytes_ = names.front();
    pickedText_ = NameToText(pickedBytes_);
    EditName->setText(pickedText_);
}

void TFileChooser::BtnOKClick() {
    const QString text = EditName->text();
    // This also guards the comparison below: pickedText_ is empty until a file is picked, and an
    // empty text would match it.
    if (text.isEmpty()) return;
    // A pattern typed in the name field filters the list.
    if (LastSeparator(text) < 0 && (text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?')))) {
        FileListBox->SetMask(text);
        EditName->clear();
        return;
    }
    // A file dragged or copied from a file manager comes as a file URL.
    const std::optional<std::string> url = FileUrlPath(text.trimmed());
    // A URL gives its own path. Text still equal to the picked file's gives the bytes kept from
    // the list, since converting the text back could lose a name that is not UTF-8. Once edited,
    // the text itself is converted.
    const std::string typed = url ? *url : text == pickedText_ ? pickedBytes_ : TextToName(text);
    fs::path path = PathFromBytes(typed);
    // text[1] is in range, as a text that starts with "~" but is not just "~" has a second
    // character. "~/maps/e1.dml" drops two characters and joins "maps/e1.dml" to the home folder,
    // while "~e1" stays an ordinary relative name.
    if (!url && (text == QLatin1String("~") || (text.startsWith(QLatin1Char('~')) && IsSeparator(text[1]))))
        path = PathFromBytes(TextToName(QDir::homePath())) / PathFromBytes(TextToName(text.mid(2)));
    else if (path.is_relative())
        path = DirectoryListBox->Folder() / path;
    if (IsFolder(path)) {
        DirectoryListBox->SetFolder(path);
        EditName->clear();
        return;
    }
    const std::string name = FileNameBytes(path);
    const std::string extension = TextToName(setup_.defaultExtension);
    // Only a name without an extension is completed: with default "dml", "e1" may become "e1.dml",
    // while "e1.txt" stays and is reported through extensionDiffers.
    const bool bare = Extension(name).empty() && !extension.empty();
    if (mode_ == ChooserMode::Open) {
        // A name typed without an extension is the file of that name when
        // there is one; otherwise the default extension is added. A missing
        // file is returned too: the load says that it cannot open it.
        if (bare && !Exists(path)) path += "." + extension;
        Choose(path);
        return;
    }
    if (bare) path += "." + extension;
    // Checked again because the added extension may have made the path name a folder.
    if (IsFolder(path)) {
        DirectoryListBox->SetFolder(path);
        EditName->clear();
        return;
    }
    // Asked after the extension is added, so the question is about the file that will be chosen.
    // confirmReplace is not called for a new file, and a refusal leaves the dialog open with the
    // name in place.
    if (setup_.confirmOverwrite && Exists(path) &&
        !confirmReplace(QStringLiteral("%1 already exists.\nDo you want to replace it?")
                            .arg(NameToText(FileNameBytes(path)))))
        return;
    Choose(path);
}

void TFileChooser::Choose(const fs::path& file) {
    // lexically_normal folds "." and ".." by text alone: "/a/b/../e1.dml" becomes "/a/e1.dml". The
    // result is stored before accept, so Chosen() has it when the dialog closes.
    chosen_ = ChosenFile{NameToText(BytesOfPath(file.lexically_normal())),
                         ExtensionDiffers(FileNameBytes(file), setup_.defaultExtension)};
    accept();
}

}  // namespace orbx::ui
