// A scroll area of equally high rows under a horizontal header, for views that keep nothing
// per row (the table sheet's grid, a form's list view). The view tells the row count; the top
// row is a 64-bit number and the vertical scroll bar counts whole rows, mapping them
// proportionally beyond its int range (GridScroll); its steps and pages still move by exact
// rows. The horizontal scroll bar moves the header and the rows together.
#pragma once

#include <QAbstractScrollArea>
#include <cstdint>

class QHeaderView;

class RowScrollArea : public QAbstractScrollArea {
public:
    int rowHeight() const { return m_rowHeight; }
    // The first row shown, and the rows that fit whole in the viewport.
    std::int64_t topRow() const { return m_top; }
    void setTopRow(std::int64_t row);
    int fullRowsShown() const;
    // Where a row's top lies in the viewport (clamped to stay an int for rows far away). At
    // the last top row the rows move down so that the last row ends at the viewport's bottom,
    // the row above the top row then showing in part.
    int rowViewportPosition(std::int64_t row) const;
    // The row at a viewport y, -1 outside the rows.
    std::int64_t rowAt(int y) const;

protected:
    explicit RowScrollArea(QWidget* parent);
    ~RowScrollArea() override;

    // The number of rows now.
    virtual std::int64_t rowCount() const = 0;
    // The header over the rows (a child the view made); the area places it and scrolls it.
    void setHeader(QHeaderView* header);
    void setRowHeight(int pixels);
    // Header, viewport margins and scroll bars after a change of size, columns or rows.
    void updateGeometries();
    void updateVerticalBar();
    void ensureRowVisible(std::int64_t row);
    // Paints a row again when it is in sight.
    void redrawRow(std::int64_t row);

    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    // Whole notches (120) scroll the lines the desktop asks for, with Ctrl or Shift a page
    // each; finer wheels add up; a sideways wheel scrolls the columns.
    void wheelEvent(QWheelEvent* event) override;

private:
    void verticalAction(int action);

    QHeaderView* m_header = nullptr;
    std::int64_t m_top = 0;
    int m_rowHeight = 20;
    int m_wheelRest = 0;  // wheel angle not yet turned into rows
};
