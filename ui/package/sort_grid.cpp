/*
 * Keeps a grid of texts in a table model and sorts its data rows by one column, on request or on a
 * header click. The header decides at button release whether a press was a sorting click and
 * signals it; the grid then picks a reading for the column, sorts a list of row numbers and has
 * the model move cells and tags by that list. The grid counts the header as row 0, so data row r
 * of the model is grid row r + 1. It also keeps its own current column and row, because a model
 * reset or a reorder does not carry them along.
 */
#include "ui/package/sort_grid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace orbx::ui {

namespace {

// Group separators are refused, so where the locale groups digits with commas "1,234" does not
// read as a number.
QLocale UserLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    return locale;
}

// Needs only the < operator; two values of which neither is smaller count as equal and are left to
// the stable sort.
template <typename T>
int Compare3(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Writes value only on success, so a caller can preset what an unreadable text should count as.
bool ReadsAsNumber(const QString& text, double* value) {
    bool ok = false;
    const double d = UserLocale().toDouble(text, &ok);
    // NaN would compare equal to every number and break the consistent order that std::stable_sort
    // requires.
    if (!ok || !std::isfinite(d)) return false;
    if (value) *value = d;
    return true;
}

// Tries the short format before the long one, and within each a date with a time before a date
// alone. Like the number reading, it leaves msecs untouched on failure.
bool ReadsAsDateTime(const QString& text, qint64* msecs) {
    const QLocale locale = UserLocale();
    QDateTime when;
    for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        when = locale.toDateTime(text, format);
        if (when.isValid()) break;
        const QDate date = locale.toDate(text, format);
        if (date.isValid()) {
            // A bare date counts as the first moment of that day in local time, so it sorts ahead
            // of later times on the same day.
            when = date.startOfDay();
            break;
        }
    }
    if (!when.isValid()) return false;
    if (msecs) *msecs = when.toMSecsSinceEpoch();
    return true;
}

// The result counts from midnight, so half past one in the morning gives 5,400,000.
bool ReadsAsTime(const QString& text, int* msecs) {
    const QLocale locale = UserLocale();
    for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QTime time = locale.toTime(text, format);
        if (time.isValid()) {
            if (msecs) *msecs = time.msecsSinceStartOfDay();
            return true;
        }
    }
    return false;
}

// ---- SortGridModel

int SortGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : dataRows_; }

// Cells have no children in a table, so a valid parent has no columns.
int SortGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant SortGridModel::data(const QModelIndex& index, int role) const {
    // The upper bounds matter as well: an index made before the model shrank could otherwise read
    // past the end of cells_.
    if (!index.isValid() || index.row() >= dataRows_ || index.column() >= columns_) return {};
    if (role == Qt::DisplayRole) return cell(index.column(), index.row());
    if (role == Qt::ToolTipRole) return rowToolTip ? QVariant(rowToolTip(tag(index.row()))) : QVariant();
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
    return {};
}

QVariant SortGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_) return {};
    if (role == Qt::DisplayRole) return header(section);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags SortGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Cells are stored row by row: with 3 columns, column 1 of data row 2 sits at 2*3 + 1 = 7, with 4
// columns at 9. A new column count therefore drops all cell texts, while a new row count alone
// keeps the rows that remain. The reset makes attached views lose their current cell, which the
// grid has to put back.
void SortGridModel::resize(int columns, int dataRows) {
    beginResetModel();
    if (columns != columns_) {
        // Cells keep their place only while the row length stays.
        cells_.clear();
        headers_.resize(static_cast<std::size_t>(columns));
        columns_ = columns;
    }
    dataRows_ = dataRows;
    cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(dataRows_));
    tags_.resize(static_cast<std::size_t>(dataRows_));
    endResetModel();
}

// Does no range check; TSortGrid::SetCell does that before it calls.
void SortGridModel::setCell(int column, int dataRow, const QString& text, bool notify) {
    cells_[Index(column, dataRow)] = text;
    if (notify) {
        const QModelIndex at = index(dataRow, column);
        emit dataChanged(at, at, {Qt::DisplayRole});
    }
}

