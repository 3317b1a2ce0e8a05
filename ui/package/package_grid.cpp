/*
 * Turns package list entries into grid rows. Each entry is joined to the install directory, split
 * into name, type and folder, checked for its file and written to a row, while the busy window
 * shows how far the work has come. The grid is filled between BeginUpdate and EndUpdate, then
 * sorted, and only then is the current cell moved.
 */
#include "ui/package/package_grid.h"

#include <system_error>

#include "analysis/install_files.h"
#include "ui/shared/file_names.h"
#include "ui/package/sort_grid.h"

namespace orbx::ui {


namespace {

// Ends the update in the destructor, so the grid is released even if an exception leaves the fill
// loop early.
struct UpdateScope {
    explicit UpdateScope(TSortGrid& grid) : grid(grid) { grid.BeginUpdate(); }
    ~UpdateScope() { grid.EndUpdate(); }
    TSortGrid& grid;
};

}  // namespace

QString ShownPackagePath(const std::string& installDir, const std::string& entry) {
    // An install directory typed with a closing "/" meets the entry's own
    // leading one: the folder is shown once, not as "//".
    std::string_view folder = installDir;
    // "/g/" and "/maps/a.bsp" give "/g/maps/a.bsp", and an install directory of "/" shrinks to
    // nothing. No separator is ever added, so one of the two parts has to bring it.
    const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    if (!entry.empty() && isSeparator(entry.front()))
        while (!folder.empty() && isSeparator(folder.back())) folder.remove_suffix(1);
    QString path = NameToText(std::string(folder) + entry);
    path.replace(QLatin1Char(kShownSeparator == '/' ? '\\' : '/'), QLatin1Char(kShownSeparator));
    return path;
}

// "/g/maps/a.b.bsp" gives "a.b", "bsp" and "/g/maps": only the last dot counts. A name without a
// dot has an empty type, and a path without a separator an empty directory.
PackageRowTexts SplitShownPath(const QString& path) {
    PackageRowTexts row;
    const qsizetype separator = path.lastIndexOf(QLatin1Char(kShownSeparator));
    const QString name = path.mid(separator + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    row.fileName = dot < 0 ? name : name.left(dot);
    row.type = dot < 0 ? QString() : name.mid(dot + 1);
    if (separator >= 0) {
        // At position 0 there is no character before the separator, and indexing would read at -1.
        const QChar before = separator == 0 ? QChar() : path[separator - 1];
        const bool keepSeparator = separator == 0 || before == QLatin1Char(kShownSeparator) ||
                                   (kShownSeparator == '\\' && before == QLatin1Char(':'));
        row.directory = path.left(keepSeparator ? separator + 1 : separator);
    }
    return row;
}

QString PackageRowToolTip(const std::string& installDir, const std::string& entry,
                          const std::vector<EntrySource>& sources) {
    QString tip = ShownPackagePath(installDir, entry);
    for (const EntrySource& source : sources) tip += QStringLiteral("\n") + NameToText(DescribeSource(source));
    return tip;
}

void FillPackageGrid(TSortGrid& grid, const PackageList& packageList, const std::string& installDir, BusyWindow& busy) {
    if (packageList.empty()) {
        // Row 0 is not a data row, so two rows leave a single one to blank.
        grid.SetRowCount(2);
        for (int col = 0; col < 4; ++col) grid.SetCell(col, 1, QString());
        return;
    }
    const int n = static_cast<int>(packageList.size());
    grid.SetRowCount(n + 1);
    busy.setCaption("Updating Custom List");
    busy.setMsg1("Updating file:");
    // The bar moves once per ten entries: 57 entries give a maximum of 5, and the last, with i at
    // 56, reaches 5. The position cannot pass the maximum.
    busy.setMaximum(n / 10);
    busy.show();
    {
        UpdateScope update(grid);
        InstallFileFinder finder(installDir);
        int i = 0;
        for (const std::string& entry : packageList) {
            busy.setMsg2(entry);
            busy.setPosition(i / 10);
            // The loop does not return to the event loop, so the window is asked to repaint at
            // each entry.
            busy.repaint();
            const PackageRowTexts texts = SplitShownPath(ShownPackagePath(installDir, entry));
            const int row = i + 1;
            grid.SetCell(0, row, texts.fileName);
            grid.SetCell(1, row, texts.type);
            grid.SetCell(2, row, texts.directory);
            grid.SetCell(3, row, finder.Exists(entry) ? QStringLiteral("Yes") : QStringLiteral("No"));
            // The cells hold split and converted text, so the tag is what still ties a row to its
            // entry once sorting has moved it.
            grid.SetRowTag(row, NameToText(entry));
            ++i;
        }
    }
    TSortOptions options;
    options.SortStyle = TSortStyle::Alphabetic;
    options.SortDirection = sdAscending;
    options.SortCaseSensitive = true;
    // The fill has left the update scope by now. The grid's sort column is kept from before, but
    // the direction goes back to ascending.
    grid.SortByColumn(grid.SortColumn(), options);
    grid.MoveTo(grid.SortColumn(), 1);
    busy.hide();
}

}  // namespace orbx::ui
