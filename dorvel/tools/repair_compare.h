// Reading a table in key order and comparing two files' tables value by value, both sides
// streamed in step: what decides whether a damaged file can still read a table whole and
// whether the rebuilt file kept every row, rowid and value of it.
#pragma once

#include "repair_engine.h"

#include <functional>

namespace dorvel::tools::repair {

// Reads the rows of one table in key order (rowid, or the primary key of a table without
// rowid). A damaged tree can hand rows back out of order or in a circle: a rowid that does not
// rise, or more rows than the file could hold, counts as the place where reading fails.
class TTableReader {
public:
    TTableReader(TConnection &connection, const TTableShape &shape, const QList<QByteArray> &columns, qint64 rowLimit);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int next();
    sqlite3_stmt *row() const { return FRead.handle(); }
    bool prepared() const { return bool(FRead); }
    qint64 rows() const { return FRows; }

private:
    TStatement FRead;
    bool FKeyed; // the first column is the rowid
    qint64 FRowLimit;
    qint64 FRows = 0;
    qint64 FLast = 0;
};

// True when the two columns hold the same value: the same storage class and the same bytes.
bool SameValue(sqlite3_stmt *left, sqlite3_stmt *right, int column);

struct TTableComparison {
    bool Whole = false;  // the damaged file read the table to its end
    qint64 Rows = 0;     // rows of the table, when whole
    // Set when the table is whole and the rebuilt file does not hold exactly its rows, alike,
    // or when the rebuilt table cannot be read.
    QString Difference;
};

using CancelFn = std::function<bool()>;

// Compares the table in both files (a table whose rowid is hidden cannot be compared).
TTableComparison CompareTable(TConnection &damaged, TConnection &rebuilt, const TTableShape &shape, qint64 rowLimit,
                              const CancelFn &cancelled);

// True when the damaged file reads the table to its end.
bool ReadsWhole(TConnection &connection, const TTableShape &shape, qint64 rowLimit, const CancelFn &cancelled);

} // namespace dorvel::tools::repair
