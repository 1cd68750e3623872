// The header control of a form: items added by the script with their alignment and fixed
// width, a check box at the left of every item when the header was declared with letter c,
// and a split (drop-down) arrow at the right of items added with option s.
#pragma once

#include <QHeaderView>

class FormHeader : public QHeaderView {
public:
    // Header data roles of the item model: the item has a split button / its box is checked.
    static constexpr int kSplitRole = Qt::UserRole + 1;
    static constexpr int kCheckedRole = Qt::UserRole + 2;

    FormHeader(bool checkBoxes, QWidget* parent);

    bool hasCheckBoxes() const { return m_checkBoxes; }
    bool isChecked(int section) const;
    bool hasSplitButton(int section) const;

    // Where the check box and the split button of an item lie, for an item drawn in
    // sectionRect (empty when the item has none).
    QRect checkBoxRect(const QRect& sectionRect) const;
    QRect splitButtonRect(const QRect& sectionRect, int section) const;
    // The rectangle of an item in the header's coordinates.
    QRect sectionRect(int section) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int boxSize(const QRect& sectionRect) const;

    bool m_checkBoxes;
};
