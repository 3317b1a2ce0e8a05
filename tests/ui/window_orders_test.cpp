// The orders the windows show, held to one table on every platform: this
// program runs on Linux and, cross-built, under Wine, so the package grid's
// columns and the Open/Add Maps list sort alike on both.

#include <gtest/gtest.h>

#include <fstream>

#include <QStringList>

#include "platform/path_bytes.h"
#include "tests/support/temp_dir.h"
#include "ui/chooser/file_list.h"
#include "ui/shared/file_names.h"
#include "ui/package/sort_grid.h"

namespace orbx::uitest {
namespace {

using ui::TSortGrid;
using ui::TSortOptions;
using ui::TSortStyle;

// Both tests feed unsorted names to a widget's own sorting and compare the result with an order
// written out in full, so a platform whose comparison differs fails on the exact list. The grid
// test refills one TSortGrid from PackageRows before each case, sorts it by a column and reads the
// order back through FileNames. The list test writes real files to a scratch folder and lets
// TFileList read, filter and order them.
QString U(const char16_t* text) { return QString::fromUtf16(text); }

// Rows as the package grid shows them: File Name, Type, Directory, Exists.
const std::vector<QStringList>& PackageRows() {
    // The order here is part of the expectations: rows with equal keys must stay in it. Sorted by
    // Type, the four bsp rows come out as awater, +0comp10_1, 2box4, 4u2map12a, just as they stand
    // here.
    static const std::vector<QStringList> rows = {
        {"awater.bsp", "bsp", "/main/maps/", "Yes"},
        {"+0comp10_1.bsp", "bsp", "/main/maps/", "Yes"},
        {"Wall.tga", "tga", "/main/textures/city/", "No"},
        {"2box4.bsp", "bsp", "/main/maps/", "No"},
        {"wall.tga", "tga", "/main/textures/City/", "Yes"},
        {U(u"\u00e9clair.wav"), "wav", "/main/sound/", "Yes"},
        {"nightbk.tga", "tga", "/main/env/", "No"},
        {U(u"\u041a\u0430\u0440\u0442\u0430.tga"), "tga", U(u"/main/textures/\u041a\u0430\u0440\u0442\u044b/"), "Yes"},
        {"walls.tga", "tga", "/main/textures/city/", "Yes"},
        {"4u2map12a.bsp", "bsp", "/main/maps/", "Yes"},
    };
    return rows;
}

QStringList FileNames(const TSortGrid& grid) {
    QStringList names;
    // Row 0 is left out because fill puts the data from row 1 on.
    for (int row = 1; row < grid.RowCount(); ++row) names << grid.Cell(0, row);
    return names;
}

TEST(WindowOrders, EveryGridColumnSortsAlikeOnEveryPlatform) {
    TSortGrid grid;
    grid.SetColCount(4);
    // Run before each case, since a sort reorders the grid in place and the next case's ties would
    // otherwise start from the last result.
    const auto fill = [&] {
        grid.SetRowCount(static_cast<int>(PackageRows().size()) + 1);
        for (std::size_t r = 0; r < PackageRows().size(); ++r)
            for (int c = 0; c < 4; ++c) grid.SetCell(c, static_cast<int>(r) + 1, PackageRows()[r][c]);
    };
    // Accented and Cyrillic names are expected after the ASCII ones, so this one follows walls.tga
    // and does not stand beside the letter e.
    const QString eclair = U(u"\u00e9clair.wav");
    const QString karta = U(u"\u041a\u0430\u0440\u0442\u0430.tga");
    // Where case counts, small letters go first: column 2 puts textures/city (Wall.tga, walls.tga)
    // before textures/City (wall.tga). Where it does not, the three tie and keep their starting
    // order.
    const struct {
        int column;
        TSortStyle style;
        bool caseSensitive;
        QStringList fileNames;
    } cases[] = {
        // The refresh's sort: alphabetic, letter case counting.
        {0, TSortStyle::Alphabetic, true,
         {"+0comp10_1.bsp", "2box4.bsp", "4u2map12a.bsp", "awater.bsp", "nightbk.tga", "wall.tga", "Wall.tga",
          "walls.tga", eclair, karta}},
        // A header click: the automatic style, letter case not counting, so
        // wall and Wall keep the order they had.
        {0, TSortStyle::Automatic, false,
         {"+0comp10_1.bsp", "2box4.bsp", "4u2map12a.bsp", "awater.bsp", "nightbk.tga", "Wall.tga", "wall.tga",
          "walls.tga", eclair, karta}},
        {1, TSortStyle::Automatic, false,
         {"awater.bsp", "+0comp10_1.bsp", "2box4.bsp", "4u2map12a.bsp", "Wall.tga", "wall.tga", "nightbk.tga",
          karta, "walls.tga", eclair}},
        {2, TSortStyle::Automatic, false,
         {"nightbk.tga", "awater.bsp", "+0comp10_1.bsp", "2box4.bsp", "4u2map12a.bsp", eclair, "Wall.tga", "wall.tga",
          "walls.tga", karta}},
        {2, TSortStyle::Alphabetic, true,
         {"nightbk.tga", "awater.bsp", "+0comp10_1.bsp", "2box4.bsp", "4u2map12a.bsp", eclair, "Wall.tga",
          "walls.tga", "wall.tga", karta}},
        {3, TSortStyle::Automatic, false,
         {"Wall.tga", "2box4.bsp", "nightbk.tga", "awater.bsp", "+0comp10_1.bsp", "wall.tga", eclair, karta,
          "walls.tga", "4u2map12a.bsp"}},
    };
    for (const auto& c : cases) {
        fill();
        TSortOptions options;
        options.SortStyle = c.style;
        options.SortCaseSensitive = c.caseSensitive;
        grid.SortByColumn(c.column, options);
        // File names alone identify the rows, as no two are spelt the same, whichever column was
        // sorted.
        EXPECT_EQ(FileNames(grid), c.fileNames) << "column " << c.column << (c.caseSensitive ? ", case counting" : "");
    }
}

TEST(WindowOrders, TheOpenAddMapsListSortsAlikeOnEveryPlatform) {
    const test::TempDir folder;
    // Case is ignored here and a digit precedes an underscore, so dm1.bsp comes before
    // Dm_canyon.bsp.
    const std::vector<QString> names = {"aerowalk.bsp", "broken2.bsp", "2box4.bsp", "4u2map12a.bsp", "+0comp10_1.bsp",
                                        "Dm_canyon.bsp", "dm1.bsp", U(u"\u00c9t\u00e9.bsp"), "eden.bsp"};
    // The temporary stream closes at the end of the statement, so each file is complete before the
    // list reads the folder.
    for (const QString& name : names) std::ofstream(folder.path() / PathFromBytes(ui::TextToName(name))) << "x";
    ui::TFileList list;
    list.SetMask(QStringLiteral("*.bsp"));
    list.SetFolder(folder.path());
    EXPECT_EQ(list.Names(), (QStringList{"+0comp10_1.bsp", "2box4.bsp", "4u2map12a.bsp", "aerowalk.bsp", "broken2.bsp",
                                         "dm1.bsp", "Dm_canyon.bsp", "eden.bsp", U(u"\u00c9t\u00e9.bsp")}));
}

}  // namespace
}  // namespace orbx::uitest
