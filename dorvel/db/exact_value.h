// One value exactly as the engine holds it (storage class and bytes), and a fingerprint of a
// row's values, for the places that must find a row again and prove it is still the one read.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace dorvel::db {

struct TExactValue {
    int type = SQLITE_NULL;    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
    std::int64_t integer = 0;  // SQLITE_INTEGER
    double real = 0;           // SQLITE_FLOAT
    QByteArray bytes;          // SQLITE_TEXT (UTF-8 as stored) and SQLITE_BLOB

    // Equal in storage class and bytes: 0.0 and -0.0 differ, '1' and 1 differ.
    bool operator==(const TExactValue &other) const;
    bool operator!=(const TExactValue &other) const { return !(*this == other); }
};
using TExactValues = std::vector<TExactValue>;

// A text as a value (UTF-8).
TExactValue TextValue(const QString &text);

// A column of the statement's current row. Read before any sqlite3_column_text call on that
// column: a conversion leaves the storage class undefined.
TExactValue ColumnValue(sqlite3_stmt *stmt, int column);

// Binds value to parameter index (1-based); the bytes are copied. The engine's code.
int BindValue(sqlite3_stmt *stmt, int index, const TExactValue &value);

// A 64-bit fingerprint of the storage classes and bytes of columns [first, first + count) of
// the statement's current row. Rows that differ in any value differ in their fingerprint but
// for a chance of one in 2^64. Like ColumnValue it must see the values before any conversion.
std::uint64_t RowFingerprint(sqlite3_stmt *stmt, int first, int count);

} // namespace dorvel::db
