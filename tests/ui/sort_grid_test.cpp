// The sort rules of TSortGrid: header clicks (left ascending, right descending, automatic style, case
// ignored, stable), the clicks that must not sort, and the current cell.

#include <gtest/gtest.h>

#include <functional>

#include <QHeaderView>
#include <QLocale>
#include <QTest>

#include "tests/ui/support.h"
#include "ui/package/sort_grid.h"

namespace orbx::uitest {
namespace {

using ui::sdAscending;
using ui::sdDescending;
using ui::TSortGrid;
using ui::TSortOptions;
using ui::TSortStyle;

// Tests fill the grid, send real mouse events to it and its header, and compare the order of the
// rows. The grid counts the header as row 0 and data from row 1, while the model and selection
// model count data from 0, so grid row 3 is model row 2. Four columns of 100 fit into the width of
// 700, which keeps each header in view for clicks.
class SortGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid.resize(700, 300);
        grid.SetColCount(4);
        for (int col = 0; col < 4; ++col) grid.SetColWidth(col, 100);
        grid.show();
        // The events that follow show() are handled here, so that the header has its final layout
        // before SectionCentre and visualRect are asked for positions.
        QCoreApplication::processEvents();
        // The handler is set last, so nothing from the set-up is logged. It leaves the bool alone,
        // and the selection goes through.
        grid.OnSelectCell = [this](TSortGrid&, int col, int row, bool&) { selections.push_back({col, row}); };
    }

    // Rows of texts, row 1 first.
    void Fill(const std::vector<std::vector<QString>>& rows) {
        // One row more than the data, for the header: four rows of text give a count of 5 and fill
        // rows 1 to 4. A row with fewer texts than columns leaves its other cells untouched.
        grid.SetRowCount(static_cast<int>(rows.size()) + 1);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(rows[std::size_t(r)].size()); ++c)
                grid.SetCell(c, r + 1, rows[std::size_t(r)][std::size_t(c)]);
    }

    QStringList Column(int col) const {
        QStringList texts;
        for (int row = 1; row < grid.RowCount(); ++row) texts << grid.Cell(col, row);
        return texts;
    }

    // This asks for the alphabetic style directly, so the result does not depend on the style the
    // grid would pick from the cells.
    void SortAlphabetic(int col) {
        TSortOptions options;
        options.SortStyle = TSortStyle::Alphabetic;
        grid.SortByColumn(col, options);
    }

    // The point is in the coordinates of the header's viewport. The middle of a section is far
    // from its borders, where a press would begin a resize instead of a click.
    QPoint SectionCentre(int col) const {
        const QHeaderView* header = grid.horizontalHeader();
        return {header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2};
    }

    void ClickHeader(int col, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
        // The event goes to the viewport, not the header itself, since a Qt scroll area takes its
        // mouse events there.
        QTest::mouseClick(grid.horizontalHeader()->viewport(), button, modifiers, SectionCentre(col));
    }

    TSortGrid grid;
    std::vector<std::pair<int, int>> selections;
};

TEST_F(SortGridTest, HeaderClickIgnoresCaseAndKeepsEqualRowsInTheirOrder) {
    // Column 1 tells the rows apart: equal texts must keep their order.
    Fill({{"Wall", "first"}, {"walls", "x"}, {"wall", "second"}, {"WALL", "third"}});
    grid.CaseSensitive = false;
    ClickHeader(0, Qt::LeftButton);
    EXPECT_EQ(Column(1), (QStringList{"first", "second", "third", "x"}));

    // Descending is not the ascending list turned round: "walls" comes first, but the three equal
    // texts stay first, second, third.
    ClickHeader(0, Qt::RightButton);
    EXPECT_EQ(Column(1), (QStringList{"x", "first", "second", "third"}));
}

