/*
 * Implements a scroll area of rows that all share m_rowHeight, with the first shown row m_top as a
 * 64-bit index. Every row position is computed from m_top, so nothing per row is stored. The
 * vertical bar's int value is mapped to and from m_top through the gridscroll functions, and
 * signal blockers keep updates made by code from coming back through valueChanged.
 * updateGeometries sizes the header margin and both bars and has to run after changes of size,
 * header or row count, while painting is requested through viewport()->update.
 */
#include "RowScrollArea.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "GridScroll.h"

RowScrollArea::RowScrollArea(QWidget* parent) : QAbstractScrollArea(parent) {
    // The horizontal bar's value is the header's pixel offset, and the rows are repainted to match
    // it.
    QObject::connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_header)
            m_header->setOffset(value);
        viewport()->update();
    });
    QObject::connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) { verticalAction(action); });
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A value set for the top row keeps that row (one value may stand for several rows).
        const std::int64_t last = gridscroll::maxTop(rowCount(), fullRowsShown());
        if (value != gridscroll::barValue(m_top, last)) {
            // Only a value that differs from the one m_top maps to is mapped back with topForBar,
            // and only then is the viewport repainted.
            m_top = gridscroll::topForBar(value, last);
            viewport()->update();
        }
    });
}

RowScrollArea::~RowScrollArea() {
    // The header, its model and the scroll bars are deleted after the view itself: what they
    // announce as they go must not reach it (the row count went with the view).
    if (m_header)
        QObject::disconnect(m_header, nullptr, this, nullptr);
    QObject::disconnect(horizontalScrollBar(), nullptr, this, nullptr);
    QObject::disconnect(verticalScrollBar(), nullptr, this, nullptr);
}

