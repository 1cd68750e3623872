/*
 * Implements the form list view on top of RowScrollArea, which supplies the row geometry (rowAt,
 * rowViewportPosition, rowHeight, topRow, fullRowsShown). FormListColumns is a flat model that
 * holds only columns and feeds a QHeaderView. paintEvent walks just the exposed rows and the
 * visible columns and asks the text source for each cell. The row count, current row and last
 * pressed row are 64-bit fields: setItemCount resets the current and pressed rows to -1 when they
 * fall past a new count. Keys reach setCurrentRow through rowAfterKey, mouse presses through
 * rowUnder. Focus changes repaint the current row, because its colours and focus frame depend on
 * focus.
 */
#include "FormListView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cstdlib>


// --- columns --------------------------------------------------------------------------------

int FormListColumns::rowCount(const QModelIndex&) const { return 0; }

int FormListColumns::columnCount(const QModelIndex& parent) const {
    // Only the invisible root has columns. Any valid parent gets 0, which keeps the model flat.
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant FormListColumns::data(const QModelIndex&, int) const { return {}; }

QVariant FormListColumns::headerData(int section, Qt::Orientation orientation, int role) const {
    // The header may ask about vertical data or sections outside the range; those get an empty
    // QVariant.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[static_cast<size_t>(section)].title;
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(m_columns[static_cast<size_t>(section)].alignment);
    return {};
}

int FormListColumns::addColumn(const QString& title, Qt::Alignment alignment) {
    const int at = columnCount();
    // The begin/end pair lets the attached header create its section before
    // FormListView::addColumn resizes it.
    beginInsertColumns({}, at, at);
    // AlignVCenter is stored with the alignment, so both headerData and alignment() hand it on to
    // drawText and the header.
    m_columns.push_back({title, alignment | Qt::AlignVCenter});
    endInsertColumns();
    return at;
}

bool FormListColumns::deleteColumn(int column) {
    if (column < 0 || column >= columnCount())
        return false;
    beginRemoveColumns({}, column, column);
    // Erasing shifts every later column down by one index; the header follows through the remove
    // notifications.
    m_columns.erase(m_columns.begin() + column);
    endRemoveColumns();
    return true;
}

Qt::Alignment FormListColumns::alignment(int column) const {
    // A column that does not exist reads as left-aligned and vertically centred.
    return column >= 0 && column < columnCount() ? m_columns[static_cast<size_t>(column)].alignment
                                                 : Qt::AlignLeft | Qt::AlignVCenter;
}

// --- the view -------------------------------------------------------------------------------

FormListView::FormListView(QWidget* parent) : RowScrollArea(parent) {
    // StrongFocus makes the view take focus by click and by Tab, so keyPressEvent receives the
    // navigation keys.
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);

    m_columns = new FormListColumns(this);
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setModel(m_columns);
    m_header->setSectionsClickable(true);
    m_header->setHighlightSections(false);
    m_header->setStretchLastSection(false);
    m_header->setFocusPolicy(Qt::NoFocus);
    m_header->show();
    setHeader(m_header);
    // A double click on a section's resize handle fits that column to the texts now in sight.
    QObject::connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this,
                     [this](int column) { resizeColumnToContents(column); });
    // Row height is the font height plus 6 pixels; changeEvent recomputes it when the font
    // changes.
    setRowHeight(fontMetrics().height() + 6);
}

int FormListView::addColumn(const QString& title, int width) {
    // A width of zero or less means right-aligned, with the absolute value as the width. Example:
    // -80 gives a right-aligned column 80 pixels wide; 0 gives a right-aligned column of width 0.
    const int column = m_columns->addColumn(title, width <= 0 ? Qt::AlignRight : Qt::AlignLeft);
    m_header->resizeSection(column, std::abs(width));
    return column;
}

bool FormListView::deleteColumn(int column) { return m_columns->deleteColumn(column); }

void FormListView::setItemCount(std::int64_t count) {
    // Example: count 5 while row 7 is current leaves 5 rows and no current row. A count above
    // kMaxItems is cut to kMaxItems.
    m_rows = std::clamp<std::int64_t>(count, 0, kMaxItems);
    if (m_current >= m_rows)
        m_current = -1;
    if (m_pressRow >= m_rows)
        m_pressRow = -1;
    updateVerticalBar();
    viewport()->update();
}

