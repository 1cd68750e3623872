#include "FilterHeader.h"

#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QToolButton>

#include <algorithm>

namespace {

// A small funnel, the usual sign of a filter, in the text colour.
QIcon funnelIcon(const QColor& colour) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(QPolygon({QPoint(1, 2), QPoint(11, 2), QPoint(7, 7), QPoint(7, 11), QPoint(5, 10), QPoint(5, 7)}));
    return QIcon(pixmap);
}

// Cuts a text to at most max characters without splitting a surrogate pair.
QString cutText(QString text, int max) {
    if (text.size() > max) {
        text.truncate(max);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

}  // namespace

FilterHeader::FilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // The user cannot pick up section 0; any other move that leaves it away from the first
    // place (a drop in front of it, a move in code) is undone by keepFirstSectionFirst.
    setFirstSectionMovable(false);
    connect(this, &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        keepFirstSectionFirst(oldVisual, newVisual);
        placeCells();
    });
    connect(this, &QHeaderView::sectionResized, this, [this] { placeCells(); });
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { placeCells(); });
    connect(this, &QHeaderView::geometriesChanged, this, [this] { placeCells(); });
}

void FilterHeader::setModel(QAbstractItemModel* model) {
    QHeaderView::setModel(model);
    placeCells();
}

void FilterHeader::setFilterBarVisible(bool on) {
    if (m_barVisible == on)
        return;
    m_barVisible = on;
    placeCells();
    relayoutView();
}

QString FilterHeader::filterText(int section) const {
    const QLineEdit* edit = filterEdit(section);
    return edit ? edit->text() : QString();
}

void FilterHeader::setFilterText(int section, const QString& text) {
    syncCells();
    if (QLineEdit* edit = filterEdit(section))
        edit->setText(text);
}

void FilterHeader::onFilterButton(std::function<void(int, const QString&)> handler) {
    m_filterHandler = std::move(handler);
}

QLineEdit* FilterHeader::filterEdit(int section) const {
    return section >= 0 && section < static_cast<int>(m_cells.size()) ? m_cells[static_cast<size_t>(section)].edit
                                                                       : nullptr;
}

QToolButton* FilterHeader::filterButton(int section) const {
    return section >= 0 && section < static_cast<int>(m_cells.size()) ? m_cells[static_cast<size_t>(section)].button
                                                                       : nullptr;
}

int FilterHeader::filterBarHeight() const {
    if (m_barHeight == 0) {
        QLineEdit probe;
        probe.setFont(font());
        m_barHeight = probe.sizeHint().height();
    }
    return m_barHeight;
}

QSize FilterHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    if (m_barVisible)
        size.rheight() += filterBarHeight();
    return size;
}

void FilterHeader::updateGeometries() {
    QHeaderView::updateGeometries();
    placeCells();
}

void FilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!m_barVisible) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The title keeps the upper part; the filter cell covers the band below it.
    const int bar = std::min(filterBarHeight(), rect.height());
    painter->fillRect(rect.adjusted(0, rect.height() - bar, 0, 0), palette().window());
    QHeaderView::paintSection(painter, rect.adjusted(0, 0, 0, -bar), logicalIndex);
}

void FilterHeader::changeEvent(QEvent* event) {
    QHeaderView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_barHeight = 0;
        for (FilterCell& cell : m_cells)
            cell.edit->setFont(font());
        placeCells();
        relayoutView();
    }
}

// Return in a filter edit counts as a click on its button and goes no further: a dialog
// around the grid must not take it for its own default button.
bool FilterHeader::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            for (int section = 0; section < static_cast<int>(m_cells.size()); ++section)
                if (m_cells[static_cast<size_t>(section)].edit == watched) {
                    reportFilter(section);
                    return true;
                }
    }
    return QHeaderView::eventFilter(watched, event);
}

// One filter cell per section. The cells are children of the viewport, so that scrolling the
// header (setOffset scrolls the viewport with its children) carries them along.
void FilterHeader::syncCells() {
    const int sections = count();
    while (static_cast<int>(m_cells.size()) > sections) {
        // Later: the count may shrink inside a filter handler run by this very cell.
        for (QWidget* w : {static_cast<QWidget*>(m_cells.back().edit), static_cast<QWidget*>(m_cells.back().button)}) {
            w->hide();
            w->deleteLater();
        }
        m_cells.pop_back();
    }
    while (static_cast<int>(m_cells.size()) < sections) {
        const int section = static_cast<int>(m_cells.size());
        FilterCell cell;
        cell.edit = new QLineEdit(viewport());
        cell.edit->setFont(font());
        cell.edit->hide();
        cell.button = new QToolButton(viewport());
        cell.button->setIcon(funnelIcon(palette().color(QPalette::ButtonText)));
        cell.button->setAutoRaise(true);
        cell.button->setFocusPolicy(Qt::NoFocus);
        cell.button->hide();
        connect(cell.button, &QToolButton::clicked, this, [this, section] { reportFilter(section); });
        cell.edit->installEventFilter(this);
        m_cells.push_back(cell);
    }
}

void FilterHeader::placeCells() {
    syncCells();
    const int bar = filterBarHeight();
    const int top = viewport()->height() - bar;
    for (int section = 0; section < static_cast<int>(m_cells.size()); ++section) {
        const FilterCell& cell = m_cells[static_cast<size_t>(section)];
        const bool shown = m_barVisible && !isSectionHidden(section) && sectionSize(section) > 0;
        if (!shown) {
            cell.edit->hide();
            cell.button->hide();
            continue;
        }
        const int x = sectionViewportPosition(section);
        const int width = sectionSize(section);
        const int buttonWidth = std::min(bar, width);
        cell.edit->setGeometry(x, top, width - buttonWidth, bar);
        cell.button->setGeometry(x + width - buttonWidth, top, buttonWidth, bar);
        cell.edit->show();
        cell.button->show();
    }
}

void FilterHeader::reportFilter(int section) {
    if (m_filterHandler)
        m_filterHandler(section, cutText(filterText(section), kFilterTextMax));
}

// Undoes a move that takes section 0 away from the first place: a move of section 0 itself or
// one that puts another section in front of it.
void FilterHeader::keepFirstSectionFirst(int oldVisual, int newVisual) {
    if (m_undoingMove || count() == 0 || visualIndex(0) == 0)
        return;
    m_undoingMove = true;
    moveSection(newVisual, oldVisual);
    m_undoingMove = false;
}

// The view lays out its header again from the new size hint.
void FilterHeader::relayoutView() {
    updateGeometry();
    emit geometriesChanged();
    viewport()->update();
}
