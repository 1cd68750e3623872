/*
 * Streams one table from two connections in key order and compares them value by value.
 * TTableReader wraps a TStatement over TTableShape::select ordered by the key list, and it checks
 * every step against a row limit and, for rowid tables, against rowids that fail to rise.
 * CompareTable steps the damaged and rebuilt readers together and compares each column with
 * SameValue; ReadsWhole only drains one reader. Both ask the cancel callback once every 1024 rows.
 */
#include "repair_compare.h"

#include "sqlite_library.h"

#include <cstring>

namespace dorvel::tools::repair {

using db::SQLite;

namespace {

QByteArray orderedSelect(const TTableShape &shape, const QList<QByteArray> &columns)
{
    // With an empty key list no order is asked for, and the engine's order is taken.
    return shape.keyList().isEmpty() ? shape.select(columns) : shape.select(columns) + " order by " + shape.keyList();
}

// The key of the current row, for a message: the rowid, or the primary key's values.
QString keyText(sqlite3_stmt *row, const TTableShape &shape)
{
    const auto &api = SQLite();
    // A rowid table carries the rowid in column 0. A table without rowid carries its key columns
    // first; each value is cut to 40 characters, and a null shows as "null".
    if (!shape.WithoutRowid)
        return QStringLiteral("rowid %1").arg(api.sqlite3_column_int64(row, 0));
    QStringList values;
    for (int column = 0; column < shape.Key.size(); ++column) {
        const auto *text = reinterpret_cast<const char *>(api.sqlite3_column_text(row, column));
        values << (text ? QString::fromUtf8(text, api.sqlite3_column_bytes(row, column)).left(40) : QStringLiteral("null"));
    }
    return QStringLiteral("key (%1)").arg(values.join(QStringLiteral(", ")));
}

} // namespace

TTableReader::TTableReader(TConnection &connection, const TTableShape &shape, const QList<QByteArray> &columns,
                           qint64 rowLimit)
    : FRead(connection, orderedSelect(shape, columns)), FKeyed(!shape.WithoutRowid && !shape.rowidHidden()),
      FRowLimit(rowLimit)
{
}

int TTableReader::next()
{
    const int result = FRead.step();
    if (result != SQLITE_ROW)
        return result;
    // The count rises before the check, so a limit of 1000 allows 1000 rows and turns the 1001st
    // into SQLITE_CORRUPT. This ends a tree that loops back on itself.
    if (++FRows > FRowLimit)
        return SQLITE_CORRUPT;
    if (FKeyed) {
        const qint64 rowid = FRead.integer(0);
        // Rowids must strictly rise from the second row on: a repeat, or 7 after 9, counts as
        // damage.
        if (FRows > 1 && rowid <= FLast)
            return SQLITE_CORRUPT;
        FLast = rowid;
    }
    return SQLITE_ROW;
}

bool SameValue(sqlite3_stmt *left, sqlite3_stmt *right, int column)
{
    const auto &api = SQLite();
    const int type = api.sqlite3_column_type(left, column);
    if (type != api.sqlite3_column_type(right, column))
        return false;
    switch (type) {
    case SQLITE_INTEGER:
        return api.sqlite3_column_int64(left, column) == api.sqlite3_column_int64(right, column);
    case SQLITE_FLOAT: {
        const double a = api.sqlite3_column_double(left, column);
        const double b = api.sqlite3_column_double(right, column);
        // Comparing the bits rather than using == keeps -0.0 apart from 0.0 and lets a NaN equal
        // itself.
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        // The bytes as the file holds them (a text in the file's encoding, unconverted).
        const void *a = api.sqlite3_column_blob(left, column);
        const int aLength = api.sqlite3_column_bytes(left, column);
        const void *b = api.sqlite3_column_blob(right, column);
        const int bLength = api.sqlite3_column_bytes(right, column);
        // A zero length skips memcmp, since an empty value may come with a null pointer.
        return aLength == bLength && (aLength == 0 || std::memcmp(a, b, std::size_t(aLength)) == 0);
    }
    default:
        // Two NULLs are alike.
        return true;
    }
}

TTableComparison CompareTable(TConnection &damaged, TConnection &rebuilt, const TTableShape &shape, qint64 rowLimit,
                              const CancelFn &cancelled)
{
    TTableComparison comparison;
    TTableReader from(damaged, shape, shape.Stored, rowLimit);
    TTableReader to(rebuilt, shape, shape.Stored, rowLimit);
    const QString table = Display(shape.Name);
    if (!to.prepared()) {
        comparison.Difference = QStringLiteral("the rebuilt table \"%1\" cannot be read (%2).").arg(table, rebuilt.errorText());
        return comparison;
    }
    // A damaged table that cannot be prepared leaves Whole false and no difference.
    if (!from.prepared())
        return comparison; // nothing the damaged file can read of it
    // These are the key columns for a table without rowid, otherwise one rowid column, plus the
    // stored columns. A rowid table with 3 stored columns compares 4 columns per row.
    const int columns = int(shape.Stored.size()) + (shape.WithoutRowid ? int(shape.Key.size()) : 1);
    // Row by row until the first difference; after it only the damaged file is read on, to
    // tell whether it reads the table whole (only then the difference counts: in a table it
    // cannot read whole, a row it hands back may be garbage, and what is missing is reported
    // as rows that could not be read).
    QString difference;
    int original;
    while ((original = from.next()) == SQLITE_ROW) {
        // Cancelling returns Whole false, so the table is not judged.
        if (from.rows() % 1024 == 0 && cancelled && cancelled())
            return comparison;
        if (!difference.isEmpty())
            continue;
        const int copy = to.next();
        // The rebuilt side ran out first. The first missing row is kept as the difference while
        // the damaged side is read on.
        if (copy == SQLITE_DONE) {
            difference = QStringLiteral("the row with %1 of table \"%2\" is missing in the rebuilt file.")
                             .arg(keyText(from.row(), shape), table);
            continue;
        }
        if (copy != SQLITE_ROW) {
            comparison.Difference = QStringLiteral("the rebuilt table \"%1\" cannot be read (%2).").arg(table, rebuilt.errorText());
            return comparison;
        }
        for (int column = 0; column < columns && difference.isEmpty(); ++column) {
            if (!SameValue(from.row(), to.row(), column))
                difference = QStringLiteral("the row with %1 of table \"%2\" is not the same in the rebuilt file.")
                                 .arg(keyText(from.row(), shape), table);
        }
    }
    // Any ending other than SQLITE_DONE, including the SQLITE_CORRUPT the reader gives, marks the
    // table as not whole and drops any difference found.
    comparison.Whole = original == SQLITE_DONE;
    if (!comparison.Whole)
        return comparison;
    comparison.Rows = from.rows();
    // One more step on the rebuilt side: a row there means it holds rows the damaged side lacks.
    // This is checked only while no difference is known.
    if (difference.isEmpty() && to.next() != SQLITE_DONE)
        difference = QStringLiteral("the rebuilt table \"%1\" holds rows that the damaged file does not.").arg(table);
    comparison.Difference = difference;
    return comparison;
}

bool ReadsWhole(TConnection &connection, const TTableShape &shape, qint64 rowLimit, const CancelFn &cancelled)
{
    TTableReader reader(connection, shape, shape.Stored, rowLimit);
    if (!reader.prepared())
        return false;
    int result;
    // Cancelling also gives false here.
    while ((result = reader.next()) == SQLITE_ROW) {
        if (reader.rows() % 1024 == 0 && cancelled && cancelled())
            return false;
    }
    return result == SQLITE_DONE;
}

} // namespace dorvel::tools::repair