void FormListView::setCurrentRow(std::int64_t row) {
    if (row < 0 || row >= m_rows)
        row = -1;
    // The old row and the new row are both repainted, so the highlight moves without repainting
    // the whole viewport.
    if (row != m_current) {
        redrawRow(m_current);
        m_current = row;
        redrawRow(m_current);
    }
    // A row outside the rows leaves none current and does not scroll.
    if (row >= 0)
        ensureRowVisible(row);
}

// --- geometry -------------------------------------------------------------------------------

QRect FormListView::cellRect(std::int64_t row, int column) const {
    // A hidden column, or a row or column that does not exist, gives an empty rectangle.
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount() || m_header->isSectionHidden(column))
        return {};
    // The last pixel column and row belong to the grid lines.
    return QRect(m_header->sectionViewportPosition(column), rowViewportPosition(row), m_header->sectionSize(column) - 1,
                 rowHeight() - 1);
}

// The right edge of the last column in viewport coordinates. Example: columns 300 wide in total,
// scrolled 50 to the right, give 250.
int FormListView::columnsRight() const { return m_header->length() - m_header->offset(); }

std::int64_t FormListView::rowUnder(const QPoint& pos) const {
    // A point left of 0 or right of the columns gives -1, even when its y lies on a row.
    return pos.x() >= 0 && pos.x() < columnsRight() ? rowAt(pos.y()) : -1;
}

void FormListView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        setRowHeight(fontMetrics().height() + 6);
}

void FormListView::resizeColumnToContents(int column) {
    if (column < 0 || column >= columnCount())
        return;
    // Twice the per-side margin paintEvent leaves (focus frame margin + 1), so a fitted text is
    // not elided.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    // Only the rows in sight are measured: from rowAt(0) (0 when that is negative) up to topRow()
    // + fullRowsShown(), capped at the last row. With no rows, last is -1 and the loop does not
    // run.
    const std::int64_t first = std::max<std::int64_t>(0, rowAt(0));
    const std::int64_t last = std::min(m_rows - 1, topRow() + fullRowsShown());
    for (std::int64_t row = first; row <= last; ++row)
        widest = std::max(widest, metrics.horizontalAdvance(cellText(row, column)) + margin);
    // One pixel more for the grid line.
    m_header->resizeSection(column, std::max(widest + 1, m_header->sectionSizeHint(column)));
}

// --- painting -------------------------------------------------------------------------------

void FormListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const int right = columnsRight();
    // With no rows, no columns, or an exposed area wholly right of the columns, nothing is drawn;
    // the viewport's auto-filled background remains.
    if (m_rows <= 0 || columnCount() == 0 || exposed.left() >= right)
        return;
    std::int64_t first = rowAt(exposed.top());
    std::int64_t last = rowAt(exposed.bottom());
    // A negative first row means the exposed top is either above row 0 (start at 0) or below all
    // rows. In the second case first becomes m_rows, greater than last, and the return below ends
    // painting.
    if (first < 0)
        first = rowViewportPosition(0) > exposed.top() ? 0 : m_rows;
    // An exposed bottom below the last row stops at the last row.
    if (last < 0)
        last = m_rows - 1;
    if (first > last)
        return;

    // The columns in sight, in display order.
    std::vector<int> shown;
    const int count = columnCount();
    // Places are visual positions, so columns the user has dragged are painted in their shown
    // order. A column is kept only if it overlaps the exposed strip horizontally.
    for (int place = 0; place < count; ++place) {
        const int column = m_header->logicalIndex(place);
        if (m_header->isSectionHidden(column))
            continue;
        const int left = m_header->sectionViewportPosition(column);
        if (left + m_header->sectionSize(column) > exposed.left() && left <= exposed.right())
            shown.push_back(column);
    }

    const QPalette& palette = this->palette();
    // The group picks Disabled, Active or Inactive colours, so the highlight dims when the view
    // loses focus.
    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QFontMetrics metrics = fontMetrics();
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    QStyleOption gridOption;
    gridOption.initFrom(this);
    // The style returns the grid colour as an int, which is read back as a QRgb.
    const QColor gridColour =
        QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &gridOption, this)));

    const int top = rowViewportPosition(first);
    const int bottom = rowViewportPosition(last) + rowHeight();
    for (std::int64_t row = first; row <= last; ++row) {
        const int y = rowViewportPosition(row);
        const bool selected = row == m_current;
        if (selected)
            painter.fillRect(QRect(-m_header->offset(), y, m_header->length(), rowHeight() - 1),
                             palette.brush(group, QPalette::Highlight));
        painter.setPen(palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        for (int column : shown) {
            const QString text = cellText(row, column);
            if (text.isEmpty())
                continue;
            const QRect cell = cellRect(row, column).adjusted(margin, 0, -margin, 0);
            if (cell.width() <= 0)
                continue;
            // A text is elided only when it is wider than the cell less its margins; shorter texts
            // are drawn unchanged.
            const QString fitted = metrics.horizontalAdvance(text) > cell.width()
                                       ? metrics.elidedText(text, Qt::ElideRight, cell.width())
                                       : text;
            painter.drawText(cell, static_cast<int>(m_columns->alignment(column)) | Qt::TextSingleLine, fitted);
        }
        // The focus frame marks the current row only while the view has focus; focusInEvent and
        // focusOutEvent repaint that row.
        if (selected && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = QRect(-m_header->offset(), y, m_header->length(), rowHeight() - 1);
            focus.backgroundColor = palette.color(group, QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }

    // Grid lines along the bottom of each row and the right edge of each column.
    painter.setPen(gridColour);
    // Grid lines are drawn after all the rows, so highlights never cover them.
    for (std::int64_t row = first; row <= last; ++row) {
        const int y = rowViewportPosition(row) + rowHeight() - 1;
        painter.drawLine(0, y, right - 1, y);
    }
    for (int column : shown) {
        const int x = m_header->sectionViewportPosition(column) + m_header->sectionSize(column) - 1;
        painter.drawLine(x, top, x, bottom - 1);
    }
}

// --- keys and mouse -------------------------------------------------------------------------

std::int64_t FormListView::rowAfterKey(int key, std::int64_t current, std::int64_t rows, int page) {
    // With no rows, every key leaves the row as it is.
    if (rows <= 0)
        return current;
    // A page of at least one row, so Page Up and Page Down always move.
    page = std::max(1, page);
    std::int64_t target = current;
    switch (key) {
        case Qt::Key_Up: target = current - 1; break;
        case Qt::Key_Down: target = current + 1; break;
        case Qt::Key_PageUp: target = current - page; break;
        case Qt::Key_PageDown: target = current + page; break;
        case Qt::Key_Home: target = 0; break;
        case Qt::Key_End: target = rows - 1; break;
        default: return current;
    }
    // With no current row, every key but Home and End goes to row 0. Example: current -1 with Up
    // gives 0. Current 3 with Page Down, a page of 10 and 8 rows gives 13, clamped to 7.
    if (current < 0 && key != Qt::Key_Home && key != Qt::Key_End)
        return 0;
    return std::clamp<std::int64_t>(target, 0, rows - 1);
}

void FormListView::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is dropped, so the keypad's arrows and Home/End navigate too.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Only Ctrl and Shift may be held. Alt or Meta fall through to ignore(), so the form
            // sees the key.
            if (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier))
                break;
            if (m_rows > 0)
                setCurrentRow(rowAfterKey(event->key(), m_current, m_rows, fullRowsShown()));
            event->accept();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier))
                break;
            // Left and Right scroll sideways by one step; they never change the current row.
            horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                                              : QAbstractSlider::SliderSingleStepAdd);
            event->accept();
            return;
        default:
            break;
    }
    // Everything else (Return, Escape, F-keys, letters) belongs to the form.
    event->ignore();
}

void FormListView::mousePressEvent(QMouseEvent* event) {
    const std::int64_t row = rowUnder(event->position().toPoint());
    // Stored even when -1, so a double click that follows a press beside the rows is treated as a
    // plain press.
    m_pressRow = row;
    // A press beside the rows keeps the selection.
    if (row >= 0 && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        setCurrentRow(row);
    event->accept();
}

void FormListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click on another row than the first one selects that row.
    const std::int64_t row = rowUnder(event->position().toPoint());
    // Qt delivers the second press of a double click as this event. If it lands on a different row
    // than the first press, beside the rows, or is not a left click, it is handled as an ordinary
    // press.
    if (row < 0 || row != m_pressRow || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    event->accept();
    // The callback is optional; without one, a double click on a row does nothing further.
    if (onDoubleClick)
        onDoubleClick(row);
}

void FormListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The current row is repainted because its colour group and focus frame depend on focus.
    redrawRow(m_current);
}

void FormListView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    redrawRow(m_current);
}
