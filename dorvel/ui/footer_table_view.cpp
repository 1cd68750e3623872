// A table view with a footer row.
#include "footer_table_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace dorvel::ui {

// The footer is a horizontal header that is not clickable, not highlighted, not movable and takes
// no focus.
TFooterHeader::TFooterHeader(int role, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), FRole(role)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionsMovable(false);
    setFocusPolicy(Qt::NoFocus);
}

// Draws each section through the style as a normal header section. The text is the model's header
// data for `FRole`, and the section is always left-aligned and drawn as enabled.
void TFooterHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // Without a model there is no text to fetch, so nothing is painted.
    if (!rect.isValid() || !model())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text = model()->headerData(logicalIndex, Qt::Horizontal, FRole).toString();
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.state |= QStyle::State_Enabled;
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
}

// The footer only shows: clicks neither sort nor resize here.
void TFooterHeader::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void TFooterHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

TFooterTableView::TFooterTableView(int role, QWidget *parent)
    : QTableView(parent), FFooter(new TFooterHeader(role, this))
{
    // Resizes of the table's header are mirrored section by section, keeping the footer's columns
    // aligned.
    connect(horizontalHeader(), &QHeaderView::sectionResized, FFooter,
            [this](int logicalIndex, int, int newSize) { FFooter->resizeSection(logicalIndex, newSize); });
    // `sectionMoved` passes visual indexes, so the footer is moved by the same visual positions.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, FFooter,
            [this](int, int from, int to) { FFooter->moveSection(from, to); });
    // Either header may learn of new columns first: whichever does, the sizes are copied again.
    connect(horizontalHeader(), &QHeaderView::sectionCountChanged, this, [this] { copySectionSizes(); });
    connect(FFooter, &QHeaderView::sectionCountChanged, this, [this] { copySectionSizes(); });
}

// Both headers share the model. The sizes are copied once the footer has its sections.
void TFooterTableView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    FFooter->setModel(model);
    copySectionSizes();
}

// Copies only the sections both headers already have. The offset is copied so that the footer
// matches the current horizontal scroll.
void TFooterTableView::copySectionSizes()
{
    const QHeaderView *header = horizontalHeader();
    for (int section = 0; section < header->count() && section < FFooter->count(); ++section)
        FFooter->resizeSection(section, header->sectionSize(section));
    FFooter->setOffset(header->offset());
}

// The footer takes a line at the bottom of the viewport, above the horizontal scroll bar.
void TFooterTableView::updateGeometries()
{
    // The base layout runs first, so the viewport geometry read below is current.
    QTableView::updateGeometries();
    const int height = FFooter->sizeHint().height();
    const QMargins margins = viewportMargins();
    // The bottom viewport margin reserves the footer's height, while the other three margins are
    // kept as they were.
    setViewportMargins(margins.left(), margins.top(), margins.right(), height);
    const QRect area = viewport()->geometry();
    // `bottom() + 1` puts the footer on the first pixel row below the viewport.
    FFooter->setGeometry(area.left(), area.bottom() + 1, area.width(), height);
    FFooter->setOffset(horizontalHeader()->offset());
}

void TFooterTableView::scrollContentsBy(int dx, int dy)
{
    // Vertical scrolling leaves the footer as it is; only a horizontal move changes its offset.
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        FFooter->setOffset(horizontalHeader()->offset());
}

} // namespace dorvel::ui
