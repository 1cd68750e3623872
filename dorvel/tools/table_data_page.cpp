// The data page of a table or view window.
#include "table_data_page.h"

#include "dm_dorv_main.h"
#include "prepared_statement.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <algorithm>
#include <new>

namespace dorvel::tools {

TTableDataPage::TTableDataPage(const db::Tdm_dorv_Main &dataModule)
    : FDataModule(dataModule)
{
}

void TTableDataPage::SetObject(int database, const QString &name, db::TObjectType type)
{
    FDB = database;
    FName = name;
    FType = type;
}

void TTableDataPage::SetLocale(const QLocale &locale)
{
    FLocale = locale;
}

QString TTableDataPage::TableName() const
{
    return FDataModule.GetTableName(FDB, FName);
}

TRowFocus TRowFocus::FromRowId(std::int64_t rowId)
{
    if (rowId == -2)
        return TRowFocus{Last, {}, 0};
    if (rowId < 0)
        return TRowFocus{};
    db::TExactValue key;
    key.type = SQLITE_INTEGER;
    key.integer = rowId;
    return OnKey({key});
}

int TTableDataPage::RefreshSet(const TRowFocus &focus)
{
    Focus(-1);
    FOrder.clear();
    FRows.Clear();
    // The grid's columns are made by the first read and kept: a schema change shows only
    // when the window is opened again.
    if (!FColumnsMade) {
        FGridColumns = FFields;
        FColumnsMade = true;
    }

    sqlite3 *connection = FDataModule.Connection();
    const QString schema = FDataModule.GetDatabase(FDB).Name;
    FIdentity = TRowIdentity::Of(connection, schema, FName, FType, FGridColumns);
    FKeyColumns = FIdentity.KeyCount();

    // The key's columns are kept exactly; of BLOB-typed fields only the size; every row keeps
    // the fingerprint of its shown values.
    TTableRows::Layout layout;
    layout.modes.assign(std::size_t(FKeyColumns), TTableRows::ColumnMode::Exact);
    for (const db::TSQLiteField &field : FGridColumns)
        layout.modes.push_back(IsBlobTyped(field.dataType) ? TTableRows::ColumnMode::Size
                                                           : TTableRows::ColumnMode::Text);
    layout.fingerprintFirst = FKeyColumns;
    layout.fingerprintCount = int(FGridColumns.size());

    FReadError.clear();
    bool read = false;
    if (connection && !FName.isEmpty()) {
        const db::TPreparedStatement select(connection, FIdentity.ReadStatement());
        try {
            read = FRows.Read(select.get(), layout);
        } catch (const std::bad_alloc &) {
            // A table larger than the memory: the page stays empty and says so.
            FRows.Clear();
        }
        // The page stays empty whatever failed, and says why, so that the table does not pass
        // for an empty one.
        if (!read) {
            FReadError = QString::fromUtf8(db::SQLite().sqlite3_errmsg(connection));
            if (FReadError.isEmpty() || FReadError == QLatin1String("not an error"))
                FReadError = QStringLiteral("out of memory");
        }
    }

    FOrder.resize(std::size_t(FRows.RowCount()));
    for (std::size_t row = 0; row < FOrder.size(); ++row)
        FOrder[row] = std::uint32_t(row);
    if (FSortColumn >= 0)
        Sort(FSortColumn, FSortAscending);

    int position = -1;
    if (!FOrder.empty()) {
        switch (focus.which) {
        case TRowFocus::First:
            position = 0;
            break;
        case TRowFocus::Last:
            position = int(FOrder.size()) - 1;
            break;
        case TRowFocus::Key:
            position = positionOfKey(focus.key);
            break;
        case TRowFocus::Position:
            position = focus.position < int(FOrder.size()) ? focus.position : -1;
            break;
        }
    }
    Focus(position);
    return position;
}

int TTableDataPage::positionOfKey(const db::TExactValues &key) const
{
    if (int(key.size()) != FKeyColumns || key.empty())
        return -1;
    for (int position = 0; position < int(FOrder.size()); ++position) {
        const int row = RowAt(position);
        bool same = true;
        for (int k = 0; k < FKeyColumns && same; ++k)
            same = FRows.ExactValue(row, k) == key[std::size_t(k)];
        if (same)
            return position;
    }
    return -1;
}

bool TTableDataPage::IsBlobColumn(int column) const
{
    return column >= 0 && column < FGridColumns.size() && IsBlobTyped(FGridColumns[column].dataType);
}

bool TTableDataPage::validCell(int position, int column) const
{
    return position >= 0 && position < RowCount() && column >= 0 && column < GridColumnCount()
        && gridToResult(column) < FRows.ColumnCount();
}

QString TTableDataPage::CellText(int position, int column) const
{
    if (!validCell(position, column))
        return QString();
    const int row = RowAt(position);
    const int result = gridToResult(column);
    if (IsBlobColumn(column))
        return BlobCellText(FRows.Size(row, result), FLocale);
    return QString::fromUtf8(FRows.Bytes(row, result));
}

bool TTableDataPage::CellIsNull(int position, int column) const
{
    return validCell(position, column) && FRows.IsNull(RowAt(position), gridToResult(column));
}

void TTableDataPage::Sort(int column, bool ascending)
{
    FSortColumn = column;
    FSortAscending = ascending;
    const int result = gridToResult(column);
    if (column < 0 || column >= GridColumnCount() || result >= FRows.ColumnCount())
        return;
    const TCellSortKind kind = CellSortKind(FGridColumns[column].dataType);
    const int focusedRow = FFocused >= 0 ? RowAt(FFocused) : -1;
    if (IsBlobColumn(column)) {
        // Only sizes are kept: they compare as numbers; equal sizes keep their order.
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::int64_t sizeA = FRows.Size(int(a), result);
            const std::int64_t sizeB = FRows.Size(int(b), result);
            return ascending ? sizeA < sizeB : sizeB < sizeA;
        });
    } else {
        try {
            FOrder = SortedRowOrder(FRows, result, kind, ascending, FOrder, FLocale);
        } catch (const std::bad_alloc &) {
            // No memory for the sort keys: the rows keep the order they had.
        }
    }
    // The focused row stays focused where it went.
    if (focusedRow >= 0) {
        for (std::size_t position = 0; position < FOrder.size(); ++position) {
            if (int(FOrder[position]) == focusedRow) {
                FFocused = int(position);
                break;
            }
        }
    }
}

