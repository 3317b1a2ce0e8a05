/*
 * Lets the user pick map files from one folder, narrowed by a filter box. The file list holds the
 * folder, the mask and the selection; the dialog's own methods pass calls on to it and keep no
 * second copy. A filter choice travels from the combo box's item data through SetMask() to the
 * list. The two buttons only set the dialog's result.
 */
#include "ui/dialogs/open_map_dialog.h"

#include <stdexcept>
#include <system_error>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "platform/path_bytes.h"
#include "ui/chooser/file_list.h"
#include "ui/shared/placed_widgets.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

// Description and patterns alternate, split by "|"; the ";" inside a pattern part stays for the
// file list's mask.
constexpr const char* kMapFilter =
    "All map files (*.bsp;*.map)|*.bsp;*.map|Map sources (*.map)|*.map|Compiled maps (*.bsp)|*.bsp";

}  // namespace

// Takes the parts two at a time and drops a last one without a partner: "A|*.a|B" splits into
// three parts and gives the single pair ("A", "*.a"). An empty filter gives no pairs.
std::vector<std::pair<QString, QString>> SplitFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    std::vector<std::pair<QString, QString>> pairs;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

TOpenMapDialog::TOpenMapDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("OpenMapDialog"));
    setWindowTitle(QStringLiteral("Open/Add Maps..."));
    setFixedSize(274, 316);

    Label1 = new QLabel(QStringLiteral("Available Maps:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 4, 177, 13);

    FileListBox = new TFileList(this);
    FileListBox->setGeometry(8, 24, 177, 249);
    Label1->setBuddy(FileListBox);

    FilterComboBox = new QComboBox(this);
    FilterComboBox->setObjectName(QStringLiteral("FilterComboBox"));
    FilterComboBox->setGeometry(8, 280, 177, FilterComboBox->sizeHint().height());
    for (const auto& [description, patterns] : SplitFilter(QString::fromUtf8(kMapFilter)))
        FilterComboBox->addItem(description, patterns);

    Button1 = new QPushButton(QStringLiteral("Open"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(192, 24, 75, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(192, 56, 75, 25);

    connect(Button1, &QPushButton::clicked, this, &TOpenMapDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TOpenMapDialog::Button2Click);
    // activated comes only from a choice by the user, so a mask set in code through SetMask()
    // leaves the combo box as it was.
    connect(FilterComboBox, &QComboBox::activated, this, &TOpenMapDialog::FilterChanged);

    CentreOnScreen(*this);

    std::error_code ec;
    // Same patterns as the first filter entry, which the combo box shows from the start without a
    // signal that would set them.
    FileListBox->SetMask(QStringLiteral("*.bsp;*.map"));
    // With the error code, current_path() gives an empty path on failure instead of throwing out
    // of the constructor.
    FileListBox->SetFolder(fs::current_path(ec));
}

void TOpenMapDialog::SetDirectory(const fs::path& folder) {
    std::error_code ec;
    // Opening the folder is the test: a missing or unreadable one sets ec. The throw comes before
    // SetFolder(), so the list then stays in its former folder.
    fs::directory_iterator probe(folder, ec);
    if (ec) throw std::runtime_error("Cannot enter folder " + BytesOfPath(folder) + ": " + ec.message());
    FileListBox->SetFolder(folder);
}

const fs::path& TOpenMapDialog::Directory() const { return FileListBox->Folder(); }

void TOpenMapDialog::SetMask(const QString& mask) { FileListBox->SetMask(mask); }

const QString& TOpenMapDialog::Mask() const { return FileListBox->Mask(); }

void TOpenMapDialog::FilterChanged(int index) { SetMask(FilterComboBox->itemData(index).toString()); }

void TOpenMapDialog::Update() { FileListBox->Update(); }

QStringList TOpenMapDialog::Names() const { return FileListBox->Names(); }

std::vector<std::string> TOpenMapDialog::SelectedNames() const { return FileListBox->SelectedNames(); }

void TOpenMapDialog::SelectNames(const QStringList& names) { FileListBox->SelectNames(names); }

// Closes without a look at the selection; what was picked is for the caller to ask from
// SelectedNames().
void TOpenMapDialog::Button1Click() { done(QDialog::Accepted); }

void TOpenMapDialog::Button2Click() { done(QDialog::Rejected); }

}  // namespace orbx::ui