void SortGridModel::setHeader(int column, const QString& text) {
    headers_[static_cast<std::size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// The order must name each data row exactly once, since the texts are moved out and a row named
// twice would be read after it was emptied. With {2, 0, 1} the old row 2 comes first, then rows 0
// and 1.
void SortGridModel::reorder(const std::vector<int>& order) {
    std::vector<QString> sorted;
    sorted.reserve(cells_.size());
    for (int from : order)
        for (int c = 0; c < columns_; ++c) sorted.push_back(std::move(cells_[Index(c, from)]));
    cells_ = std::move(sorted);
    std::vector<QString> sortedTags;
    sortedTags.reserve(tags_.size());
    for (int from : order) sortedTags.push_back(std::move(tags_[static_cast<std::size_t>(from)]));
    tags_ = std::move(sortedTags);
    // This reports changed contents, not moved rows, so a view's current index stays at its old
    // row number and the grid must move it itself.
    notifyAll();
}

void SortGridModel::notifyAll() {
    // Without rows or columns there is no valid first or last cell to report.
    if (dataRows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(dataRows_ - 1, columns_ - 1));
}

// ---- SortGridHeader

SortGridHeader::SortGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Clicks are ours: the view must not select a column on a header press.
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setStretchLastSection(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QHeaderView::sectionResized, this, [this] {
        // Widths set by code raise the same signal; only a resize while a button is down marks the
        // press as a drag.
        if (pressButton_ != Qt::NoButton) resizedSincePress_ = true;
    });
}

void SortGridHeader::setSortArrow(int section, TSortDirection direction) {
    arrowSection_ = section;
    arrowDirection_ = direction;
    // Repaints the whole header, because the arrow may have to vanish from one section and appear
    // in another.
    viewport()->update();
}

// Tells whether x lies where a drag would resize a column. The strip at a section's left edge
// belongs to the section before it, the strip at the right edge to the section itself. With a grip
// of 4 and a section from 100 to 199, x = 101 asks the previous section's resize mode and x = 197
// its own. The first section has no neighbour on the left to resize.
bool SortGridHeader::OnBorder(int x) const {
    const int visual = visualIndexAt(x);
    if (visual < 0) return false;
    const int logical = logicalIndex(visual);
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int start = sectionViewportPosition(logical);
    if (x < start + grip && visual > 0) return sectionResizeMode(logicalIndex(visual - 1)) == QHeaderView::Interactive;
    if (x > start + sectionSize(logical) - grip) return sectionResizeMode(logical) == QHeaderView::Interactive;
    return false;
}

// The press is recorded before the base class sees it, so that a resize reported from then on is
// counted against this press.
void SortGridHeader::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    pressButton_ = event->button();
    pressSection_ = logicalIndexAt(x);
    pressOnBorder_ = OnBorder(x);
    resizedSincePress_ = false;
    QHeaderView::mousePressEvent(event);
}

// The base class goes first, so that a resize it still reports while ending a drag finds
// pressButton_ set and marks the press.
void SortGridHeader::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    // Releasing a button other than the one pressed last does not end the click.
    if (event->button() != pressButton_) return;
    // From here on, width changes made by code are no longer taken for a drag.
    pressButton_ = Qt::NoButton;
    const bool modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int section = logicalIndexAt(event->position().toPoint().x());
    // The release must be over the section where the press was; a section of -1 means the pointer
    // is beyond the last column.
    if (pressOnBorder_ || resizedSincePress_ || modifiers || section < 0 || section != pressSection_) return;
    emit sortClicked(section, event->button());
}

