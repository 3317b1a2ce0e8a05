/*
 * Runs a dialog for picking one folder, by list, by place or by typed path, and for making a new
 * one. The folder list holds the chosen folder and the dialog keeps no copy; each change there
 * comes back through FolderChanged and rewrites the path field. Text typed into that field counts
 * only once TakeTypedFolder has accepted it, on Enter or on OK. OK closes the dialog only after
 * that and, under the install caption, after the game's program has been found.
 */
#include "ui/chooser/form_path_dlg.h"

#include <stdexcept>
#include <system_error>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "app/game_places.h"
#include "ui/shared/enter_key.h"
#include "ui/shared/placed_widgets.h"
#include "ui/chooser/typed_folder.h"
#include "ui/dialogs/user_dialogs.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

// Characters no folder name may hold, in the order they are looked for.
constexpr const char* kForbiddenInName = "\\/:*?\"<>|";

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    QPushButton* button = PushButton(name, caption, parent);
    button->setFixedSize(75, 25);
    return button;
}

}  // namespace

TFormPathDlg::TFormPathDlg(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), dialogs_(dialogs) {
    setObjectName(QStringLiteral("FormPathDlg"));
    resize(319, 298);

    DirectoryListBox = new TFolderList(this);
    // Made after the folder list, because its constructor connects to that list and asks for its
    // folder.
    DriveComboBox = new TDriveList(DirectoryListBox, this);
    EditCurrDir = new QLineEdit(this);
    EditCurrDir->setObjectName(QStringLiteral("EditCurrDir"));
    EditDir = new QLineEdit(this);
    EditDir->setObjectName(QStringLiteral("EditDir"));
    BtnCreate = Button("BtnCreate", "Create", this);
    BtnOK = Button("BtnOK", "OK", this);
    BtnOK->setDefault(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    column->addWidget(DriveComboBox);
    column->addWidget(EditCurrDir);
    // The one item in the column with a stretch, so the list takes the height gained when the
    // dialog grows or the create row is hidden.
    column->addWidget(DirectoryListBox, 1);
    auto* createRow = new QHBoxLayout;
    createRow->addWidget(EditDir, 1);
    createRow->addWidget(BtnCreate);
    column->addLayout(createRow);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch(1);
    okRow->addWidget(BtnOK);
    column->addLayout(okRow);

    connect(DirectoryListBox, &TFolderList::FolderChanged, this, HandlerSlot(dialogs_, this, &TFormPathDlg::DirectoryListBoxChange));
    connect(BtnCreate, &QPushButton::clicked, this, HandlerSlot(dialogs_, this, &TFormPathDlg::BtnCreateClick));
    connect(BtnOK, &QPushButton::clicked, this, HandlerSlot(dialogs_, this, &TFormPathDlg::BtnOKClick));
    OnEnter(EditDir, HandlerSlot(dialogs_, this, &TFormPathDlg::BtnCreateClick));
    OnEnter(EditCurrDir, HandlerSlot(dialogs_, this, &TFormPathDlg::EditCurrDirEnter));
    // There is no second list to read again here, hence the empty last argument. Backspace goes up
    // from the folder list only.
    AddChooserKeys(*this, *DirectoryListBox, {DirectoryListBox}, {});

    // Row by row, from the first control a user can change.
    setTabOrder(DriveComboBox, EditCurrDir);
    setTabOrder(EditCurrDir, DirectoryListBox);
    setTabOrder(DirectoryListBox, EditDir);
    setTabOrder(EditDir, BtnCreate);
    setTabOrder(BtnCreate, BtnOK);
    DriveComboBox->setFocus();

    CentreOnScreen(*this);
    // The list chose its first folder before the signal was connected, so the path field has to be
    // filled once by hand.
    FormCreate();
}

const fs::path& TFormPathDlg::Folder() const { return DirectoryListBox->Folder(); }

void TFormPathDlg::HideCreate() {
    EditDir->hide();
    BtnCreate->hide();
}

void TFormPathDlg::OfferInstalls(const std::vector<fs::path>& installs) { DriveComboBox->OfferInstalls(installs); }

void TFormPathDlg::FormCreate() { DirectoryListBoxChange(); }

void TFormPathDlg::DirectoryListBoxChange() {
    // TakeTypedFolder makes its text in the same way to see whether the field was edited; the two
    // must stay alike, or an untouched field would pass for a typed path.
    const QString folder = NameToText(BytesOfPath(Folder()));
    EditCurrDir->setText(folder);
    EditCurrDir->setToolTip(folder);
}

void TFormPathDlg::EditCurrDirEnter() { TakeTypedFolder(); }

bool TFormPathDlg::TakeTypedFolder() {
    // An untouched field is done at once, so the folder is not looked up again from its shown
    // text.
    if (EditCurrDir->text() == NameToText(BytesOfPath(Folder()))) return true;
    if (const auto folder = TypedFolder(EditCurrDir->text(), Folder())) {
        DirectoryListBox->SetFolder(*folder);
        DirectoryListBoxChange();  // also when it is the folder already shown
        return true;
    }
    dialogs_.showMessage(MessageKind::Warning, QStringLiteral("Can not find the folder\n%1").arg(EditCurrDir->text()));
    // The typed text stays, selected, so that the user can correct it or type over it.
    EditCurrDir->setFocus();
    EditCurrDir->selectAll();
    return false;
}

// Makes the folder inside the current one and lists it, without going into it. A name that already
// is a folder there is no error: the field is just cleared, as with an empty name. For "maps/old"
// the loop stops at "/", tells the user and makes nothing.
void TFormPathDlg::BtnCreateClick() {
    const QString name = EditDir->text();
    if (!name.isEmpty()) {
        for (const char* c = kForbiddenInName; *c; ++c) {
            if (name.contains(QLatin1Char(*c))) {
                dialogs_.showMessage(MessageKind::Error, QStringLiteral("Can't contain \\ / : * ? \" < > |"));
                EditDir->clear();
                EditDir->setFocus();
                return;
            }
        }
        const fs::path folder = Folder() / TextToName(name);
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            // create_directory also returns false, without an error code, when the folder has
            // appeared since the check; that counts as a failure too. The exception leaves before
            // the final clear, so the name stays in the field.
            if (!fs::create_directory(folder, ec) || ec) throw std::runtime_error("Cannot create directory");
            // SetFolder would do nothing here, as the current folder has not changed; only a new
            // reading shows the new row.
            DirectoryListBox->Reread();
        }
    }
    EditDir->clear();
}

void TFormPathDlg::BtnOKClick() {
    // A folder typed but not yet gone to is the one meant.
    if (!TakeTypedFolder()) return;
    // The window's title decides: the opener has to set exactly this caption to get the check, and
    // under other titles any folder is accepted. It runs after TakeTypedFolder, so it tests the
    // folder just typed.
    if (windowTitle() == QLatin1String(kInstallPickerCaption) && !HoldsGameProgram(Folder())) {
        dialogs_.showMessage(MessageKind::Warning,
                             QStringLiteral("Can not locate dravik.exe in your selected directory, \n"
                                            "please try again!"));
        DirectoryListBox->setFocus();
        return;
    }
    accept();
}

bool HoldsGameProgram(const fs::path& folder) { return FindFileUnder(folder, kGameProgram, false).has_value(); }

}  // namespace orbx::ui
