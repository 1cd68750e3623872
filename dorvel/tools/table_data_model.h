// The item model of a table window's data grid: a view over the data page that makes the text
// of a cell only when the grid asks for it.
#pragma once

#include "table_data_page.h"

#include <QAbstractTableModel>
#include <QColor>

namespace dorvel::tools {

class TTableDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Beyond the display text: whether a cell is SQL NULL (bool); of a header section the
    // declared type (the grid's footer text) and whether the column is in the primary key.
    enum Role { CellIsNullRole = Qt::UserRole + 1, DeclaredTypeRole, PrimaryKeyRole };
    // The background of NOT NULL columns.
    static QColor NotNullBackground();

    explicit TTableDataModel(TTableDataPage &page, QObject *parent = nullptr);

    TTableDataPage &page() { return FPage; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A header click: rows move, the selection and the current row go with them.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The page's operations, with the grid told what changed.
    int RefreshSet(const TRowFocus &focus);
    TRowChangeResult SetToNull(int column);
    TRowChangeResult DeleteFocused();
    QString EmptyTable();

private:
    TTableDataPage &FPage;
};

} // namespace dorvel::tools