// Repeats the header's own text layout, left-aligned after the margin and centred in height, so
// that the arrow follows the text. A text wider than its column pushes the arrow out of the
// section, where paintSection clips it.
QRect SortGridHeader::arrowRect(int section) const {
    // 4 pixels right of the end of the text, 2 below the text's top.
    const QFontMetrics metrics = fontMetrics();
    const QString text = model() ? model()->headerData(section, Qt::Horizontal).toString() : QString();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    const int textLeft = sectionViewportPosition(section) + margin;
    const int textTop = (height() - metrics.height()) / 2;
    const int width = 7;
    const int height = 4;
    return QRect(textLeft + metrics.horizontalAdvance(text) + 4, textTop + 2 + (metrics.ascent() - height) / 2, width,
                 height);
}

void SortGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (logicalIndex != arrowSection_) return;
    const QRect arrow = arrowRect(logicalIndex);
    QPainterPath path;
    // Ascending points up, descending down. QRect's right() and bottom() are the last pixels
    // inside, hence the + 1 to reach the outer edge: with left 10 and width 7, the base runs from
    // 10 to 17 and the tip is at 13.5.
    if (arrowDirection_ == sdAscending) {
        path.moveTo(arrow.left(), arrow.bottom() + 1);
        path.lineTo(arrow.right() + 1, arrow.bottom() + 1);
        path.lineTo(arrow.left() + arrow.width() / 2.0, arrow.top());
    } else {
        path.moveTo(arrow.left(), arrow.top());
        path.lineTo(arrow.right() + 1, arrow.top());
        path.lineTo(arrow.left() + arrow.width() / 2.0, arrow.bottom() + 1);
    }
    path.closeSubpath();
    // The same painter goes on to draw other sections, so the clip and the antialiasing must not
    // outlast this one.
    painter->save();
    painter->setClipRect(rect);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(path, palette().color(QPalette::ButtonText));
    painter->restore();
}

// ---- TSortGrid

TSortGrid::TSortGrid(QWidget* parent) : QTableView(parent), model_(*new SortGridModel(this)) {
    auto* header = new SortGridHeader(this);
    setHorizontalHeader(header);
    setModel(&model_);
    connect(header, &SortGridHeader::sortClicked, this, &TSortGrid::HeaderClicked);

    verticalHeader()->hide();
    // Lets SetDefaultRowHeight go below the minimum height the style would impose.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(16);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);

    SetColCount(5);
    SetRowCount(5);
}

int TSortGrid::ColCount() const { return model_.columnCount(); }

void TSortGrid::SetColCount(int columns) {
    model_.resize(std::max(columns, 1), model_.rowCount());
    RestoreCurrent();
}

int TSortGrid::RowCount() const { return model_.rowCount() + 1; }

void TSortGrid::SetRowCount(int rows) {
    // One data row is kept at the least, so that there is a row to be current: a request for 0
    // rows leaves the header and one data row.
    model_.resize(model_.columnCount(), std::max(rows, 2) - 1);
    RestoreCurrent();
}

// A cell outside the grid reads as an empty text, so callers need not check the range.
QString TSortGrid::Cell(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return {};
    return row == 0 ? model_.header(col) : model_.cell(col, row - 1);
}

QString TSortGrid::RowTag(int row) const {
    if (row < 1 || row >= RowCount()) return {};
    return model_.tag(row - 1);
}

void TSortGrid::SetRowTag(int row, const QString& text) {
    if (row >= 1 && row < RowCount()) model_.setTag(row - 1, text);
}

// Writes outside the grid are ignored. Between BeginUpdate and EndUpdate a data cell is stored
// without telling the view, but a header text is announced at once.
void TSortGrid::SetCell(int col, int row, const QString& text) {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return;
    if (row == 0)
        model_.setHeader(col, text);
    else
        model_.setCell(col, row - 1, text, updating_ == 0);
}

int TSortGrid::ColWidth(int col) const { return horizontalHeader()->sectionSize(col); }

void TSortGrid::SetColWidth(int col, int width) { horizontalHeader()->resizeSection(col, width); }

int TSortGrid::DefaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }

void TSortGrid::SetDefaultRowHeight(int height) { verticalHeader()->setDefaultSectionSize(height); }

// Calls may be nested; the view hears of the changes when the outermost EndUpdate brings the count
// back to 0.
void TSortGrid::BeginUpdate() { ++updating_; }

