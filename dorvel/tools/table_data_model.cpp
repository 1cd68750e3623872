// The data grid's item model.
#include "table_data_model.h"

#include <QColor>

namespace dorvel::tools {

// The colour is fixed and does not depend on the palette.
QColor TTableDataModel::NotNullBackground()
{
    return QColor(242, 255, 229);
}

// The model keeps a reference to the page, so the page must outlive the model.
TTableDataModel::TTableDataModel(TTableDataPage &page, QObject *parent)
    : QAbstractTableModel(parent)
    , FPage(page)
{
}

int TTableDataModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat: a valid parent has no children.
    return parent.isValid() ? 0 : FPage.RowCount();
}

int TTableDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FPage.GridColumnCount();
}

// The text is built by the page each time the view asks for it. A cell's NULL state is given
// separately, since its text alone does not show it.
QVariant TTableDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FPage.CellText(index.row(), index.column());
    case CellIsNullRole:
        return FPage.CellIsNull(index.row(), index.column());
    case Qt::BackgroundRole:
        // The bounds are checked before GridColumn is called, and only NOT NULL columns get a
        // background.
        if (index.column() < FPage.GridColumnCount() && FPage.GridColumn(index.column()).notNull)
            return NotNullBackground();
        return {};
    default:
        return {};
    }
}

QVariant TTableDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header and any section out of range fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= FPage.GridColumnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const db::TSQLiteField &field = FPage.GridColumn(section);
    switch (role) {
    case Qt::DisplayRole:
        return field.fieldName;
    case DeclaredTypeRole:
        return field.dataType;
    case PrimaryKeyRole:
        return field.primaryKey;
    default:
        return {};
    }
}

void TTableDataModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= FPage.GridColumnCount())
        return;
    // The signal goes out before the rows move, so that views can store their own state first.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // For each persistent index, such as a selected or current cell, this records the read row it
    // stands on before the sort.
    std::vector<int> rows;
    rows.reserve(std::size_t(before.size()));
    for (const QModelIndex &index : before)
        rows.push_back(FPage.RowAt(index.row()));

    FPage.Sort(column, order == Qt::AscendingOrder);

    if (!before.isEmpty()) {
        // This inverts the new order: the order [2,0,1] gives [1,2,0], so an index that stood on
        // row 2 moves to position 0.
        std::vector<int> positionOfRow(std::size_t(FPage.RowCount()));
        for (int position = 0; position < FPage.RowCount(); ++position)
            positionOfRow[std::size_t(FPage.RowAt(position))] = position;
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            after << index(positionOfRow[std::size_t(rows[std::size_t(i)])], before[i].column());
        // The indexes must be moved before layoutChanged, which tells the views to read them
        // again.
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TTableDataModel::RefreshSet(const TRowFocus &focus)
{
    // A reset is used because the row count and every cell may change. The position returned is
    // the one the page gave focus to, or -1.
    beginResetModel();
    const int position = FPage.RefreshSet(focus);
    endResetModel();
    return position;
}

// A change may read the rows again (its row changed under the page, a trigger moved its key):
// the grid starts afresh and the window puts the focus back.
TRowChangeResult TTableDataModel::SetToNull(int column)
{
    beginResetModel();
    const TRowChangeResult result = FPage.SetToNull(column);
    endResetModel();
    return result;
}

TRowChangeResult TTableDataModel::DeleteFocused()
{
    // After a delete the page reads the rows again, so the grid starts afresh.
    beginResetModel();
    const TRowChangeResult result = FPage.DeleteFocused();
    endResetModel();
    return result;
}

QString TTableDataModel::EmptyTable()
{
    // The page reads the table again even when the statement fails, so the grid shows what is
    // left.
    beginResetModel();
    const QString error = FPage.EmptyTable();
    endResetModel();
    return error;
}

} // namespace dorvel::tools
