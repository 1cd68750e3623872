// A form's list view: a scroll area that paints only the rows and columns in sight and asks
// the form for each text as it paints it. Nothing in it grows with the row count: the count,
// the top row and the current row (single selection: the selected row is the current one)
// are 64-bit numbers, and the vertical scroll bar maps rows beyond its int range
// proportionally. The columns are the sections of a horizontal header over a columns-only
// model, which the user may resize.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "RowScrollArea.h"

class QHeaderView;

// The columns of a form list view (title and alignment); it has no rows.
class FormListColumns : public QAbstractTableModel {
public:
    explicit FormListColumns(QObject* parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The new column's index.
    int addColumn(const QString& title, Qt::Alignment alignment);
    bool deleteColumn(int column);
    Qt::Alignment alignment(int column) const;

private:
    struct Column {
        QString title;
        Qt::Alignment alignment;
    };
    std::vector<Column> m_columns;
};

class FormListView : public RowScrollArea {
public:
    using TextSource = std::function<QString(std::int64_t row, int column)>;
    // The most rows a list view takes.
    static constexpr std::int64_t kMaxItems = 100000000;

    explicit FormListView(QWidget* parent);

    // Where the texts come from (asked once per painted cell).
    void setTextSource(TextSource source) { m_source = std::move(source); }
    // The text of a cell as the source gives it.
    QString cellText(std::int64_t row, int column) const { return m_source ? m_source(row, column) : QString(); }
    // Called with the row of a left-button double click on a row.
    std::function<void(std::int64_t row)> onDoubleClick;

    QHeaderView* horizontalHeader() const { return m_header; }
    const FormListColumns& columns() const { return *m_columns; }
    // Appends a column |width| pixels wide, right-aligned when width <= 0; its index.
    int addColumn(const QString& title, int width);
    bool deleteColumn(int column);
    int columnCount() const { return m_columns->columnCount(); }
    // Wide enough for the column's title and the texts in sight (a double click on the
    // column's right edge in the header).
    void resizeColumnToContents(int column);

    std::int64_t itemCount() const { return m_rows; }
    // Clamped to 0..kMaxItems; the current row is dropped when it is beyond the new count.
    // Does not scroll other than to keep the top row within the rows.
    void setItemCount(std::int64_t count);
    // -1 when no row is current.
    std::int64_t currentRow() const { return m_current; }
    // Makes a row current and scrolls it into view; a row outside the rows leaves none.
    void setCurrentRow(std::int64_t row);

    // The cell without its grid lines, in viewport coordinates (the rows' geometry is in
    // RowScrollArea); empty for a row or column that does not exist.
    QRect cellRect(std::int64_t row, int column) const;

    // The row a navigation key (Up, Down, Page Up, Page Down, Home, End) leads to from the
    // current row (-1: none) among rows rows with page rows in sight; current when the key
    // moves nothing. With no current row Home and End lead to their ends, the others to the
    // first row.
    static std::int64_t rowAfterKey(int key, std::int64_t current, std::int64_t rows, int page);

protected:
    std::int64_t rowCount() const override { return m_rows; }
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The row a press or double click at pos lands on: a row under a column, else -1.
    std::int64_t rowUnder(const QPoint& pos) const;
    int columnsRight() const;

    FormListColumns* m_columns = nullptr;
    QHeaderView* m_header = nullptr;
    TextSource m_source;
    std::int64_t m_rows = 0;
    std::int64_t m_current = -1;
    std::int64_t m_pressRow = -1;  // the row of the last press (a double click needs the same)
};