void TTableDataPage::Focus(int position)
{
    if (position < 0 || position >= RowCount()) {
        FFocused = -1;
        FRowID = -1;
        return;
    }
    FFocused = position;
    const db::TExactValue key = FKeyColumns > 0 ? FRows.ExactValue(RowAt(position), 0) : db::TExactValue();
    FRowID = FIdentity.Kind() == TRowIdentity::TKind::RowId && key.type == SQLITE_INTEGER ? key.integer
                                                                                         : position + 1;
}

TRowRef TTableDataPage::RowRef(int position) const
{
    TRowRef ref;
    if (position < 0 || position >= RowCount() || FKeyColumns == 0)
        return ref;
    const int row = RowAt(position);
    for (int k = 0; k < FKeyColumns; ++k)
        ref.key.push_back(FRows.ExactValue(row, k));
    ref.fingerprint = FRows.Fingerprint(row);
    return ref;
}

TRowFocus TTableDataPage::FocusToKeep() const
{
    if (FFocused < 0)
        return TRowFocus{};
    const TRowRef row = FocusedRow();
    return row.IsValid() ? TRowFocus::OnKey(row.key) : TRowFocus::AtPosition(FFocused);
}

void TTableDataPage::FillFocusedValues(db::TSQLiteFieldInfo &fields) const
{
    for (qsizetype field = 0; field < fields.size(); ++field) {
        const int column = int(field);
        const bool valid = FFocused >= 0 && validCell(FFocused, column);
        const int row = valid ? RowAt(FFocused) : 0;
        const int result = gridToResult(column);
        fields[field].isNull = valid && FRows.IsNull(row, result);
        if (!valid)
            fields[field].Value.clear();
        else if (IsBlobColumn(column))
            fields[field].Value = BlobValueText(FRows.Size(row, result));
        else
            fields[field].Value = QString::fromUtf8(FRows.Bytes(row, result));
    }
}

