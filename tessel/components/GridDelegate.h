// Paints the cells of a table sheet's grid: the row number in column 0, and each data cell
// with the colours of its state (selected row, current cell, status, editor focus), the
// editor's text and caret while the user types, and the text from "get" otherwise.
#pragma once

#include <QStyledItemDelegate>

class cGrid;

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(cGrid& grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintNumber(QPainter* painter, const QStyleOptionViewItem& option, int row) const;
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, int row, int column) const;

    cGrid& m_grid;
};
