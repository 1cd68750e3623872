// The data page of a table or view window without its widgets: reads all rows, keeps the grid
// order and the focused row, and runs Set to NULL, Delete and Empty table.
#pragma once

#include "table_data.h"
#include "table_rows.h"

#include "sqlite_records.h"

#include <QLocale>
#include <QString>

#include <cstdint>

namespace dorvel::db {
class Tdm_dorv_Main;
}

namespace dorvel::tools {

class TTableDataPage {
public:
    explicit TTableDataPage(const db::Tdm_dorv_Main &dataModule);

    // The object shown: database index, bare name, its columns in table order (read again by
    // each RefreshData; the grid's columns stay those of the first read).
    void SetObject(int database, const QString &name);
    void SetFields(const db::TSQLiteFieldInfo &fields) { FFields = fields; }
    const db::TSQLiteFieldInfo &Fields() const { return FFields; }
    // The texts of text columns sort in this locale's order (the system's by default).
    void SetLocale(const QLocale &locale);

    // Reads every row with one statement and focuses a row: -2 the last, another negative
    // value the first, 0 or more the row with that rowid. Returns the focused grid position,
    // -1 when none. A failing read (a table without rowid) leaves no rows.
    int RefreshSet(std::int64_t rowId);

    int RowCount() const { return FRows.RowCount(); }      // FRC
    int ResultColumnCount() const { return FRows.ColumnCount(); } // FCC, rowid included
    const TTableRows &Rows() const { return FRows; }
    const TRowOrder &Order() const { return FOrder; }
    // The row of the read shown at a grid position.
    int RowAt(int position) const { return int(FOrder[std::size_t(position)]); }

    // Grid columns: one per field of the first read; grid column k is result column k + 1.
    int GridColumnCount() const { return int(FGridColumns.size()); }
    const db::TSQLiteField &GridColumn(int column) const { return FGridColumns[column]; }
    bool IsBlobColumn(int column) const;
    // The text the grid shows (NULL shows as empty; BLOB-typed cells show their size only).
    QString CellText(int position, int column) const;
    bool CellIsNull(int position, int column) const;

    // Sorts the grid by a column (its declared type decides how); kept over later reads.
    void Sort(int column, bool ascending);
    int SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FSortAscending; }

    // The focused grid position (-1: none). Focusing sets FRowID to the row's rowid (0 when it
    // is not an integer, -1 when nothing is focused).
    void Focus(int position);
    int FocusedPosition() const { return FFocused; }
    std::int64_t FRowID = -1;
    std::int64_t FLastRowID = -1;
    // The focused row's values as the record editor shows them (Value and isNull per field).
    void FillFocusedValues(db::TSQLiteFieldInfo &fields) const;
    // "Count: %d", and "   RecNo: %d" behind it while a row is focused; after a read that the
    // damaged file broke off, "   Rows not read: " and the engine's message behind the count.
    QString StatusText() const;
    // The engine's message when the last read failed because the file is damaged or could not
    // be read; empty otherwise (a table without rowid fails too, but that is no damage).
    const QString &ReadError() const { return FReadError; }

    // Sets the focused row's cell of a grid column to NULL in the table; when a row changed
    // the cell becomes NULL here too (nothing is read again). True when a row changed.
    bool SetToNull(int column);
    // Deletes the focused row by its rowid; when a row went, reads again and focuses the row
    // that followed it (else the one before). True when a row went.
    bool DeleteFocused();
    // Deletes every row of the table and reads again.
    void EmptyTable();

    // The qualified, quoted name of the object ("db"."name").
    QString TableName() const;

private:
    int gridToResult(int column) const { return column + 1; }
    bool validCell(int position, int column) const;

    const db::Tdm_dorv_Main &FDataModule;
    int FDB = -1;
    QString FName;
    db::TSQLiteFieldInfo FFields;
    db::TSQLiteFieldInfo FGridColumns;
    bool FColumnsMade = false;
    TTableRows FRows;
    TRowOrder FOrder;
    int FSortColumn = -1;
    bool FSortAscending = true;
    int FFocused = -1;
    QString FReadError;
    QLocale FLocale = QLocale::system();
};

} // namespace dorvel::tools