// File names with digits and punctuation, and a Directory column of
// repeats: a header click puts them in the alphabetical order, and rows of
// one folder keep their order however often the column is sorted.
TEST_F(SortGridTest, HeaderClicksSortInTheAlphabeticalOrderAndRepeatTheSameOrder) {
    Fill({{"awater", "/main/maps/"},
          {"broken2", "/main/env/"},
          {"+0comp10_1", "/main/maps/"},
          {"2box4", "/main/env/"},
          {"4u2map12a", "/main/maps/"}});
    ClickHeader(0, Qt::LeftButton);
    // "+" comes before the digits and the digits before the letters, so "+0comp10_1" leads and
    // "2box4" stands before "4u2map12a".
    EXPECT_EQ(Column(0), (QStringList{"+0comp10_1", "2box4", "4u2map12a", "awater", "broken2"}));
    for (int again = 0; again < 3; ++again) {
        // Sorting by folder keeps the order of names from the sort before: env gives 2box4,
        // broken2 and maps gives +0comp10_1, 4u2map12a, awater. A repeated left click must not
        // turn the direction or move equal rows.
        ClickHeader(1, Qt::LeftButton);
        EXPECT_EQ(Column(0), (QStringList{"2box4", "broken2", "+0comp10_1", "4u2map12a", "awater"})) << again;
    }
}

TEST_F(SortGridTest, NumbersSortAsNumbersOnAHeaderClick) {
    Fill({{"10"}, {"2"}, {"1"}});
    // As text "10" would come before "2". The click finds that the column's cells read as numbers
    // and compares their values.
    ClickHeader(0, Qt::LeftButton);
    EXPECT_EQ(Column(0), (QStringList{"1", "2", "10"}));
    EXPECT_EQ(grid.AutomaticStyle(0), TSortStyle::Numeric);
}

TEST_F(SortGridTest, ExistsColumnLeftClickPutsNoFirstAndRightClickYesFirst) {
    Fill({{"a", "", "", "Yes"}, {"b", "", "", "No"}, {"c", "", "", "Yes"}, {"d", "", "", "No"}});
    ClickHeader(3, Qt::LeftButton);
    // "No" sorts before "Yes", and within each group the rows stay as they were filled: b, d, then
    // a, c.
    EXPECT_EQ(Column(0), (QStringList{"b", "d", "a", "c"}));
    EXPECT_EQ(grid.SortColumn(), 3);
    EXPECT_EQ(grid.SortDirection(), sdAscending);

    ClickHeader(3, Qt::RightButton);
    EXPECT_EQ(Column(0), (QStringList{"a", "c", "b", "d"}));
    EXPECT_EQ(grid.SortDirection(), sdDescending);
    // The arrow is kept by the header, apart from the grid's own column and direction, so both are
    // checked after the right click.
    auto* header = static_cast<ui::SortGridHeader*>(grid.horizontalHeader());
    EXPECT_EQ(header->arrowSection(), 3);
    EXPECT_EQ(header->arrowDirection(), sdDescending);
}

TEST_F(SortGridTest, ClicksThatMustNotSort) {
    // The order b, a, c is neither ascending nor descending, so a sort in either direction would
    // show. The plain click at the end does sort, which proves that the clicks before it were
    // aimed at a header that answers.
    Fill({{"b"}, {"a"}, {"c"}});
    const QStringList unsorted = Column(0);
    QWidget* viewport = grid.horizontalHeader()->viewport();
    const QHeaderView* header = grid.horizontalHeader();

    for (Qt::KeyboardModifier held : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        ClickHeader(0, Qt::LeftButton, held);
        EXPECT_EQ(Column(0), unsorted) << "modifier " << held;
    }

    // Dragging the border between columns 0 and 1 resizes column 0 only.
    const int border = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    const int y = header->height() / 2;
    // The press lands on the last pixel of column 0, inside the strip where the header resizes.
    // Moving 30 pixels makes the section wider than its 100, and the release must not count as a
    // click.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(border, y));
    QTest::mouseMove(viewport, QPoint(border + 30, y));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(border + 30, y));
    EXPECT_GT(header->sectionSize(0), 100);
    EXPECT_EQ(Column(0), unsorted);

    // A press on the border that ends without a move is no click either.
    const int border1 = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    // The border of column 1 is worked out anew because the drag has moved it to the right.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(border1, y));
    EXPECT_EQ(Column(0), unsorted);

    grid.SortOnClick = false;
    ClickHeader(0, Qt::LeftButton);
    EXPECT_EQ(Column(0), unsorted);
    grid.SortOnClick = true;

    ClickHeader(0, Qt::LeftButton);
    EXPECT_EQ(Column(0), (QStringList{"a", "b", "c"}));
}

