/*
 * Shows the files of one folder that fit a filter and lets the user pick several. The folder and
 * the mask are the dialog's state: the constructor, SetDirectory and SetMask each set them and
 * then call Update, which reads the folder again and rebuilds the list. A choice in the filter box
 * arrives through FilterChanged as a new mask. The buttons merely end the dialog with a result,
 * and the caller reads the choice from the list with SelectedNames.
 */
#include "ui/open_map_dialog.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include "ui/file_names.h"
#include "ui/sort_grid.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

// Descriptions and masks alternate between the bars, and a mask may hold several patterns
// separated by semicolons. SplitFilter turns these six parts into three pairs.
constexpr const char* kMapFilter =
    "All map files (*.bsp;*.map)|*.bsp;*.map|Map sources (*.map)|*.map|Compiled maps (*.bsp)|*.bsp";

// Gives one expression per pattern of the mask: "*.bsp;*.map" becomes two, and a name fits when
// either matches. An empty mask gives none, so no file fits it.
std::vector<QRegularExpression> MaskPatterns(const QString& mask) {
    std::vector<QRegularExpression> patterns;
    for (const QString& part : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // "*" any run of characters, "?" one; nothing else is special.
        QString expression;
        for (const QChar c : part.trimmed()) {
            if (c == QLatin1Char('*'))
                expression += QStringLiteral(".*");
            else if (c == QLatin1Char('?'))
                expression += QLatin1Char('.');
            else
                expression += QRegularExpression::escape(QString(c));
        }
        // Anchoring makes the pattern cover the whole name, so "*.map" does not take "a.map.bak".
        // The dot must match everything because a file name may contain a line break.
        patterns.emplace_back(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    }
    return patterns;
}

// The regular-expression engine refuses text holding a lone surrogate, which
// is how a byte that is not UTF-8 shows: such a byte matches as one
// character, the replacement character.
QString MatchableName(QString name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A proper pair is stepped over as a whole, so its second half is not mistaken for a lone
        // surrogate.
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (name[i].isSurrogate())
            name[i] = QChar::ReplacementCharacter;
    }
    return name;
}

}  // namespace

// Pairs up parts 0 and 1, 2 and 3, and so on; a last part without a partner is dropped, so
// "A|*.a|B" gives one pair.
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

    FileListBox = new QListWidget(this);
    FileListBox->setObjectName(QStringLiteral("FileListBox"));
    FileListBox->setGeometry(8, 24, 177, 249);
    FileListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListBox->setIconSize(QSize(16, 16));
    FileListBox->setUniformItemSizes(true);
    Label1->setBuddy(FileListBox);

    FilterComboBox = new QComboBox(this);
    FilterComboBox->setObjectName(QStringLiteral("FilterComboBox"));
    FilterComboBox->setGeometry(8, 280, 177, FilterComboBox->sizeHint().height());
    // The mask goes in as the item's data, where FilterChanged finds it again.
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
    // The activated signal comes from a choice by the user, not from an index set in code.
    connect(FilterComboBox, &QComboBox::activated, this, &TOpenMapDialog::FilterChanged);

    // Centres on the whole primary screen: at 1920 by 1080 the corner lands at 823, 382. Without a
    // screen the position is left to Qt.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize area = screen->size();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }

    // On failure the path is empty, opening it fails in Update, and the list starts out empty
    // instead of the constructor throwing.
    std::error_code ec;
    directory_ = fs::current_path(ec);
    // The same mask as the first entry of kMapFilter, which the box shows at the start; the two
    // have to change together.
    mask_ = QStringLiteral("*.bsp;*.map");
    Update();
}

// The folder is opened once as a test before anything changes, so when this throws, the former
// folder and its list are still in place.
void TOpenMapDialog::SetDirectory(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator probe(folder, ec);
    if (ec) throw std::runtime_error("Cannot enter folder " + folder.string() + ": " + ec.message());
    directory_ = folder;
    Update();
}

// The filter box does not follow: after a call from code it still shows its earlier entry.
void TOpenMapDialog::SetMask(const QString& mask) {
    mask_ = mask;
    Update();
}

void TOpenMapDialog::FilterChanged(int index) { SetMask(FilterComboBox->itemData(index).toString()); }

void TOpenMapDialog::Update() {
    const auto patterns = MaskPatterns(mask_);
    QStringList names;
    std::error_code ec;
    // An error while opening or advancing ends the loop quietly, and the names found until then
    // are still listed.
    for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec so that one entry whose type cannot be read is skipped without ending
        // the whole listing.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const QString name = NameToText(it->path().filename().native());
        if (name.startsWith(QLatin1Char('.'))) continue;  // hidden
        // The altered copy is for matching alone; the list gets the name as decoded, with its lone
        // surrogates.
        const QString matchable = MatchableName(name);
        if (std::any_of(patterns.begin(), patterns.end(),
                        [&](const QRegularExpression& p) { return p.match(matchable).hasMatch(); }))
            names << name;
    }
    // Names that differ only in letter case compare equal here, and the stable sort leaves them in
    // the order the folder gave them.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return CompareAlphabetic(a, b, false) < 0; });

    // This deletes the items, so the selection is lost and item pointers taken earlier are no
    // longer valid.
    FileListBox->clear();
    QFileIconProvider icons;
    const QString folder = NameToText(directory_.native());
    for (const QString& name : names)
        new QListWidgetItem(icons.icon(QFileInfo(folder + QLatin1Char('/') + name)), name, FileListBox);
}

QStringList TOpenMapDialog::Names() const {
    QStringList names;
    for (int i = 0; i < FileListBox->count(); ++i) names << FileListBox->item(i)->text();
    return names;
}

// The names come in list order, not in the order they were clicked.
QStringList TOpenMapDialog::SelectedNames() const {
    QStringList names;
    for (int i = 0; i < FileListBox->count(); ++i)
        if (FileListBox->item(i)->isSelected()) names << FileListBox->item(i)->text();
    return names;
}

// Sets the state of each item, so whatever is not in names is deselected. The comparison counts
// letter case, and names that are not listed are ignored.
void TOpenMapDialog::SelectNames(const QStringList& names) {
    for (int i = 0; i < FileListBox->count(); ++i) {
        QListWidgetItem* item = FileListBox->item(i);
        item->setSelected(names.contains(item->text()));
    }
}

void TOpenMapDialog::Button1Click() { done(QDialog::Accepted); }

void TOpenMapDialog::Button2Click() { done(QDialog::Rejected); }

}  // namespace orbx::ui