void TSortGrid::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate does nothing, so the count cannot go negative.
    if (updating_ > 0 && --updating_ == 0) model_.notifyAll();
}

// Expects a cell inside the grid. While quiet_ is set, currentChanged lets the view do its own
// work but neither asks OnSelectCell nor writes col_ and row_, which are set here beforehand. The
// old value of quiet_ is put back so that a nested call does not end the silence early.
void TSortGrid::SetCurrentQuietly(int col, int row) {
    col_ = col;
    row_ = row;
    const bool wasQuiet = quiet_;
    quiet_ = true;
    selectionModel()->setCurrentIndex(model_.index(row - 1, col),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    quiet_ = wasQuiet;
}

// Called after each model reset. The position is clamped to the new size: column 4 becomes column
// 2 when three columns are left.
void TSortGrid::RestoreCurrent() {
    SetCurrentQuietly(std::clamp(col_, 0, ColCount() - 1), std::clamp(row_, 1, RowCount() - 1));
}

// Asks first and moves afterwards, so a refusal leaves nothing to undo. The move is quiet, or
// currentChanged would ask a second time.
bool TSortGrid::SelectCell(int col, int row) {
    bool canSelect = true;
    if (OnSelectCell) OnSelectCell(*this, col, row, canSelect);
    if (!canSelect) return false;
    SetCurrentQuietly(col, row);
    scrollTo(model_.index(row - 1, col));
    return true;
}

// In a grid of 5 by 5, MoveTo(9, 0) goes to column 4, row 1: the header row is never the target.
void TSortGrid::MoveTo(int col, int row) {
    SelectCell(std::clamp(col, 0, ColCount() - 1), std::clamp(row, 1, RowCount() - 1));
}

// Handles moves the view made by itself, through mouse or keyboard. By now the current index has
// already changed, so a refusal has to move it back to col_ and row_, which still hold the old
// cell.
void TSortGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (quiet_ || !current.isValid()) return;
    const int col = current.column();
    const int row = current.row() + 1;
    bool canSelect = true;
    if (OnSelectCell) OnSelectCell(*this, col, row, canSelect);
    if (canSelect) {
        col_ = col;
        row_ = row;
    } else {
        SetCurrentQuietly(col_, row_);
    }
}

QItemSelectionModel::SelectionFlags TSortGrid::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // The selected row is the previewed one: Ctrl+click or Ctrl+Space on it,
    // or a click below the last row, would leave no row selected, so such a
    // click changes nothing.
    const QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
    if (!index.isValid() || (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)))
        return QItemSelectionModel::NoUpdate;
    return command;
}

void TSortGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Only rows scroll: the last column runs past the right edge on purpose.
    QTableView::scrollTo(index.isValid() ? index.siblingAtColumn(0) : index, hint);
}

// A style is chosen only when every data cell of the column reads that way, so a single "n/a"
// among numbers makes the column alphabetic. The order of the tests settles texts that could be
// read in more than one way: number, then date, then time. Each test stops at the first cell that
// fails.
TSortStyle TSortGrid::AutomaticStyle(int col) const {
    const int rows = model_.rowCount();
    auto every = [&](auto reads) {
        for (int r = 0; r < rows; ++r)
            if (!reads(model_.cell(col, r))) return false;
        return true;
    };
    if (every([](const QString& t) { return ReadsAsNumber(t); })) return TSortStyle::Numeric;
    if (every([](const QString& t) { return ReadsAsDateTime(t); })) return TSortStyle::DateTime;
    if (every([](const QString& t) { return ReadsAsTime(t); })) return TSortStyle::Time;
    return TSortStyle::Alphabetic;
}

