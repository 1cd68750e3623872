// The data page of a table or view window.
#include "table_data_page.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <algorithm>
#include <new>

namespace dorvel::tools {

TTableDataPage::TTableDataPage(const db::Tdm_dorv_Main &dataModule)
    : FDataModule(dataModule)
{
}

void TTableDataPage::SetObject(int database, const QString &name)
{
    FDB = database;
    FName = name;
}

void TTableDataPage::SetLocale(const QLocale &locale)
{
    FLocale = locale;
}

QString TTableDataPage::TableName() const
{
    return FDataModule.GetTableName(FDB, FName);
}

int TTableDataPage::RefreshSet(std::int64_t rowId)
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

    // Result column k (k >= 1) holds field k - 1; of BLOB-typed fields only the size is kept.
    std::vector<bool> sizeOnly(std::size_t(FFields.size()) + 1, false);
    for (qsizetype field = 0; field < FFields.size(); ++field)
        sizeOnly[std::size_t(field) + 1] = IsBlobTyped(FFields[field].dataType);

    sqlite3 *connection = FDataModule.Connection();
    const auto &api = db::SQLite();
    sqlite3_stmt *stmt = nullptr;
    if (connection && !FName.isEmpty())
        api.sqlite3_prepare_v2(connection, RowsStatement(TableName()).toUtf8().constData(), -1, &stmt, nullptr);
    FReadError.clear();
    bool read = false;
    try {
        read = FRows.Read(stmt, sizeOnly);
    } catch (const std::bad_alloc &) {
        // A table larger than the memory: the page stays empty, as for any failing read.
        FRows.Clear();
        read = true; // not the file's fault
    }
    // The page stays empty whatever failed; a damaged or unreadable file says so, so that the
    // table does not pass for an empty one.
    if (!read && connection && !FName.isEmpty()) {
        const int code = api.sqlite3_errcode(connection) & 0xFF;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_IOERR)
            FReadError = QString::fromUtf8(api.sqlite3_errmsg(connection));
    }
    if (stmt)
        api.sqlite3_finalize(stmt);

    FOrder.resize(std::size_t(FRows.RowCount()));
    for (std::size_t row = 0; row < FOrder.size(); ++row)
        FOrder[row] = std::uint32_t(row);
    if (FSortColumn >= 0)
        Sort(FSortColumn, FSortAscending);

    const int position = PositionToFocus(FRows, FOrder, rowId);
    Focus(position);
    return position;
}

bool TTableDataPage::IsBlobColumn(int column) const
{
    return column >= 0 && column < FFields.size() && IsBlobTyped(FFields[column].dataType);
}

bool TTableDataPage::validCell(int position, int column) const
{
    return position >= 0 && position < RowCount() && column >= 0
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
    if (column < 0 || result >= FRows.ColumnCount())
        return;
    const TCellSortKind kind = column < FFields.size() ? CellSortKind(FFields[column].dataType)
                                                       : TCellSortKind::Text;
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
    FRowID = RowIdOf(FRows, RowAt(position));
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
        else if (IsBlobTyped(fields[field].dataType))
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

bool TTableDataPage::SetToNull(int column)
{
    // Without a focused row there is no rowid to aim at (a stale or -1 rowid could name
    // another row).
    if (FFocused < 0 || column < 0 || column >= GridColumnCount())
        return false;
    const QString sql = SetNullStatement(TableName(), FGridColumns[column].fieldName, FRowID);
    if (db::ExecSQL(FDataModule.Connection(), sql) < 1)
        return false;
    if (validCell(FFocused, column))
        FRows.SetNull(RowAt(FFocused), gridToResult(column));
    return true;
}

bool TTableDataPage::DeleteFocused()
{
    if (FFocused < 0)
        return false;
    FLastRowID = RowIdToFocusAfterDelete(FRows, FOrder, FFocused);
    if (db::ExecSQL(FDataModule.Connection(), DeleteRowStatement(TableName(), FRowID)) < 1)
        return false;
    RefreshSet(FLastRowID);
    return true;
}

void TTableDataPage::EmptyTable()
{
    db::ExecSQL(FDataModule.Connection(), EmptyTableStatement(TableName()));
    RefreshSet(-1);
}

} // namespace dorvel::tools