QString TTableDataPage::StatusText() const
{
    if (!FReadError.isEmpty())
        return QStringLiteral("Count: %1   Rows not read: %2").arg(RowCount()).arg(FReadError);
    if (FFocused < 0)
        return QStringLiteral("Count: %1").arg(RowCount());
    return QStringLiteral("Count: %1   RecNo: %2").arg(RowCount()).arg(qlonglong(FRowID));
}

void TTableDataPage::refreshAfter(const TRowChangeResult &result, const TRowRef &row)
{
    // A row that changed under the page, or a failure that may have come from it: show the
    // table as it is now.
    if (result.status == TRowChangeResult::RowChanged || result.status == TRowChangeResult::NotOne)
        RefreshSet(TRowFocus::OnKey(row.key));
}

TRowChangeResult TTableDataPage::SetToNull(int column)
{
    // Without a focused row there is nothing to aim at.
    if (FFocused < 0 || column < 0 || column >= GridColumnCount())
        return TRowChangeResult{TRowChangeResult::Failed, QStringLiteral("No cell is focused.")};
    TRowRef row = FocusedRow();
    const TRowRef before = row;
    sqlite3 *connection = FDataModule.Connection();
    const TRowChangeResult result =
        ChangeRow(connection, FIdentity, row, SetNullStatement(FIdentity, FGridColumns[column].fieldName));
    if (!result.ok()) {
        refreshAfter(result, before);
        return result;
    }
    // The row as it is now (a trigger may have changed more than the cell); a row whose key
    // changed is found again by a whole read.
    bool replaced = false;
    if (row.IsValid()) {
        db::TPreparedStatement select(connection,
                                      FIdentity.ReadStatement() + QStringLiteral(" where ") + FIdentity.KeyCondition());
        if (select.ok()) {
            select.Bind(1, row.key);
            replaced = select.Step() == SQLITE_ROW && FRows.ReplaceRow(RowAt(FFocused), select.get());
        }
    }
    if (!replaced)
        RefreshSet(TRowFocus::OnKey(row.IsValid() ? row.key : before.key));
    return result;
}

TRowChangeResult TTableDataPage::DeleteFocused()
{
    if (FFocused < 0)
        return TRowChangeResult{TRowChangeResult::Failed, QStringLiteral("No row is focused.")};
    // The row after the deleted one takes the focus, else the one before it.
    const int count = int(FOrder.size());
    const TRowRef next = FFocused + 1 < count ? RowRef(FFocused + 1) : RowRef(FFocused - 1);
    TRowRef row = FocusedRow();
    const TRowRef before = row;
    const TRowChangeResult result = ChangeRow(FDataModule.Connection(), FIdentity, row, DeleteRowStatement(FIdentity));
    if (!result.ok()) {
        refreshAfter(result, before);
        return result;
    }
    if (next.IsValid())
        RefreshSet(TRowFocus::OnKey(next.key));
    else
        RefreshSet(TRowFocus::OnKey({})); // nothing left to focus
    return result;
}

QString TTableDataPage::EmptyTable()
{
    QString error;
    if (db::ExecSQL(FDataModule.Connection(), EmptyTableStatement(TableName())) < 0)
        error = db::LastErrorText();
    RefreshSet(TRowFocus{});
    return error;
}

} // namespace dorvel::tools
