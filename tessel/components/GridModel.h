// The table model of a table sheet's grid. It keeps no cells: the row count comes from
// "row_count", and a cell's text is asked of the sheet ("get") only when the view wants it.
// Column 0 is the row-number column; data columns count from 1 as the script sees them.
#pragma once

#include <QAbstractTableModel>
#include <QString>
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
    // Changes the number of rows without resetting the view (selection and scrolling stay).
    void setRows(int rows);

    // The texts of a cell and of a column title, converted for display.
    QString cellText(int row, int column) const;
    QString title(int column) const;

    // The title of column 0: seven no-break spaces, a bar and a blank.
    static QString numberColumnTitle();

private:
    cDBase& m_base;
    int m_rows = 0;
    std::vector<QString> m_titles;  // [0] the number column
};
