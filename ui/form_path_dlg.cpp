/*
 * Builds the folder picker and runs its handlers for creating a folder and confirming the choice.
 * The current folder is kept by the folder list alone: the drive list moves it, its change signal
 * refreshes the read-only path field, and Folder() passes it on to the opener. Creating a folder
 * rereads the list without entering the new folder. The window title is part of the logic, since
 * OK checks for the game's program only under the install caption.
 */
#include "ui/form_path_dlg.h"

#include <stdexcept>
#include <system_error>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/files.h"
#include "ui/file_names.h"
#include "ui/folder_list.h"
#include "ui/placed_widgets.h"
#include "ui/user_dialogs.h"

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

// The flags ask for a title bar without a close button, in keeping with reject() doing nothing.
TFormPathDlg::TFormPathDlg(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), dialogs_(dialogs) {
    setObjectName(QStringLiteral("FormPathDlg"));
    resize(319, 298);

    DirectoryListBox = new TFolderList(this);
    // Must follow the folder list, whose signal and current folder the drive list uses in its
    // constructor.
    DriveComboBox = new TDriveList(DirectoryListBox, this);
    EditCurrDir = new QLineEdit(this);
    EditCurrDir->setObjectName(QStringLiteral("EditCurrDir"));
    EditCurrDir->setReadOnly(true);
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

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize area = screen->size();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    // The folder list chose its starting folder before the signal was connected, so the path field
    // has to be filled once by hand.
    FormCreate();
}

// The reference is to the folder list's own field: it changes as the user moves about and ends
// with the dialog, so copy it to keep it.
const fs::path& TFormPathDlg::Folder() const { return DirectoryListBox->Folder(); }

void TFormPathDlg::HideCreate() {
    EditDir->hide();
    BtnCreate->hide();
}

void TFormPathDlg::FormCreate() { DirectoryListBoxChange(); }

void TFormPathDlg::DirectoryListBoxChange() { EditCurrDir->setText(NameToText(Folder().native())); }

void TFormPathDlg::BtnCreateClick() {
    const QString name = EditDir->text();
    if (!name.isEmpty()) {
        // One message is enough for a name with several forbidden characters: the first match
        // clears the field and returns before the disk is touched. Ruling out the separators also
        // keeps the name to a single level.
        for (const char* c = kForbiddenInName; *c; ++c) {
            if (name.contains(QLatin1Char(*c))) {
                dialogs_.showMessage(MessageKind::Error, QStringLiteral("Can't contain \\ / : * ? \" < > |"));
                EditDir->clear();
                return;
            }
        }
        const fs::path folder = Folder() / TextToName(name);
        std::error_code ec;
        // A folder that already exists is no error; the field is just cleared.
        if (!fs::is_directory(folder, ec)) {
            // A false result counts as failure even without an error code. The throw skips the
            // clear() at the end, so the typed name stays in the field.
            if (!fs::create_directory(folder, ec) || ec) throw std::runtime_error("Cannot create directory");
            DirectoryListBox->Reread();
        }
    }
    EditDir->clear();
}

void TFormPathDlg::BtnOKClick() {
    // The opener must set exactly this caption for the check to run; under another title any
    // folder is accepted. When the program is not found, the dialog stays open for another choice.
    if (windowTitle() == QLatin1String(kInstallPickerCaption) &&
        !FindFileUnder(Folder(), "Dravik.exe", false)) {
        dialogs_.showMessage(MessageKind::Warning,
                             QStringLiteral("Can not locate dravik.exe in your selected directory, \n"
                                            "please try again!"));
        return;
    }
    accept();
}

}  // namespace orbx::ui
