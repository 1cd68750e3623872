// The rules of a table window's data page that need no window: cell texts, how a column
// sorts by its declared type, and the statement that empties a table.
#pragma once

#include "table_rows.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <vector>

namespace dorvel::tools {

// A row order: position in the grid -> 0-based row of the read.
using TRowOrder = std::vector<std::uint32_t>;

// A column counts as BLOB-typed when its declared type contains "blob", case ignored.
bool IsBlobTyped(const QString &dataType);

// How the grid compares two cells of a column, found from the declared type (case ignored):
// containing "int" sorts as integers (so POINT does too); containing "double" or "num", or
// beginning with "float" or "real", as floating-point numbers; anything else as text.
enum class TCellSortKind { Integer, Float, Text };
TCellSortKind CellSortKind(const QString &dataType);

// A cell read as a signed 64-bit integer, or as a floating-point number with "." as the
// decimal separator; a text that is not wholly one reads as 0 (NULL too).
std::int64_t CellInteger(QByteArrayView utf8);
double CellFloat(QByteArrayView utf8);

// The grid's text of a BLOB-typed cell: "(blob)" for 0 bytes, else "(BLOB - 1,234 B)" with the
// locale's thousands separator. The record editor's value has no separator: "(BLOB - 1234 B)".
QString BlobCellText(std::int64_t size, const QLocale &locale = QLocale::system());
QString BlobValueText(std::int64_t size);

// The order that shows rows sorted by one result column. Rows that compare equal keep the
// order they had before (previous; empty means read order). Text compares in the locale's
// case-sensitive collation, or by code point in the C locale.
TRowOrder SortedRowOrder(const TTableRows &rows, int column, TCellSortKind kind, bool ascending,
                         const TRowOrder &previous, const QLocale &locale);

// The statement of Empty table; table is the qualified, quoted table name ("db"."table").
QString EmptyTableStatement(const QString &table);

} // namespace dorvel::tools
