// The columns and the row count of a table sheet's grid, and the texts of its cells. It keeps
// no cells: the row count comes from "row_count", and a cell's text is asked of the sheet
// ("get") only when the grid draws or loads it. Column 0 is the row-number column; data
// columns count from 1 as the script sees them.
//
// As a table model it serves the grid's column header (titles and column count) and callers
// that read a cell through an index. It announces no row changes: no view keeps a record per
// row of it, so that a sheet of any number of rows costs the same. Rows are 64-bit numbers;
// rowCount() is capped at the largest int, rows() is exact.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cDBase;

class GridModel : public QAbstractTableModel {
public:
    GridModel(cDBase& base, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Creates the columns: 0 and the data columns 1..dataColumns with their titles ("?col_title",
    // else the number).
    void setColumns(int dataColumns);
    int dataColumns() const { return static_cast<int>(m_titles.size()) - 1; }
    // Changes the number of rows (negative: none); the grid hears of it through onRowsChanged
    // and keeps its selection and scrolling where they still fit.
    void setRows(std::int64_t rows);
    std::int64_t rows() const { return m_rows; }
    void onRowsChanged(std::function<void()> handler) { m_rowsChanged = std::move(handler); }

    // The texts of a cell (row from 0) and of a column title, converted for display.
    QString cellText(std::int64_t row, int column) const;
    QString title(int column) const;

    // The title of column 0: seven no-break spaces, a bar and a blank.
    static QString numberColumnTitle();
    // The text of a cell as the sheet gave it, in the code page of the scripts.
    static QString fromBytes(const std::string& bytes);
    static bool isAscii(const std::string& bytes);

private:
    cDBase& m_base;
    std::int64_t m_rows = 0;
    std::vector<QString> m_titles;  // [0] the number column
    std::function<void()> m_rowsChanged;
};