TEST_F(SortGridTest, FewerThanTwoDataRowsAreNotSorted) {
    Fill({{"only"}});
    ClickHeader(2, Qt::RightButton);
    // The click was on column 2 with the right button, yet column and direction keep their
    // starting values: the sort is left out as a whole, not just the moving of rows.
    EXPECT_EQ(grid.SortColumn(), 0);
    EXPECT_EQ(grid.SortDirection(), sdAscending);
}

TEST_F(SortGridTest, SortKeepsTheCurrentRowSelectedAtItsNewPlace) {
    Fill({{"c"}, {"a"}, {"b"}});
    grid.MoveTo(0, 1);  // "c"
    // MoveTo has logged its own cell, so the list is emptied to leave only what the sort reports.
    selections.clear();
    SortAlphabetic(0);
    // "c" moves from row 1 to row 3, and the current row follows it. OnSelectCell is called once,
    // with the new place, and the selection model agrees at index 2.
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Cell(0, grid.Row()), "c");
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0], std::make_pair(0, 3));
    EXPECT_EQ(grid.selectionModel()->currentIndex().row(), 2);
}

TEST_F(SortGridTest, MoveToAsksOnSelectCellEvenForTheCurrentCellAndStaysOnDataRows) {
    Fill({{"a"}, {"b"}});
    grid.MoveTo(0, 1);
    grid.MoveTo(0, 1);
    grid.MoveTo(-3, 0);  // raised to column 0, row 1
    EXPECT_EQ(selections, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}, {0, 1}}));

    // This handler refuses row 2 through its last argument, so MoveTo leaves the current cell at
    // row 1.
    grid.OnSelectCell = [](TSortGrid&, int, int row, bool& canSelect) { canSelect = row != 2; };
    grid.MoveTo(0, 2);
    EXPECT_EQ(grid.Row(), 1);
}

TEST_F(SortGridTest, ClickingARowSelectsIt) {
    Fill({{"a"}, {"b"}, {"c"}});
    selections.clear();
    // index(1, 2) is the model's second data row, which is grid row 2, in column 2; the logged
    // pair is therefore {2, 2}.
    const QRect cell = grid.visualRect(grid.Model().index(1, 2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(selections, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_TRUE(grid.selectionModel()->isRowSelected(1, {}));
}

// In a Qt view Ctrl+click and Ctrl+Space can take a row out of the selection, and a click on empty
// space can clear it. The grid must end each of them with row 2 selected and current. The actions
// run on the same grid, so one that lost the row would also upset those after it.
TEST_F(SortGridTest, OneRowStaysSelectedWhateverTheUserClicks) {
    Fill({{"a"}, {"b"}, {"c"}});
    grid.MoveTo(0, 2);
    selections.clear();
    const QPoint onRow2 = grid.visualRect(grid.Model().index(1, 0)).center();
    const QPoint belowTheRows(10, grid.visualRect(grid.Model().index(2, 0)).bottom() + 20);
    struct Action {
        const char* name;
        std::function<void()> run;
    } actions[] = {
        {"Ctrl+click on the selected row",
         [&] { QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, onRow2); }},
        {"Ctrl+Space", [&] { QTest::keyClick(&grid, Qt::Key_Space, Qt::ControlModifier); }},
        {"click below the last row", [&] { QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, belowTheRows); }},
        {"Ctrl+click below the last row",
         [&] { QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, belowTheRows); }},
    };
    for (const Action& action : actions) {
        action.run();
        EXPECT_EQ(grid.selectionModel()->selectedRows().size(), 1) << action.name;
        EXPECT_TRUE(grid.selectionModel()->isRowSelected(1, {})) << action.name;
        EXPECT_EQ(grid.Row(), 2) << action.name;
    }
    // As the row never changed, OnSelectCell was not asked during these actions.
    EXPECT_TRUE(selections.empty());

    // Ctrl+click on another row moves the selection there, as a click does.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      grid.visualRect(grid.Model().index(2, 0)).center());
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.selectionModel()->selectedRows().size(), 1);
}