void TSortGrid::SortByColumn(int col, const TSortOptions& options) {
    const int rows = model_.rowCount();
    if (rows < 2 || col < 0 || col >= ColCount()) return;
    const TSortStyle style = options.SortStyle == TSortStyle::Automatic ? AutomaticStyle(col) : options.SortStyle;

    std::vector<int> order(static_cast<std::size_t>(rows));
    // Entry i names the data row that will end up at place i. The sort shuffles these numbers
    // only, and the texts move once, in reorder.
    std::iota(order.begin(), order.end(), 0);
    // Descending turns the comparison round instead of reversing an ascending result, so rows with
    // equal keys keep their present order in both directions.
    auto sortBy = [&](auto compare) {
        if (options.SortDirection == sdAscending)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
        else
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) > 0; });
    };
    // Each style reads the column once into keys, then sorts the keys.
    auto keyed = [&](auto read) {
        using Key = decltype(read(QString()));
        // The key type is whatever the reading returns: double, qint64 or int. Parsing once per
        // row matters because a sort compares each row many times, and locale parsing is slow next
        // to comparing two numbers.
        std::vector<Key> keys;
        keys.reserve(order.size());
        for (int r = 0; r < rows; ++r) keys.push_back(read(model_.cell(col, r)));
        sortBy([&](int a, int b) { return Compare3(keys[std::size_t(a)], keys[std::size_t(b)]); });
    };
    switch (style) {
    case TSortStyle::Numeric:
        keyed([](const QString& t) {
            // Stays 0 when the text is no number, which can happen if the caller asked for this
            // style by name; such rows sort together with a real 0. The date and time styles below
            // do likewise.
            double v = 0;
            ReadsAsNumber(t, &v);
            return v;
        });
        break;
    case TSortStyle::DateTime:
        keyed([](const QString& t) {
            qint64 v = 0;
            ReadsAsDateTime(t, &v);
            return v;
        });
        break;
    case TSortStyle::Time:
        keyed([](const QString& t) {
            int v = 0;
            ReadsAsTime(t, &v);
            return v;
        });
        break;
    case TSortStyle::Custom:
        // The caller's function gets the two texts anew at each comparison, with no keys kept. If
        // none is set, the column is sorted alphabetically.
        if (options.SortCompare) {
            sortBy([&](int a, int b) { return options.SortCompare(model_.cell(col, a), model_.cell(col, b)); });
            break;
        }
        [[fallthrough]];
    // Automatic was replaced by a concrete style above, as AutomaticStyle never returns it; the
    // label completes the switch.
    case TSortStyle::Automatic:
    case TSortStyle::Alphabetic: {
        std::vector<AlphabeticKey> keys;
        keys.reserve(order.size());
        // The choice about letter case goes into the keys, so the comparison below needs no
        // options.
        for (int r = 0; r < rows; ++r) keys.emplace_back(model_.cell(col, r), options.SortCaseSensitive);
        sortBy([&](int a, int b) { return keys[std::size_t(a)].compare(keys[std::size_t(b)]); });
        break;
    }
    }

    // Finds where the current row went. With row_ = 3 and order {2, 0, 1}, data row 2 is found at
    // place 0, so grid row 1 becomes current.
    const int previous = row_ - 1;
    const int newPlace = static_cast<int>(std::find(order.begin(), order.end(), previous) - order.begin());
    model_.reorder(order);
    sortColumn_ = col;
    sortDirection_ = options.SortDirection;
    static_cast<SortGridHeader*>(horizontalHeader())->setSortArrow(col, sortDirection_);
    // Comes after the reorder so that OnSelectCell, which is asked again here, finds the rows in
    // their new places.
    SelectCell(col_, newPlace + 1);
}

void TSortGrid::HeaderClicked(int section, Qt::MouseButton button) {
    if (!SortOnClick) return;
    TSortOptions options;
    options.SortStyle = TSortStyle::Automatic;
    // Any button but the right one, the middle one included, sorts ascending.
    options.SortDirection = button == Qt::RightButton ? sdDescending : sdAscending;
    options.SortCaseSensitive = CaseSensitive;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A destructor puts the cursor back however the sort ends, even if OnSelectCell throws.
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    SortByColumn(section, options);
}

}  // namespace orbx::ui
