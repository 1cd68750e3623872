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
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "GridScroll.h"

// --- columns --------------------------------------------------------------------------------

int FormListColumns::rowCount(const QModelIndex&) const { return 0; }

int FormListColumns::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant FormListColumns::data(const QModelIndex&, int) const { return {}; }

QVariant FormListColumns::headerData(int section, Qt::Orientation orientation, int role) const {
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
    beginInsertColumns({}, at, at);
    m_columns.push_back({title, alignment | Qt::AlignVCenter});
    endInsertColumns();
    return at;
}

bool FormListColumns::deleteColumn(int column) {
    if (column < 0 || column >= columnCount())
        return false;
    beginRemoveColumns({}, column, column);
    m_columns.erase(m_columns.begin() + column);
    endRemoveColumns();
    return true;
}

Qt::Alignment FormListColumns::alignment(int column) const {
    return column >= 0 && column < columnCount() ? m_columns[static_cast<size_t>(column)].alignment
                                                 : Qt::AlignLeft | Qt::AlignVCenter;
}

// --- the view -------------------------------------------------------------------------------

namespace {

// Division rounding towards minus infinity (positions above the viewport are negative).
std::int64_t floorDivide(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

FormListView::FormListView(QWidget* parent) : QAbstractScrollArea(parent) {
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

    QObject::connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    QObject::connect(m_header, &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
    QObject::connect(m_header, &QHeaderView::sectionCountChanged, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    QObject::connect(m_header, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });
    QObject::connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this,
                     [this](int column) { resizeColumnToContents(column); });
    QObject::connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_header->setOffset(value);
        viewport()->update();
    });
    QObject::connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) { verticalAction(action); });
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A value set for the top row keeps that row (one value may stand for several rows).
        const std::int64_t last = gridscroll::maxTop(m_rows, fullRowsShown());
        if (value != gridscroll::barValue(m_top, last)) {
            m_top = gridscroll::topForBar(value, last);
            viewport()->update();
        }
    });
    m_rowHeight = fontMetrics().height() + 6;
    updateGeometries();
}

int FormListView::addColumn(const QString& title, int width) {
    const int column = m_columns->addColumn(title, width <= 0 ? Qt::AlignRight : Qt::AlignLeft);
    m_header->resizeSection(column, std::abs(width));
    return column;
}

bool FormListView::deleteColumn(int column) { return m_columns->deleteColumn(column); }

void FormListView::setItemCount(std::int64_t count) {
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
    if (row != m_current) {
        redrawRow(m_current);
        m_current = row;
        redrawRow(m_current);
    }
    if (row >= 0)
        ensureRowVisible(row);
}

// --- geometry -------------------------------------------------------------------------------

int FormListView::fullRowsShown() const { return std::max(0, viewport()->height() / m_rowHeight); }

int FormListView::rowViewportPosition(std::int64_t row) const {
    const std::int64_t last = gridscroll::maxTop(m_rows, fullRowsShown());
    const int offset = m_top == last && last > 0 ? viewport()->height() - fullRowsShown() * m_rowHeight : 0;
    return static_cast<int>(std::clamp<std::int64_t>((row - m_top) * m_rowHeight + offset, INT_MIN / 2, INT_MAX / 2));
}

std::int64_t FormListView::rowAt(int y) const {
    const std::int64_t row = m_top + floorDivide(y - rowViewportPosition(m_top), m_rowHeight);
    return row >= 0 && row < m_rows ? row : -1;
}

QRect FormListView::cellRect(std::int64_t row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount() || m_header->isSectionHidden(column))
        return {};
    // The last pixel column and row belong to the grid lines.
    return QRect(m_header->sectionViewportPosition(column), rowViewportPosition(row), m_header->sectionSize(column) - 1,
                 m_rowHeight - 1);
}

int FormListView::columnsRight() const { return m_header->length() - m_header->offset(); }

std::int64_t FormListView::rowUnder(const QPoint& pos) const {
    return pos.x() >= 0 && pos.x() < columnsRight() ? rowAt(pos.y()) : -1;
}

void FormListView::updateGeometries() {
    const int headerHeight = m_header->isHidden() ? 0 : m_header->sizeHint().height();
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);

    QScrollBar* across = horizontalScrollBar();
    const int width = area.width();
    across->setPageStep(std::max(1, width));
    across->setSingleStep(std::max(2, width / 20));
    across->setRange(0, std::max(0, m_header->length() - width));
    m_header->setOffset(across->value());
    updateVerticalBar();
}

void FormListView::updateVerticalBar() {
    const std::int64_t last = gridscroll::maxTop(m_rows, fullRowsShown());
    m_top = std::clamp<std::int64_t>(m_top, 0, last);
    QScrollBar* down = verticalScrollBar();
    const QSignalBlocker quiet(down);
    down->setRange(0, gridscroll::barMaximum(last));
    down->setSingleStep(1);
    down->setPageStep(last <= gridscroll::kBarLimit ? std::max(1, fullRowsShown())
                                                     : std::max(1, gridscroll::barValue(fullRowsShown(), last)));
    down->setValue(gridscroll::barValue(m_top, last));
}

void FormListView::setTopRow(std::int64_t row) {
    const std::int64_t last = gridscroll::maxTop(m_rows, fullRowsShown());
    row = std::clamp<std::int64_t>(row, 0, last);
    if (row == m_top)
        return;
    m_top = row;
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setValue(gridscroll::barValue(m_top, last));
    viewport()->update();
}

