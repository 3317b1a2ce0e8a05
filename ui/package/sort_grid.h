#pragma once
// TSortGrid: a grid of text cells whose header row sorts the rows when
// clicked. Row 0 is the header row; data rows are 1 and up. The cells live in
// a table model, so a grid of 100,000 rows costs no widget per cell.
//
// Sorting is stable. A header click sorts ascending with the left button and
// descending with the right one; it does nothing while Shift, Ctrl or Alt is
// held, and nothing when the click ends dragging a column border. The sort
// column's header shows an arrow.

#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QString>
#include <QTableView>

#include "ui/package/alphabetic_order.h"

namespace orbx::ui {

enum class TSortStyle { Automatic, Alphabetic, Numeric, DateTime, Time, Custom };
enum TSortDirection { sdAscending, sdDescending };

struct TSortOptions {
    TSortStyle SortStyle = TSortStyle::Automatic;
    TSortDirection SortDirection = sdAscending;
    bool SortCaseSensitive = false;
    // Used with TSortStyle::Custom: <0, 0, >0 like strcmp.
    std::function<int(const QString&, const QString&)> SortCompare;
};

// The readings of the automatic style (the user's locale settings).
bool ReadsAsNumber(const QString& text, double* value = nullptr);
bool ReadsAsDateTime(const QString& text, qint64* msecs = nullptr);
bool ReadsAsTime(const QString& text, int* msecs = nullptr);

class SortGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void resize(int columns, int dataRows);
    const QString& cell(int column, int dataRow) const { return cells_[Index(column, dataRow)]; }
    // Without notify the views learn of the change at the next notifyAll().
    void setCell(int column, int dataRow, const QString& text, bool notify);
    const QString& header(int column) const { return headers_[static_cast<std::size_t>(column)]; }
    void setHeader(int column, const QString& text);
    // A text of the row's own that no column shows: it moves with the row.
    const QString& tag(int dataRow) const { return tags_[static_cast<std::size_t>(dataRow)]; }
    void setTag(int dataRow, const QString& text) { tags_[static_cast<std::size_t>(dataRow)] = text; }
    // Puts data row order[i] at position i.
    void reorder(const std::vector<int>& order);
    void notifyAll();

    // The tooltip of every cell of a row, made from the row's tag when it is
    // asked for; none when not set.
    std::function<QString(const QString& tag)> rowToolTip;

private:
    std::size_t Index(int column, int dataRow) const {
        return static_cast<std::size_t>(dataRow) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    }
    int columns_ = 0;
    int dataRows_ = 0;
    std::vector<QString> cells_;
    std::vector<QString> headers_;
    std::vector<QString> tags_;
};

class TSortGrid final : public QTableView {
    Q_OBJECT
public:
    explicit TSortGrid(QWidget* parent = nullptr);

    int ColCount() const;
    void SetColCount(int columns);
    // Rows including the header row; at least 2.
    int RowCount() const;
    void SetRowCount(int rows);
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // The row's tag (see SortGridModel::tag); data rows only.
    QString RowTag(int row) const;
    void SetRowTag(int row, const QString& text);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);

    // Writes to many cells between these two calls reach the screen at the end.
    void BeginUpdate();
    void EndUpdate();

    // The current cell.
    int Col() const { return col_; }
    int Row() const { return row_; }

    int SortColumn() const { return sortColumn_; }
    TSortDirection SortDirection() const { return sortDirection_; }
    // Whether a header click's sort lets letter case count.
    bool CaseSensitive = false;
    bool SortOnClick = true;

    // Sorts data rows by the texts of col. Nothing happens with fewer than
    // two data rows. The row that was current stays current at its new place.
    void SortByColumn(int col, const TSortOptions& options);
    // The style the automatic sort uses for col.
    TSortStyle AutomaticStyle(int col) const;

    // Moves to a cell (at least the first data row), asking OnSelectCell first.
    void MoveTo(int col, int row);

    // Asked before a cell becomes current; clearing canSelect keeps the old one.
    std::function<void(TSortGrid& grid, int col, int row, bool& canSelect)> OnSelectCell;

    SortGridModel& Model() { return model_; }
    const SortGridModel& Model() const { return model_; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    void HeaderClicked(int section, Qt::MouseButton button);
    // Makes the cell current without asking OnSelectCell.
    void SetCurrentQuietly(int col, int row);
    void RestoreCurrent();
    // Asks OnSelectCell, then makes the cell current; false when refused.
    bool SelectCell(int col, int row);

    SortGridModel& model_;  // owned as a child object
    int col_ = 0;
    int row_ = 1;
    int sortColumn_ = 0;
    TSortDirection sortDirection_ = sdAscending;
    int updating_ = 0;
    bool quiet_ = false;
};

// The header row: reports clicks that should sort, paints the sort arrow.
class SortGridHeader final : public QHeaderView {
    Q_OBJECT
public:
    explicit SortGridHeader(QWidget* parent);

    void setSortArrow(int section, TSortDirection direction);
    int arrowSection() const { return arrowSection_; }
    TSortDirection arrowDirection() const { return arrowDirection_; }
    // Where the arrow of a section is drawn, in viewport coordinates.
    QRect arrowRect(int section) const;

signals:
    void sortClicked(int section, Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    bool OnBorder(int x) const;

    int arrowSection_ = 0;
    TSortDirection arrowDirection_ = sdAscending;
    int pressSection_ = -1;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    bool pressOnBorder_ = false;
    bool resizedSincePress_ = false;
};

}  // namespace orbx::ui