TEST_F(SortGridTest, RowCountChangesKeepHeaderAndClampTheCurrentRow) {
    grid.SetCell(0, 0, "File Name");
    Fill({{"a"}, {"b"}, {"c"}});
    grid.MoveTo(0, 3);
    // Two rows are the header and one data row, so the current row falls from 3 to 1, the last
    // that is left. The header text lives in row 0 and is also what the model gives as the
    // column's title.
    grid.SetRowCount(2);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Cell(0, 0), "File Name");
    EXPECT_EQ(grid.Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "File Name");
}

TEST(SortReadings, AutomaticStyleReadings) {
    // The readings and the texts made below depend on the default locale, so it is fixed here and
    // set back to the system's at the end, as it holds for the whole process.
    QLocale::setDefault(QLocale::c());
    EXPECT_TRUE(ui::ReadsAsNumber("-2.5"));
    EXPECT_TRUE(ui::ReadsAsNumber("10"));
    EXPECT_FALSE(ui::ReadsAsNumber(""));
    EXPECT_FALSE(ui::ReadsAsNumber("Yes"));
    EXPECT_FALSE(ui::ReadsAsNumber("1,000"));
    // Qt's own number parsing takes "nan" as a double, but a value that cannot be ordered must not
    // make a column numeric.
    EXPECT_FALSE(ui::ReadsAsNumber("nan"));
    EXPECT_FALSE(ui::ReadsAsTime("wall"));
    EXPECT_FALSE(ui::ReadsAsDateTime("wall"));

    // Times sort as times, not as text ("10:00" before "9:05" as text).
    const QString nine = QLocale().toString(QTime(9, 5), QLocale::ShortFormat);
    const QString ten = QLocale().toString(QTime(10, 0), QLocale::ShortFormat);
    ASSERT_TRUE(ui::ReadsAsTime(nine));
    TSortGrid grid;
    grid.SetColCount(1);
    grid.SetRowCount(3);
    // The later time goes in first, so the sort has to swap the rows to pass.
    grid.SetCell(0, 1, ten);
    grid.SetCell(0, 2, nine);
    EXPECT_EQ(grid.AutomaticStyle(0), TSortStyle::Time);
    grid.SortByColumn(0, TSortOptions{});
    EXPECT_EQ(grid.Cell(0, 1), nine);

    const QString day1 = QLocale().toString(QDateTime(QDate(2024, 2, 1), QTime(8, 0)), QLocale::ShortFormat);
    const QString day2 = QLocale().toString(QDateTime(QDate(2023, 12, 31), QTime(23, 0)), QLocale::ShortFormat);
    grid.SetCell(0, 1, day1);
    grid.SetCell(0, 2, day2);
    // The same column read as Time a moment ago. The style follows from the cells it holds now,
    // not from an earlier sort.
    EXPECT_EQ(grid.AutomaticStyle(0), TSortStyle::DateTime);
    grid.SortByColumn(0, TSortOptions{});
    EXPECT_EQ(grid.Cell(0, 1), day2);
    QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace orbx::uitest
