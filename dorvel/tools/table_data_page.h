// The data page of a table or view window without its widgets: reads all rows, keeps the grid
// order and the focused row, and runs Set to NULL, Delete and Empty table. Every change aims at
// the row the user chose and only at it: rows are found by their identity (row id or key), and
// a row that changed since it was read is not touched.
#pragma once

#include "row_identity.h"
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

// Which row a read focuses: the first, the last, the one with a key, or (for rows without
// one) the one at a grid position.
struct TRowFocus {
    enum TWhich { First, Last, Key, Position };
    TWhich which = First;
    db::TExactValues key;
    int position = 0;
    static TRowFocus OnKey(db::TExactValues key) { return {Key, std::move(key), 0}; }
    static TRowFocus AtPosition(int position) { return {Position, {}, position}; }
    // As numbers have it: -2 the last row, another negative value the first, 0 or more the row
    // with that row id.
    static TRowFocus FromRowId(std::int64_t rowId);
};

class TTableDataPage {
public:
    explicit TTableDataPage(const db::Tdm_dorv_Main &dataModule);

    // The object shown: database index, bare name and kind; its columns in table order (read
    // again by each RefreshData; the grid's columns stay those of the first read).
    void SetObject(int database, const QString &name, db::TObjectType type = db::otTable);
    void SetFields(const db::TSQLiteFieldInfo &fields) { FFields = fields; }
    const db::TSQLiteFieldInfo &Fields() const { return FFields; }
    // The texts of text columns sort in this locale's order (the system's by default).
    void SetLocale(const QLocale &locale);

    // Reads every row with one statement and focuses a row. Returns the focused grid position,
    // -1 when none. A failing read leaves no rows and says why (ReadError).
    int RefreshSet(const TRowFocus &focus);
    int RefreshSet(std::int64_t rowId) { return RefreshSet(TRowFocus::FromRowId(rowId)); }

    // How the rows are found again; whether and why they cannot be changed.
    const TRowIdentity &Identity() const { return FIdentity; }

    int RowCount() const { return FRows.RowCount(); }      // FRC
    int ResultColumnCount() const { return FRows.ColumnCount(); } // FCC: key and shown columns
    const TTableRows &Rows() const { return FRows; }
    const TRowOrder &Order() const { return FOrder; }
    // The row of the read shown at a grid position.
    int RowAt(int position) const { return int(FOrder[std::size_t(position)]); }

    // Grid columns: one per field of the first read.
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

    // The focused grid position (-1: none). Focusing sets FRowID to the row's row id (its
    // 1-based position when the rows have none usable; -1 when nothing is focused).
    void Focus(int position);
    int FocusedPosition() const { return FFocused; }
    std::int64_t FRowID = -1;
    // The key and fingerprint of the row at a grid position, or of the focused row (invalid
    // when there is none).
    TRowRef RowRef(int position) const;
    TRowRef FocusedRow() const { return RowRef(FFocused); }
    // How a read finds the focused row again: by its key, else by its position.
    TRowFocus FocusToKeep() const;
    // The focused row's values as the record editor shows them (Value and isNull per field).
    void FillFocusedValues(db::TSQLiteFieldInfo &fields) const;
    // "Count: %d", and "   RecNo: %d" behind it while a row is focused; after a read that
    // failed, "   Rows not read: " and the engine's message behind the count.
    QString StatusText() const;
    // The engine's message when the last read failed; empty otherwise.
    const QString &ReadError() const { return FReadError; }

    // Sets the focused row's cell of a grid column to NULL in the table. The row is read again
    // in place (a trigger may have changed more of it), or all rows when its key changed.
    // When the row changed since it was read, nothing is written and all rows are read again.
    TRowChangeResult SetToNull(int column);
    // Deletes the focused row; when it went, reads again and focuses the row that followed it
    // (else the one before). When it changed since it was read, reads again.
    TRowChangeResult DeleteFocused();
    // Deletes every row of the table and reads again. The engine's message when it refused.
    QString EmptyTable();

    // The qualified, quoted name of the object ("db"."name").
    QString TableName() const;

private:
    int gridToResult(int column) const { return column + FKeyColumns; }
    bool validCell(int position, int column) const;
    int positionOfKey(const db::TExactValues &key) const;
    // After a refused change: read again, keeping the focus on the row when it is still there.
    void refreshAfter(const TRowChangeResult &result, const TRowRef &row);

    const db::Tdm_dorv_Main &FDataModule;
    int FDB = -1;
    QString FName;
    db::TObjectType FType = db::otTable;
    db::TSQLiteFieldInfo FFields;
    db::TSQLiteFieldInfo FGridColumns;
    bool FColumnsMade = false;
    TRowIdentity FIdentity;
    int FKeyColumns = 0; // result columns before the shown ones
    TTableRows FRows;
    TRowOrder FOrder;
    int FSortColumn = -1;
    bool FSortAscending = true;
    int FFocused = -1;
    QString FReadError;
    QLocale FLocale = QLocale::system();
};

} // namespace dorvel::tools
