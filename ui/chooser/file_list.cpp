#include "ui/chooser/file_list.h"

#include <algorithm>
#include <system_error>

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QItemSelection>
#include <QItemSelectionModel>

#include "analysis/install_files.h"
#include "platform/path_bytes.h"
#include "ui/shared/file_names.h"
#include "ui/chooser/folder_list.h"
#include "ui/package/sort_grid.h"

namespace orbx::ui {

namespace fs = std::filesystem;

namespace {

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

// The folder's files that match, in the list's order. Runs on a reading
// thread.
FolderListing ReadFiles(const fs::path& folder, const std::vector<std::string>& patterns, bool withHidden,
                        const BackgroundListing::Stop& stop) {
    std::vector<ListedEntry> found;
    FolderListing listing;
    fs::directory_iterator it(folder, listing.error), end;
    for (; !listing.error && it != end && !stop(); it.increment(listing.error)) {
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
    if (folder.empty()) listing.error.clear();
    // One sort key per name, not two per comparison.
    std::vector<std::pair<AlphabeticKey, std::size_t>> order;
    order.reserve(found.size());
    for (std::size_t i = 0; i < found.size() && !stop(); ++i)
        order.emplace_back(AlphabeticKey(found[i].text, false), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    listing.entries.reserve(order.size());
    for (const auto& [key, index] : order) listing.entries.push_back(std::move(found[index]));
    return listing;
}

}  // namespace

TFileList::TFileList(QWidget* parent)
    : ListedView([this](const ListedEntry& file, bool) { return IconOf(file); }, parent) {
    setObjectName(QStringLiteral("FileListBox"));
    setItemDelegate(new NameDelegate(-1, this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize(QSize(16, 16));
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
    iconOfExtension_.clear();
    // Read on a thread of its own: a folder of many thousand files, or one
    // on a server that is slow to answer, never keeps the dialog from
    // answering.
    Fill({}, [folder = folder_, patterns = MaskPatterns(mask_), withHidden = ShownHiddenEntries() == HiddenEntries::All](
                 const BackgroundListing::Stop& stop) { return ReadFiles(folder, patterns, withHidden, stop); });
}

QIcon TFileList::IconOf(const ListedEntry& file) {
    const qsizetype dot = file.text.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? file.text.mid(dot + 1).toLower() : QString();
    // The desktop's icon goes by the type a name's extension tells, which
    // costs a look-up in the type database: one per extension, not per
    // file, keeps a folder of many thousand files quick.
    auto known = iconOfExtension_.find(extension);
    if (known == iconOfExtension_.end()) {
        // Qt looks the icon up by a path it encodes itself, which finds no
        // file for a name that is not UTF-8: such a name gets the plain
        // file icon, so its text still lines up with the others.
        QFileIconProvider icons;
        QIcon icon;
        if (TextNamesFile(file.text, file.bytes))
            icon = icons.icon(QFileInfo(NameToText(BytesOfPath(folder_)) + QLatin1Char('/') + file.text));
        if (icon.isNull()) icon = icons.icon(QFileIconProvider::File);
        known = iconOfExtension_.insert(extension, icon);
    }
    return *known;
}

QStringList TFileList::Names() const {
    QStringList names;
    names.reserve(count());
    for (int row = 0; row < count(); ++row) names << Text(row);
    return names;
}

std::vector<std::string> TFileList::SelectedNames() const {
    QModelIndexList rows = selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::string> names;
    for (const QModelIndex& row : rows)
        if (const ListedEntry* file = Rows().Entry(row.row())) names.push_back(file->bytes);
    return names;
}

void TFileList::SelectNames(const QStringList& names) {
    // One selection of every row asked for, not one change per row.
    QItemSelection chosen;
    for (int row = 0; row < count(); ++row)
        if (names.contains(Text(row))) chosen.select(Rows().index(row), Rows().index(row));
    selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
}

}  // namespace orbx::ui
