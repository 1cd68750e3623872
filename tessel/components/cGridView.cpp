// The view side of the table sheet's grid: geometry, scrolling, painting and the mouse.
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QStyle>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "FilterHeader.h"
#include "GridModel.h"
#include "GridPainter.h"
#include "GridScroll.h"
#include "cGrid.h"
#include "cLinkedEdit.h"

QAbstractItemModel* cGrid::model() const { return m_model; }

QHeaderView* cGrid::horizontalHeader() const { return m_header; }

// --- geometry -------------------------------------------------------------------------------

std::int64_t cGrid::rowCount() const { return m_model->rows(); }

// Column positions come from the header; an x outside every section gives -1, which the mouse
// handlers treat as no column.
int cGrid::columnAt(int x) const { return m_header->logicalIndexAt(x); }

int cGrid::columnViewportPosition(int column) const { return m_header->sectionViewportPosition(column); }

int cGrid::columnWidth(int column) const { return m_header->sectionSize(column); }

QRect cGrid::cellRect(std::int64_t row, int column) const {
    // An empty rectangle comes back for a row or column out of range or for a hidden column, so
    // repainting it repaints nothing.
    if (row < 0 || row >= m_model->rows() || column < 0 || column >= m_model->columnCount() || m_header->isSectionHidden(column))
        return {};
    // The last pixel column and row belong to the grid lines.
    return QRect(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column) - 1, rowHeight() - 1);
}

void cGrid::rowsChanged() {
    updateVerticalBar();
    fitNumberColumn();
    // Checked after the row count changes: with 10 rows and row 9 current, a shrink to 5 rows
    // leaves no current row.
    if (m_currentRow >= m_model->rows()) {
        // The selected row went with the rows.
        m_currentRow = -1;
        selectionChanged();
    }
    if (m_dragRow >= m_model->rows() || m_pressRow >= m_model->rows()) {
        m_dragRow = -1;
        m_pressRow = -1;
    }
    viewport()->update();
}

void cGrid::redrawCurrentCell() {
    const std::int64_t row = currentRow();
    // Only the current cell is repainted, and only when a row is current and its column exists.
    if (row >= 0 && m_currentColumn >= 0 && m_currentColumn < m_model->columnCount())
        viewport()->update(cellRect(row, m_currentColumn));
}

void cGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    m_painter->paint(painter, event->rect());
}

bool cGrid::moveRowByKey(int key) {
    const std::int64_t rows = m_model->rows();
    if (rows <= 0)
        return false;
    const std::int64_t row = currentRow();
    std::int64_t target = 0;
    // With no current row, target stays 0 and any key selects the first row.
    if (row >= 0) {
        // A page: the row a viewport's height above the current row's bottom edge (the cell's
        // last pixel above the grid line), or below its top edge.
        const int h = rowHeight();
        const int height = viewport()->height();
        switch (key) {
            case Qt::Key_Up: target = row - 1; break;
            case Qt::Key_Down: target = row + 1; break;
            // With rows 20 high and a viewport of 200, floorDivide(18 - 200, 20) is -10, so PageUp
            // from row 50 goes to row 40.
            case Qt::Key_PageUp: target = row + gridscroll::floorDivide(h - 2 - height, h); break;
            // PageDown moves by height / h rows, 10 in the same case, and lands on the last row
            // when fewer than that are left below.
            case Qt::Key_PageDown: target = rows - 1 - row < height / h ? rows - 1 : row + height / h; break;
            default: return false;
        }
        target = std::clamp<std::int64_t>(target, 0, rows - 1);
    }
    // Nothing is selected and false comes back when the row would not change, as for Up on the
    // first row.
    if (target == row)
        return false;
    selectListRow(target);
    return true;
}

void cGrid::inputMethodEvent(QInputMethodEvent* event) {
    // Text composed by an input method searches the current column, as typed keys do there.
    if (!event->commitString().isEmpty())
        keyboardSearch(event->commitString());
    event->ignore();
}

void cGrid::resizeColumnToContents(int column) {
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const QFontMetrics metrics(font());
    int widest = 0;
    // Only the rows now on screen are measured, from the top visible row (0 when rowAt finds none)
    // to topRow plus fullRowsShown, capped at the last row.
    const std::int64_t first = std::max<std::int64_t>(0, rowAt(0));
    const std::int64_t last = std::min(m_model->rows() - 1, topRow() + fullRowsShown());
    for (std::int64_t row = first; row <= last; ++row)
        widest = std::max(widest, metrics.horizontalAdvance(m_model->cellText(row, column)) + margin);
    // One pixel more for the grid line.
    m_header->resizeSection(column, std::max(widest + 1, m_header->sectionSizeHint(column)));
}

