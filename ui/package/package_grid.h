#pragma once
// The package contents grid's rows: one per package list entry with its file
// name, type, folder and whether the file is there under the install
// directory.

#include <string>
#include <vector>

#include <QString>

#include "common/messages.h"
#include "analysis/entry_sources.h"
#include "analysis/name_list.h"
#include "platform/path_bytes.h"  // kShownSeparator

namespace orbx::ui {

class TSortGrid;

struct PackageRowTexts {
    QString fileName;   // the name part without its extension
    QString type;       // the extension without its dot
    QString directory;  // the folder that holds the file
    bool operator==(const PackageRowTexts&) const = default;
};

// The shown path of an entry: the install directory followed by the entry,
// every separator, "/" or backslash, shown as kShownSeparator.
QString ShownPackagePath(const std::string& installDir, const std::string& entry);

// File Name, Type and Directory of a shown path. A separator that is the
// path's first character, or that follows another separator (or, on
// Windows, a drive's colon), stays in the Directory text, so a file in the
// root folder shows "/" (on Windows "C:\").
PackageRowTexts SplitShownPath(const QString& path);

// A row's tooltip: the entry's full path under the install folder, then
// its sources, one a line.
QString PackageRowToolTip(const std::string& installDir, const std::string& entry,
                          const std::vector<EntrySource>& sources);

// Rebuilds the grid from the package list: one row per entry, the busy
// window following every entry, then the sort by the grid's sort column
// (alphabetic, ascending, letter case counting) and the move to row 1.
// An empty package list leaves one blank row and touches nothing else.
// Each row is tagged with its entry (NameToText of its bytes).
void FillPackageGrid(TSortGrid& grid, const PackageList& packageList, const std::string& installDir, BusyWindow& busy);

}  // namespace orbx::ui