void RowScrollArea::setHeader(QHeaderView* header) {
    // A resize or a change in the section count changes the header length, and with it the
    // horizontal range, so geometry is redone; moving a section only repaints.
    m_header = header;
    QObject::connect(header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    QObject::connect(header, &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
    QObject::connect(header, &QHeaderView::sectionCountChanged, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    QObject::connect(header, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });
}

void RowScrollArea::setRowHeight(int pixels) {
    // At least 1 pixel, so fullRowsShown and rowAt never divide by zero.
    m_rowHeight = std::max(1, pixels);
    updateGeometries();
    viewport()->update();
}

// Partial rows are not counted: a viewport 95 pixels high with 20-pixel rows gives 4.
int RowScrollArea::fullRowsShown() const { return std::max(0, viewport()->height() / m_rowHeight); }

int RowScrollArea::rowViewportPosition(std::int64_t row) const {
    const std::int64_t last = gridscroll::maxTop(rowCount(), fullRowsShown());
    // With 95 pixels and 20-pixel rows the offset is 95 - 80 = 15. At the last top, rows move down
    // 15 pixels and the row above m_top shows its lower 15 pixels.
    const int offset = m_top == last && last > 0 ? viewport()->height() - fullRowsShown() * m_rowHeight : 0;
    // The clamp to half the int range leaves room for callers that add a row height without
    // overflowing.
    return static_cast<int>(std::clamp<std::int64_t>((row - m_top) * m_rowHeight + offset, INT_MIN / 2, INT_MAX / 2));
}

std::int64_t RowScrollArea::rowAt(int y) const {
    // Floor division, not truncation: with the offset 15 and 20-pixel rows, y = 5 gives
    // floorDivide(-10, 20) = -1, which is the partly shown row m_top - 1.
    const std::int64_t row = m_top + gridscroll::floorDivide(y - rowViewportPosition(m_top), m_rowHeight);
    return row >= 0 && row < rowCount() ? row : -1;
}

void RowScrollArea::updateGeometries() {
    // A missing or hidden header takes no height; the top margin reserves the strip just above the
    // viewport where the header is placed.
    const int headerHeight = !m_header || m_header->isHidden() ? 0 : m_header->sizeHint().height();
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    QScrollBar* across = horizontalScrollBar();
    const int width = area.width();
    across->setPageStep(std::max(1, width));
    // A single step is a twentieth of the width and at least 2 pixels: a width of 400 gives 20.
    across->setSingleStep(std::max(2, width / 20));
    if (m_header) {
        m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
        // The range is the header length minus the width, so scrolling stops where the last column
        // ends at the right edge; it is 0 when the header fits.
        across->setRange(0, std::max(0, m_header->length() - width));
        m_header->setOffset(across->value());
    }
    updateVerticalBar();
}

void RowScrollArea::updateVerticalBar() {
    const std::int64_t last = gridscroll::maxTop(rowCount(), fullRowsShown());
    // Clamping here keeps m_top valid after the row count shrinks or the viewport grows.
    m_top = std::clamp<std::int64_t>(m_top, 0, last);
    QScrollBar* down = verticalScrollBar();
    // Without the blocker, setValue would emit valueChanged and the lambda would map m_top again
    // from the bar value.
    const QSignalBlocker quiet(down);
    down->setRange(0, gridscroll::barMaximum(last));
    down->setSingleStep(1);
    // The page step is expressed in bar units: directly as rows shown while last is within
    // kBarLimit, and converted with barValue beyond it.
    down->setPageStep(last <= gridscroll::kBarLimit ? std::max(1, fullRowsShown())
                                                     : std::max(1, gridscroll::barValue(fullRowsShown(), last)));
    down->setValue(gridscroll::barValue(m_top, last));
}

void RowScrollArea::setTopRow(std::int64_t row) {
    const std::int64_t last = gridscroll::maxTop(rowCount(), fullRowsShown());
    row = std::clamp<std::int64_t>(row, 0, last);
    if (row == m_top)
        return;
    m_top = row;
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setValue(gridscroll::barValue(m_top, last));
    viewport()->update();
}

// Steps and pages of the scroll bar move by exact rows, also when a bar value stands for many.
void RowScrollArea::verticalAction(int action) {
    std::int64_t top = m_top;
    const int page = std::max(1, fullRowsShown());
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: top += 1; break;
        case QAbstractSlider::SliderSingleStepSub: top -= 1; break;
        case QAbstractSlider::SliderPageStepAdd: top += page; break;
        case QAbstractSlider::SliderPageStepSub: top -= page; break;
        default: return;  // drags and jumps map the bar's value
    }
    const std::int64_t last = gridscroll::maxTop(rowCount(), fullRowsShown());
    m_top = std::clamp<std::int64_t>(top, 0, last);
    // setSliderPosition replaces the bar's own step. The valueChanged that follows carries m_top's
    // own bar value, so the exact row stays.
    verticalScrollBar()->setSliderPosition(gridscroll::barValue(m_top, last));
    viewport()->update();
}

void RowScrollArea::ensureRowVisible(std::int64_t row) { setTopRow(gridscroll::topShowing(row, m_top, fullRowsShown())); }

void RowScrollArea::redrawRow(std::int64_t row) {
    // Rows more than one outside the shown range are skipped; the margin of one row covers rows
    // shown only in part at either edge.
    if (row < 0 || row >= rowCount() || row < m_top - 1 || row > m_top + fullRowsShown() + 1)
        return;
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), m_rowHeight));
}

void RowScrollArea::scrollContentsBy(int, int) {
    // The scroll bars' values are read when painting: the whole page is drawn again.
    viewport()->update();
}

void RowScrollArea::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
}

void RowScrollArea::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (angle.x() != 0 && angle.y() == 0) {
        // A purely sideways wheel is handed to the horizontal bar.
        QApplication::sendEvent(horizontalScrollBar(), event);
        return;
    }
    m_wheelRest += angle.y();
    const int notches = m_wheelRest / 120;
    // Partial notches carry over: two events of 60 give 0 and then 1 notch. Division truncates, so
    // -130 gives -1 notch and leaves -10.
    m_wheelRest -= notches * 120;
    const bool byPage = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const int rowsPerNotch = byPage ? std::max(1, fullRowsShown()) : QApplication::wheelScrollLines();
    if (notches != 0)
        setTopRow(m_top - static_cast<std::int64_t>(notches) * rowsPerNotch);
    event->accept();
}