// Steps and pages of the scroll bar move by exact rows, also when a bar value stands for many.
void FormListView::verticalAction(int action) {
    std::int64_t top = m_top;
    const int page = std::max(1, fullRowsShown());
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: top += 1; break;
        case QAbstractSlider::SliderSingleStepSub: top -= 1; break;
        case QAbstractSlider::SliderPageStepAdd: top += page; break;
        case QAbstractSlider::SliderPageStepSub: top -= page; break;
        default: return;  // drags and jumps map the bar's value
    }
    const std::int64_t last = gridscroll::maxTop(m_rows, fullRowsShown());
    m_top = std::clamp<std::int64_t>(top, 0, last);
    verticalScrollBar()->setSliderPosition(gridscroll::barValue(m_top, last));
    viewport()->update();
}

void FormListView::ensureRowVisible(std::int64_t row) { setTopRow(gridscroll::topShowing(row, m_top, fullRowsShown())); }

void FormListView::redrawRow(std::int64_t row) {
    if (row < 0 || row >= m_rows || row < m_top - 1 || row > m_top + fullRowsShown() + 1)
        return;
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), m_rowHeight));
}

void FormListView::scrollContentsBy(int, int) {
    // The scroll bars' values are read when painting: the whole page is drawn again.
    viewport()->update();
}

void FormListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
}

void FormListView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_rowHeight = fontMetrics().height() + 6;
        updateGeometries();
        viewport()->update();
    }
}

void FormListView::resizeColumnToContents(int column) {
    if (column < 0 || column >= columnCount())
        return;
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    const std::int64_t first = std::max<std::int64_t>(0, rowAt(0));
    const std::int64_t last = std::min(m_rows - 1, m_top + fullRowsShown());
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
    if (m_rows <= 0 || columnCount() == 0 || exposed.left() >= right)
        return;
    std::int64_t first = rowAt(exposed.top());
    std::int64_t last = rowAt(exposed.bottom());
    if (first < 0)
        first = rowViewportPosition(0) > exposed.top() ? 0 : m_rows;
    if (last < 0)
        last = m_rows - 1;
    if (first > last)
        return;

    // The columns in sight, in display order.
    std::vector<int> shown;
    const int count = columnCount();
    for (int place = 0; place < count; ++place) {
        const int column = m_header->logicalIndex(place);
        if (m_header->isSectionHidden(column))
            continue;
        const int left = m_header->sectionViewportPosition(column);
        if (left + m_header->sectionSize(column) > exposed.left() && left <= exposed.right())
            shown.push_back(column);
    }

    const QPalette& palette = this->palette();
    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QFontMetrics metrics = fontMetrics();
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    QStyleOption gridOption;
    gridOption.initFrom(this);
    const QColor gridColour =
        QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &gridOption, this)));

    const int top = rowViewportPosition(first);
    const int bottom = rowViewportPosition(last) + m_rowHeight;
    for (std::int64_t row = first; row <= last; ++row) {
        const int y = rowViewportPosition(row);
        const bool selected = row == m_current;
        if (selected)
            painter.fillRect(QRect(-m_header->offset(), y, m_header->length(), m_rowHeight - 1),
                             palette.brush(group, QPalette::Highlight));
        painter.setPen(palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        for (int column : shown) {
            const QString text = cellText(row, column);
            if (text.isEmpty())
                continue;
            const QRect cell = cellRect(row, column).adjusted(margin, 0, -margin, 0);
            if (cell.width() <= 0)
                continue;
            const QString fitted = metrics.horizontalAdvance(text) > cell.width()
                                       ? metrics.elidedText(text, Qt::ElideRight, cell.width())
                                       : text;
            painter.drawText(cell, static_cast<int>(m_columns->alignment(column)) | Qt::TextSingleLine, fitted);
        }
        if (selected && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = QRect(-m_header->offset(), y, m_header->length(), m_rowHeight - 1);
            focus.backgroundColor = palette.color(group, QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }

    // Grid lines along the bottom of each row and the right edge of each column.
    painter.setPen(gridColour);
    for (std::int64_t row = first; row <= last; ++row) {
        const int y = rowViewportPosition(row) + m_rowHeight - 1;
        painter.drawLine(0, y, right - 1, y);
    }
    for (int column : shown) {
        const int x = m_header->sectionViewportPosition(column) + m_header->sectionSize(column) - 1;
        painter.drawLine(x, top, x, bottom - 1);
    }
}

// --- keys and mouse -------------------------------------------------------------------------

std::int64_t FormListView::rowAfterKey(int key, std::int64_t current, std::int64_t rows, int page) {
    if (rows <= 0)
        return current;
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
    if (current < 0 && key != Qt::Key_Home && key != Qt::Key_End)
        return 0;
    return std::clamp<std::int64_t>(target, 0, rows - 1);
}

void FormListView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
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

void FormListView::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (angle.x() != 0 && angle.y() == 0) {
        QApplication::sendEvent(horizontalScrollBar(), event);
        return;
    }
    // Whole notches (120) scroll the lines the desktop asks for; finer wheels add up.
    m_wheelRest += angle.y();
    const int notches = m_wheelRest / 120;
    m_wheelRest -= notches * 120;
    if (notches != 0)
        setTopRow(m_top - static_cast<std::int64_t>(notches) * QApplication::wheelScrollLines());
    event->accept();
}

void FormListView::mousePressEvent(QMouseEvent* event) {
    const std::int64_t row = rowUnder(event->position().toPoint());
    m_pressRow = row;
    // A press beside the rows keeps the selection.
    if (row >= 0 && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        setCurrentRow(row);
    event->accept();
}

void FormListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click on another row than the first one selects that row.
    const std::int64_t row = rowUnder(event->position().toPoint());
    if (row < 0 || row != m_pressRow || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    event->accept();
    if (onDoubleClick)
        onDoubleClick(row);
}

void FormListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    redrawRow(m_current);
}

void FormListView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    redrawRow(m_current);
}