// --- mouse ----------------------------------------------------------------------------------

void cGrid::contextMenuEvent(QContextMenuEvent* event) {
    // Below the last row the menu acts on the current row.
    std::int64_t row = event->reason() == QContextMenuEvent::Mouse ? rowAt(event->pos().y()) : currentRow();
    // A menu opened from the keyboard uses the current row too.
    if (row < 0)
        row = currentRow();
    std::unique_ptr<QMenu> menu = contextMenu(row);
    // exec runs its own event loop, in which the grid can be deleted; the guard keeps menuCommand
    // from running on a grid that is gone, and it runs only when an entry was chosen.
    QPointer<cGrid> alive = this;
    QAction* chosen = menu->exec(event->globalPos());
    if (alive && chosen)
        menuCommand(chosen->data().toInt(), row);
    event->accept();
}

void cGrid::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);  // commits an edit in progress first
    const QPoint pos = event->position().toPoint();
    const std::int64_t row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    // Press and drag state start empty on every press; only a left press on a row in column 0 sets
    // it again.
    m_pressRow = -1;
    m_dragRow = -1;
    if (column >= 0 && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        m_currentColumn = column;
    m_lastPressRow = row;
    m_lastPressColumn = column;
    // A press on a cell selects its row; elsewhere the selection stays.
    if (row >= 0 && column >= 0)
        selectListRow(row);
    redrawRow(row);
    if (event->button() == Qt::LeftButton && column == 0 && row >= 0) {
        m_pressRow = row;
        m_pressPos = pos;
    }
    event->accept();
}

void cGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        // A drag begins only after the mouse has moved the platform's drag distance, counted as a
        // Manhattan length, from the press point, and only while column 0 is still current.
        if (m_pressRow >= 0 && m_dragRow < 0 && m_currentColumn == 0 &&
            (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragRow = m_pressRow;
            m_dropRow = -1;
        }
        if (m_dragRow >= 0) {
            const std::int64_t target = rowAt(pos.y());
            viewport()->setCursor(target >= 0 ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
            // Only the old and new drop rows are repainted, and only when the target row changes.
            if (target != m_dropRow) {
                const std::int64_t previous = m_dropRow;
                m_dropRow = target;
                redrawRow(previous);
                redrawRow(target);
            }
        }
        // No selection follows the held button: the row list is no rubber band.
        event->accept();
        return;
    }
    if (event->buttons() == Qt::NoButton)
        viewport()->setCursor(rowAt(pos.y()) >= 0 && columnAt(pos.x()) == 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    event->accept();
}

void cGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_dragRow >= 0) {
        // The drag state is cleared and the drop mark repainted before dropRow runs; dropRow gets
        // -1 as its target when the button is let go below the last row.
        const std::int64_t dragged = m_dragRow;
        m_dragRow = -1;
        m_pressRow = -1;
        redrawRow(m_dropRow);
        m_dropRow = -1;
        viewport()->setCursor(Qt::ArrowCursor);
        dropRow(dragged, rowAt(pos.y()));
        event->accept();
        return;
    }
    m_pressRow = -1;
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const std::int64_t row = rowAt(pos.y());
    // A left release on a data column brings its cell into view; on column 0 or below the rows,
    // the editor and label are emptied.
    if (row >= 0 && m_currentColumn >= 1) {
        scrollCellIntoView(true);
        redrawRow(row);
    } else {
        if (m_editor)
            m_editor->load(QString());
        if (m_label)
            m_label->clear();
    }
}

void cGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click on another cell than the first selects it first.
    const QPoint pos = event->position().toPoint();
    const std::int64_t row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    // A click outside any cell also goes through mousePressEvent again, which then clears the
    // press state without selecting a row.
    if (row < 0 || column < 0 || row != m_lastPressRow || column != m_lastPressColumn)
        mousePressEvent(event);
    editCurrentCell();
}

void cGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The current cell is repainted as the grid gains focus, and again as it loses it.
    redrawCurrentCell();
}

void cGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    redrawCurrentCell();
}
