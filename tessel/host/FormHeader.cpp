/*
 * Draws a horizontal header and handles clicks on it; each section's title, alignment, split flag
 * and checked state are header data in the model the header owns. paintSection draws the style's
 * section face, then a check box at the left (only when the header was built with checkBoxes),
 * then a divider and a down arrow at the right (only for sections whose split role is set), and
 * finally the title in the space left between them. mousePressEvent hit-tests with the same
 * rectangle helpers the painting uses, so a click lands on exactly the box that was drawn.
 */
#include "FormHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>

#include "AppMetrics.h"

namespace {

// Also the gap between the box and the title. The split area is the box size plus two insets wide.
constexpr int kInset = 3;  // room between the item's edge and its box or arrow

}  // namespace

FormHeader::FormHeader(bool checkBoxes, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_checkBoxes(checkBoxes) {
    // The model starts with no columns and is parented to the header, so it is deleted with it.
    // The scripts' addColumn in FormMethods.cpp only works on a header whose model is a
    // QStandardItemModel, which this one is.
    setModel(new QStandardItemModel(0, 0, this));
}

bool FormHeader::isChecked(int section) const {
    // A section with no value for the role gives an invalid QVariant, whose toBool() is false, so
    // such a section reads as unchecked.
    return model() && model()->headerData(section, Qt::Horizontal, kCheckedRole).toBool();
}

bool FormHeader::hasSplitButton(int section) const {
    return model() && model()->headerData(section, Qt::Horizontal, kSplitRole).toBool();
}

int FormHeader::boxSize(const QRect& sectionRect) const {
    // The character height, capped by the section height minus both insets, and never less than 6.
    // Example: charHeight 16 in a section 20 high gives min(16, 14) = 14. In a section 10 high it
    // gives min(16, 4) = 4, raised to 6.
    return std::max(6, std::min(appmetrics::charHeight(), sectionRect.height() - 2 * kInset));
}

QRect FormHeader::checkBoxRect(const QRect& sectionRect) const {
    if (!m_checkBoxes)
        return {};
    const int size = boxSize(sectionRect);
    // Centred vertically: a section 20 high with a box of 14 puts the box 3 pixels below the top.
    return QRect(sectionRect.left() + kInset, sectionRect.top() + (sectionRect.height() - size) / 2, size, size);
}

QRect FormHeader::splitButtonRect(const QRect& sectionRect, int section) const {
    if (!hasSplitButton(section))
        return {};
    const int width = boxSize(sectionRect) + 2 * kInset;
    // right() + 1 is the section's exclusive right edge, so the area ends flush with the section.
    // With a box of 14, the area is 20 pixels wide and as high as the section.
    return QRect(sectionRect.right() + 1 - width, sectionRect.top(), width, sectionRect.height());
}

QRect FormHeader::sectionRect(int section) const {
    // The x position comes from sectionViewportPosition, which allows for scrolling, so this
    // rectangle matches the one paintSection receives for the same section.
    return QRect(sectionViewportPosition(section), 0, sectionSize(section), viewport()->height());
}

void FormHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid())
        return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.position = QStyleOptionHeader::Middle;
    // AlignVCenter is ORed in, so the title is centred vertically whatever alignment the model
    // stores.
    opt.textAlignment = Qt::Alignment(
        model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole).toInt() | Qt::AlignVCenter);
    opt.text = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    painter->save();
    // The item's face first, then the title in what the box and the arrow leave free.
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    QRect label = rect.adjusted(kInset, 0, -kInset, 0);
    const QRect box = checkBoxRect(rect);
    if (box.isValid()) {
        QStyleOptionButton check;
        check.initFrom(this);
        check.rect = box;
        // The focus state is dropped so the box never draws a focus frame. On or off comes from
        // the section's checked role.
        check.state = (check.state & ~QStyle::State_HasFocus) | (isChecked(logicalIndex) ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, this);
        // The title starts one inset past the box's right edge.
        label.setLeft(box.right() + 1 + kInset);
    }
    const QRect split = splitButtonRect(rect, logicalIndex);
    if (split.isValid()) {
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(split.left(), split.top() + kInset, split.left(), split.bottom() - kInset);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = split.adjusted(kInset, kInset, -kInset + 1, -kInset);
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, this);
        // The title stops one pixel before the divider line drawn at split.left().
        label.setRight(split.left() - 1);
    }
    // The title goes into the reduced rectangle. The face was drawn earlier with the full rect.
    opt.rect = label;
    style()->drawControl(QStyle::CE_HeaderLabel, &opt, painter, this);
    painter->restore();
}

void FormHeader::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int section = logicalIndexAt(at);
    // Only a left-button press inside the box of an existing section is taken here. Every other
    // press, including one elsewhere on a section, goes on to QHeaderView, so its own click and
    // resize handling still runs.
    if (event->button() == Qt::LeftButton && section >= 0 && checkBoxRect(sectionRect(section)).contains(at)) {
        // A click on an item's box turns it over; the form passes nothing of it to the script.
        model()->setHeaderData(section, Qt::Horizontal, !isChecked(section), kCheckedRole);
        viewport()->update();
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}
