#include "ui/file_list.h"

#include <algorithm>
#include <system_error>

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>

#include "analysis/install_files.h"
#include "common/path_bytes.h"
#include "ui/file_names.h"
#include "ui/folder_list.h"
#include "ui/sort_grid.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

constexpr int kNameBytesRole = Qt::UserRole;

// The mask's patterns as bytes, matched against the names' bytes so that a
// name that is not UTF-8 is tested like any other.
std::vector<std::string> MaskPatterns(const QString& mask) {
    std::vector<std::string> patterns;
    for (const QString& part : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        std::string pattern = TextToName(part.trimmed());
        // The desktop's "all files" pattern also takes names without a dot.
        if (pattern == "*.*") pattern = "*";
        patterns.push_back(std::move(pattern));
    }
    return patterns;
}

}  // namespace

TFileList::TFileList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("FileListBox"));
    setItemDelegate(new NameDelegate(-1, this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize(QSize(16, 16));
    setUniformItemSizes(true);
}

void TFileList::SetFolder(const fs::path& folder) {
    folder_ = folder;
    Update();
}

void TFileList::SetMask(const QString& mask) {
    mask_ = mask;
    Update();
}

void TFileList::Update() {
    const auto patterns = MaskPatterns(mask_);
    const bool withHidden = ShownHiddenEntries() == HiddenEntries::All;
    struct Found {
        std::string bytes;
        QString text;
    };
    std::vector<Found> found;
    std::error_code error;
    fs::directory_iterator it(folder_, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string bytes = FileNameBytes(it->path());
        if (bytes.empty()) continue;
        // The patterns first: on Windows hidden is an attribute, a question
        // to the system for each file.
        if (std::any_of(patterns.begin(), patterns.end(),
                        [&](const std::string& pattern) { return WildcardMatch(pattern, bytes); }) &&
            (withHidden || !IsHiddenEntry(it->path()))) {
            QString text = NameToText(bytes);
            found.push_back({std::move(bytes), std::move(text)});
        }
    }
    // One collation key per name, not two per comparison.
    std::vector<std::pair<AlphabeticKey, std::size_t>> order;
    order.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) order.emplace_back(AlphabeticSortKey(found[i].text, false), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });

    setUpdatesEnabled(false);
    clear();
    // Empty is not the same as unreadable: say which.
    readError_ = error && !folder_.empty()
                     ? QStringLiteral("Cannot read this folder: %1").arg(QString::fromStdString(error.message()))
                     : QString();
    if (!readError_.isEmpty()) AddNotice(*this, readError_);
    QFileIconProvider icons;
    const QIcon plainFile = icons.icon(QFileIconProvider::File);
    const QString folder = NameToText(BytesOfPath(folder_)) + QLatin1Char('/');
    // The desktop's icon goes by the type a name's extension tells, which
    // costs a look-up in the type database: one per extension, not per file,
    // keeps a folder of many thousand files quick.
    QHash<QString, QIcon> iconOfExtension;
    // Told row by row, the view does work for each new row that grows with
    // the rows before it; told once at the end, a folder of 50,000 files
    // fills at once.
    model()->blockSignals(true);
    for (const auto& [key, index] : order) {
        const Found& file = found[index];
        const qsizetype dot = file.text.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 ? file.text.mid(dot + 1).toLower() : QString();
        auto known = iconOfExtension.find(extension);
        if (known == iconOfExtension.end()) {
            // Qt looks the icon up by a path it encodes itself, which finds
            // no file for a name that is not UTF-8: such a name gets the
            // plain file icon, so its text still lines up with the others.
            QIcon icon;
            if (TextNamesFile(file.text, file.bytes)) icon = icons.icon(QFileInfo(folder + file.text));
            if (icon.isNull()) icon = plainFile;
            known = iconOfExtension.insert(extension, icon);
        }
        // Made whole before it joins the list: a change to an item in a
        // list looks the item up among all of them.
        auto* item = new QListWidgetItem(*known, file.text);
        item->setData(kNameBytesRole, QByteArray::fromStdString(file.bytes));
        addItem(item);
    }
    model()->blockSignals(false);
    reset();
    setUpdatesEnabled(true);
}

QStringList TFileList::Names() const {
    QStringList names;
    for (int i = 0; i < count(); ++i)
        if (!item(i)->data(kNoticeRole).toBool()) names << item(i)->text();
    return names;
}

std::vector<std::string> TFileList::SelectedNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) names.push_back(item(i)->data(kNameBytesRole).toByteArray().toStdString());
    return names;
}

void TFileList::SelectNames(const QStringList& names) {
    for (int i = 0; i < count(); ++i) item(i)->setSelected(names.contains(item(i)->text()));
}

}  // namespace orbx::ui
