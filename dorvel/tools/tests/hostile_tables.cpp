// Hostile tables from a seed, and snapshots of every value.
#include "hostile_tables.h"

#include "sql_text.h"
#include "sqlite_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace dorvel::tools::test {

namespace {

const char *const NamePieces[] = {
    "order", "group", "values", "select", "from", "my \"odd\" name", "it's", "100%", "%1", "%s", "a b",
    "trailing ", " leading", "2nd", "ünïcödé", "名前", "semi;colon", "dash--dash", "[br]", "`tick`", "x",
    "CamelCase", "rowid", "_rowid_", "oid", "tab\there", "dot.name",
};

const char *const Types[] = {
    "", "INTEGER", "INT", "BIGINT", "int8", "REAL", "DOUBLE", "double precision", "FLOAT", "NUMERIC",
    "DECIMAL(10,2)", "BOOLEAN", "DATE", "DATETIME", "TEXT", "varchar(20)", "NVARCHAR(5)", "CLOB", "BLOB",
    "longblob", "POINT", "STRING", "anything goes",
};

// Texts at the edges of what tools get wrong.
const char *const Texts[] = {
    "", " ", "  lead", "trail  ", "line1\nline2", "line1\r\nline2", "cr\rlone", "a;b", "a,b", "tab\tin",
    "quote\"in", "apos'in", "'single'", "\"double\"", "--", "-- comment", "; drop table x; --", "007", "1e5",
    " 12", "12 ", "-0", "+5", "0x1F", "NULL", "null", "(null)", "X'00'", "Inf", "-Inf", "NaN", "<a>&amp;</a>",
    "%1 %2 %s %d", "é漢字🙂", "_x0020_", "\\N", "=1+1", "©®™", "\xEF\xBB\xBF" "bom",
};

const double Reals[] = {
    0.30000000000000004, 1.0 / 3, 0.1, 1e308, -1e308, 5e-324, -5e-324, 2.2250738585072014e-308, 1e-300,
    123456789012345.67, 9007199254740993.0, -0.0, 0.0, 1.0, -1.5, 3.0, 1e20, 1e16, 1e15, 100.0,
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    9.2233720368547758e18, -9.2233720368547758e18,
};

const std::int64_t Integers[] = {
    0, 1, -1, 7, 127, 128, -128, 255, 32767, 2147483647, -2147483648LL, 4294967296LL, 9007199254740993LL,
    std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
    std::numeric_limits<std::int64_t>::max() - 1, 1000000000000000000LL,
};

// Each helper sets the storage class and only the field that class reads; the other fields keep
// their defaults.
db::TExactValue text(const QByteArray &bytes)
{
    db::TExactValue value;
    value.type = SQLITE_TEXT;
    value.bytes = bytes;
    return value;
}

db::TExactValue blob(const QByteArray &bytes)
{
    db::TExactValue value;
    value.type = SQLITE_BLOB;
    value.bytes = bytes;
    return value;
}

db::TExactValue integer(std::int64_t number)
{
    db::TExactValue value;
    value.type = SQLITE_INTEGER;
    value.integer = number;
    return value;
}

db::TExactValue real(double number)
{
    db::TExactValue value;
    value.type = SQLITE_FLOAT;
    value.real = number;
    return value;
}

// Only a key declared exactly INTEGER, in any case, counts here, so INT, BIGINT and int8 keys do
// not. keyValue gives such a key integers, the only values a row id can hold.
bool isIntegerKey(const THostileColumn &column)
{
    return column.primaryKey && column.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Keeps the declared order, which fill relies on: parameter ?n binds the n-th stored column.
// table() appends a generated column last, so a stored column's index is the same here as in
// columns.
QList<THostileColumn> THostileTable::storedColumns() const
{
    QList<THostileColumn> stored;
    for (const THostileColumn &column : columns)
        if (!column.generated)
            stored << column;
    return stored;
}

// Returns the first key found; table() marks at most one column.
int THostileTable::primaryKeyColumn() const
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].primaryKey)
            return int(i);
    return -1;
}

// The length is uniform from 0 to maximum inclusive, for example 0 to 64 for Bytes(64). A maximum
// of zero or less gives an empty array without drawing a length. Each byte is the low 8 bits of a
// separate 64-bit draw, so a longer array uses more of the generator's sequence.
QByteArray THostileTables::Bytes(int maximum)
{
    const int length = maximum > 0 ? Below(maximum + 1) : 0;
    QByteArray bytes(length, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(FRandom() & 0xFF);
    return bytes;
}

// Below(10) splits the classes: 1 in 10 NULL, 2 in 10 integer, 2 in 10 real, 3 in 10 text and 2 in
// 10 blob (8 and 9 fall to default). Every choice consumes draws, so one seed always gives the
// same sequence of values.
db::TExactValue THostileTables::Value()
{
    switch (Below(10)) {
    case 0:
        return db::TExactValue();
    case 1:
    case 2:
        // Half of the integers come from the edge table; the other half are a raw 64-bit draw read
        // as signed.
        return integer(Below(2) ? Integers[Below(int(std::size(Integers)))] : std::int64_t(FRandom()));
    case 3:
    case 4: {
        if (Below(2))
            return real(Reals[Below(int(std::size(Reals)))]);
        // Any bit pattern but NaN, which the engine stores as NULL; subnormals included.
        for (;;) {
            const std::uint64_t bits = FRandom();
            double number = 0;
            // memcpy reinterprets the 64 bits as a double without breaking aliasing rules;
            // infinities pass the check and are kept.
            std::memcpy(&number, &bits, sizeof number);
            if (!std::isnan(number))
                return real(number);
        }
    }
    case 5:
    case 6:
    case 7: {
        // Kinds 0 to 2 give a plain edge text (half of all texts), 3 gives a malformed one, 4 a
        // long run and 5 a number glued to an edge text.
        const int kind = Below(6);
        if (kind < 3)
            return text(QByteArray(Texts[Below(int(std::size(Texts)))]));
        if (kind == 3) // NUL inside and bytes that are no UTF-8
            return text(QByteArray("a\0b", 3) + Bytes(12) + QByteArray("\xFF\xC0\x80", 3));
        if (kind == 4)
            return text(QByteArray(Below(20000) + 1000, 'w') + "end");
        // A draw ending in 42 combined with "1e5" gives "421e5", a text that reads as a number.
        return text(QString::number(FRandom() % 100000).toUtf8() + QByteArray(Texts[Below(int(std::size(Texts)))]));
    }
    default: {
        const int kind = Below(8);
        if (kind == 0)
            return blob(QByteArray());
        if (kind == 1)
            return blob(QByteArray("plain text in a blob\n"));
        // Below(4) is drawn only when kind is 2, so this branch is 1 blob in 32. It may reach 2
        // MiB, while the other blobs stay at 64 bytes or fewer.
        if (kind == 2 && Below(4) == 0)
            return blob(Bytes(2 * 1024 * 1024)); // a large one now and then
        return blob(Bytes(64));
    }
    }
}

// With piece "2nd" and number 4 the name is "2nd4". With piece "trailing " and number 3 it is "n3
// trailing ", so the blank stays at the end.
QString THostileTables::name(int number)
{
    // A hostile piece, and a number that keeps names apart (names compare case-insensitively).
    QString piece = QString::fromUtf8(NamePieces[Below(int(std::size(NamePieces)))]);
    if (piece.endsWith(QLatin1Char(' ')))
        return QStringLiteral("n%1 ").arg(number) + piece;
    return piece + QString::number(number);
}

// Each table gets 1 to 6 columns. One table in 3 has no key; otherwise the key is a uniform column
// index. WITHOUT ROWID needs a key and is chosen for 1 keyed table in 4.
THostileTable THostileTables::table(int number)
{
    THostileTable table;
    table.name = name(number);
    if (Below(6) == 0)
        table.name += QLatin1Char(' '); // a trailing blank
    const int columnCount = 1 + Below(6);
    // Below(columnCount) is drawn only when Below(3) is nonzero, so the number of draws depends on
    // the outcome.
    const int key = Below(3) == 0 ? -1 : Below(columnCount);
    table.withoutRowid = key >= 0 && Below(4) == 0;
    std::set<QString> used;
    for (int c = 0; c < columnCount; ++c) {
        THostileColumn column;
        // Names are compared in lower case. The loop draws again until the name is new, whether it
        // is a bare "rowid" for the first column or a numbered piece, with or without a trailing
        // blank.
        do {
            column.name = c == 0 && Below(5) == 0 ? QStringLiteral("rowid") : name(c);
            if (Below(8) == 0)
                column.name += QLatin1Char(' ');
        } while (!used.insert(column.name.toLower()).second);
        column.type = QString::fromUtf8(Types[Below(int(std::size(Types)))]);
        column.primaryKey = c == key;
        // Only in rowid tables, and for half of their keys, is the type forced to INTEGER, which
        // makes the key an INTEGER PRIMARY KEY. AUTOINCREMENT is only allowed on that form, so it
        // is chosen only here, half of the time.
        if (column.primaryKey && !table.withoutRowid && Below(2) == 0) {
            column.type = QStringLiteral("INTEGER");
            table.autoincrement = Below(2) == 0;
        }
        table.columns << column;
    }
    // A generated column over the first stored one, now and then.
    if (Below(4) == 0) {
        // The generated column gets no type or key. Its expression is typeof() of the first
        // column, a text naming that value's storage class, stored or virtual with equal odds.
        THostileColumn generated;
        generated.name = QStringLiteral("gen %1").arg(number);
        generated.generated = true;
        table.columns << generated;
    }
    QStringList definitions;
    for (const THostileColumn &column : table.columns) {
        QString definition = db::QuoteIdentifier(column.name);
        if (column.generated) {
            definition += QStringLiteral(" as (typeof(%1)) %2")
                              .arg(db::QuoteIdentifier(table.columns[0].name), Below(2) ? QStringLiteral("stored")
                                                                                         : QStringLiteral("virtual"));
        } else {
            // An empty declared type is left out entirely, so that column has no declared type.
            if (!column.type.isEmpty())
                definition += QLatin1Char(' ') + column.type;
            if (column.primaryKey)
                definition += table.autoincrement ? QStringLiteral(" primary key autoincrement")
                                                  : QStringLiteral(" primary key");
        }
        definitions << definition;
    }
    // The multi-argument arg() fills all placeholders in one pass, so a "%1" inside a quoted name
    // is not replaced again.
    table.create = QStringLiteral("create table %1 (%2)%3")
                       .arg(db::QuoteIdentifier(table.name), definitions.join(QStringLiteral(", ")),
                            table.withoutRowid ? QStringLiteral(" without rowid") : QString());
    // One table in 4 stays empty; the others plan 1 to 25 rows, which fill replaces with the count
    // actually inserted.
    table.rows = Below(4) == 0 ? 0 : 1 + Below(25);
    return table;
}

// Integer keys fall in [row*1000-500, row*1000-100): row 0 gets -500..-101 and row 1 gets
// 500..899, so the rows' ranges never overlap. Half of the time row 0 instead takes the largest
// int64 or one of the two below it, which pushes later row ids to the top of the range.
db::TExactValue THostileTables::keyValue(const THostileColumn &column, int row)
{
    // Unique in every collation a key may have: the row's number is part of the value.
    if (isIntegerKey(column)) {
        if (row == 0 && Below(2))
            return integer(std::numeric_limits<std::int64_t>::max() - Below(3));
        return integer(std::int64_t(row) * 1000 - 500 + Below(400));
    }
    // Row 2 would get integer 11, real 2.3 (stored inexactly), a blob "2" followed by up to 6
    // random bytes, or a text such as "NULL #2".
    switch (Below(4)) {
    case 0:
        return integer(std::int64_t(row) * 7 - 3);
    case 1:
        return real(row + 0.30000000000000004);
    case 2:
        return blob(QByteArray::number(row) + Bytes(6));
    default:
        return text(QByteArray(Texts[Below(int(std::size(Texts)))]) + " #" + QByteArray::number(row));
    }
}

// Builds one insert over the stored columns with parameters ?1..?n, prepares it once, then resets
// and rebinds it for every row. If preparing fails it returns at once and leaves rows unchanged.
void THostileTables::fill(sqlite3 *db, THostileTable &table)
{
    const QList<THostileColumn> stored = table.storedColumns();
    QStringList names, parameters;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        names << db::QuoteIdentifier(stored[i].name);
        parameters << QStringLiteral("?%1").arg(i + 1);
    }
    const QByteArray sql = QStringLiteral("insert into %1 (%2) values (%3)")
                               .arg(db::QuoteIdentifier(table.name), names.join(QLatin1Char(',')),
                                    parameters.join(QLatin1Char(',')))
                               .toUtf8();
    const auto &api = db::SQLite();
    sqlite3_stmt *stmt = nullptr;
    if (api.sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        return;
    int made = 0;
    for (int row = 0; row < table.rows; ++row) {
        api.sqlite3_reset(stmt);
        for (qsizetype i = 0; i < stored.size(); ++i) {
            // Draws happen in column order, so the same seed fills the same cells only with the
            // same columns.
            db::TExactValue value = stored[i].primaryKey ? keyValue(stored[i], row) : Value();
            // An AUTOINCREMENT key is left to the engine now and then.
            if (stored[i].primaryKey && table.autoincrement && Below(3) == 0)
                value = db::TExactValue();
            db::BindValue(stmt, int(i) + 1, value);
        }
        // A refused row does not stop the loop; only SQLITE_DONE adds 1. For example, 25 planned
        // rows with 2 refused leave rows at 23.
        made += api.sqlite3_step(stmt) == SQLITE_DONE;
    }
    api.sqlite3_finalize(stmt);
    table.rows = made;
}

// Tables are numbered 1..count, and the number goes into the table's name. An unqualified create
// puts each table in main. A refused create still uses up its number and its draws, so fewer than
// count tables may come back.
QList<THostileTable> THostileTables::Make(sqlite3 *db, int count)
{
    QList<THostileTable> tables;
    for (int number = 1; number <= count; ++number) {
        THostileTable made = table(number);
        if (!Exec(db, made.create).isEmpty())
            continue; // a combination the engine refuses: leave it out
        fill(db, made);
        tables << made;
    }
    return tables;
}

// sqlite3_exec runs every statement in sql. The error is copied before it is freed, and a failure
// without a text becomes "error N", so an empty result always means success.
QString Exec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    const int rc = db::SQLite().sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    QString message = error ? QString::fromUtf8(error) : QString();
    db::SQLite().sqlite3_free(error);
    if (rc != SQLITE_OK && message.isEmpty())
        message = QStringLiteral("error %1").arg(rc);
    return message;
}

// Tries rowid, _rowid_ and oid in that order. The first alias that no column takes is probed, and
// that probe alone decides: a WITHOUT ROWID table has no row id under any alias.
QString RowIdName(sqlite3 *db, const QString &schema, const QString &table)
{
    const QString qualified = db::QuoteIdentifier(schema) + QLatin1Char('.') + db::QuoteIdentifier(table);
    for (const char *alias : {"rowid", "_rowid_", "oid"}) {
        // A column of that name (the table's own, hidden ones too) takes the name.
        sqlite3_stmt *stmt = nullptr;
        const QByteArray check = QStringLiteral("select count(*) from pragma_table_xinfo(?1, ?2) where name = '%1' collate nocase")
                                     .arg(QLatin1String(alias))
                                     .toUtf8();
        const auto &api = db::SQLite();
        // shadowed starts true, so an alias whose check cannot be prepared or stepped counts as
        // taken and the next one is tried. If all three are taken, the result is empty.
        bool shadowed = true;
        if (api.sqlite3_prepare_v2(db, check.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            const QByteArray name = table.toUtf8(), inSchema = schema.toUtf8();
            api.sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            api.sqlite3_bind_text(stmt, 2, inSchema.constData(), int(inSchema.size()), SQLITE_TRANSIENT);
            shadowed = api.sqlite3_step(stmt) != SQLITE_ROW || api.sqlite3_column_int(stmt, 0) != 0;
        }
        api.sqlite3_finalize(stmt);
        if (shadowed)
            continue;
        stmt = nullptr;
        // With limit 0 only the prepare matters; it fails when the alias names no column, and the
        // statement is never stepped.
        const QByteArray probe = QStringLiteral("select %1 from %2 limit 0").arg(QLatin1String(alias), qualified).toUtf8();
        const bool works = api.sqlite3_prepare_v2(db, probe.constData(), -1, &stmt, nullptr) == SQLITE_OK;
        api.sqlite3_finalize(stmt);
        return works ? QLatin1String(alias) : QString();
    }
    return QString();
}

// Column 0 of the query is the row id or a NULL placeholder, so the names and values are read from
// column 1 on. A failure to prepare or to read is added to columns, which makes Difference report
// a column change.
TTableSnapshot Snapshot(sqlite3 *db, const QString &schema, const QString &table, bool withRowIds)
{
    TTableSnapshot snapshot;
    const QString qualified = db::QuoteIdentifier(schema) + QLatin1Char('.') + db::QuoteIdentifier(table);
    const QString rowId = RowIdName(db, schema, table);
    QString sql;
    if (!rowId.isEmpty()) {
        sql = QStringLiteral("select %1, * from %2 order by %1").arg(rowId, qualified);
    } else {
        // Without a row id the rows come in the primary key's order.
        sql = QStringLiteral("select null, * from %1").arg(qualified);
    }
    const auto &api = db::SQLite();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (api.sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
        snapshot.columns << QStringLiteral("<cannot read: %1>").arg(QString::fromUtf8(api.sqlite3_errmsg(db)));
        return snapshot;
    }
    const int count = api.sqlite3_column_count(stmt);
    for (int column = 1; column < count; ++column)
        snapshot.columns << QString::fromUtf8(api.sqlite3_column_name(stmt, column));
    int step = SQLITE_ROW;
    while ((step = api.sqlite3_step(stmt)) == SQLITE_ROW) {
        // rowIds is either empty or holds one entry per row, in the same order.
        if (withRowIds && !rowId.isEmpty())
            snapshot.rowIds.push_back(db::ColumnValue(stmt, 0));
        db::TExactValues row;
        for (int column = 1; column < count; ++column)
            row.push_back(db::ColumnValue(stmt, column));
        snapshot.rows.push_back(std::move(row));
    }
    if (step != SQLITE_DONE)
        snapshot.columns << QStringLiteral("<read failed: %1>").arg(QString::fromUtf8(api.sqlite3_errmsg(db)));
    api.sqlite3_finalize(stmt);
    return snapshot;
}

// Seventeen significant digits tell any two finite doubles apart, and -0.0 prints as "-0". A text
// or blob shows the hex of at most 40 bytes: a 45-byte text gives 80 hex digits, then "... (45
// bytes)". Any other type prints as NULL.
QString Describe(const db::TExactValue &value)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        return QStringLiteral("integer %1").arg(value.integer);
    case SQLITE_FLOAT:
        return QStringLiteral("real %1").arg(QString::number(value.real, 'g', 17));
    case SQLITE_TEXT:
        return QStringLiteral("text x'%1'").arg(QString::fromLatin1(value.bytes.left(40).toHex()))
            + (value.bytes.size() > 40 ? QStringLiteral("... (%1 bytes)").arg(value.bytes.size()) : QString());
    case SQLITE_BLOB:
        return QStringLiteral("blob x'%1'").arg(QString::fromLatin1(value.bytes.left(40).toHex()))
            + (value.bytes.size() > 40 ? QStringLiteral("... (%1 bytes)").arg(value.bytes.size()) : QString());
    default:
        return QStringLiteral("NULL");
    }
}

bool Less(const db::TExactValue &a, const db::TExactValue &b)
{
    // The storage class codes order the classes as INTEGER, FLOAT, TEXT, BLOB, NULL, so NULLs sort
    // last.
    if (a.type != b.type)
        return a.type < b.type;
    switch (a.type) {
    case SQLITE_INTEGER:
        return a.integer < b.integer;
    case SQLITE_FLOAT:
        // Compares the raw bytes of the doubles. That is a consistent order, not a numeric one,
        // and it separates -0.0 from 0.0.
        return std::memcmp(&a.real, &b.real, sizeof a.real) < 0;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return a.bytes < b.bytes;
    default:
        // All NULLs compare equal.
        return false;
    }
}

// Sorts indices rather than rows so that each row id can follow its row. std::sort is not stable,
// so rows with identical values may come in any order among themselves.
TTableSnapshot Sorted(TTableSnapshot snapshot)
{
    std::vector<std::size_t> order(snapshot.rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::lexicographical_compare(snapshot.rows[a].begin(), snapshot.rows[a].end(), snapshot.rows[b].begin(),
                                            snapshot.rows[b].end(), Less);
    });
    TTableSnapshot sorted;
    sorted.columns = snapshot.columns;
    for (const std::size_t i : order) {
        sorted.rows.push_back(std::move(snapshot.rows[i]));
        // Without row ids rowIds is empty, and this check skips them.
        if (i < snapshot.rowIds.size())
            sorted.rowIds.push_back(snapshot.rowIds[i]);
    }
    return sorted;
}

// Checks in this order: column names, row count, row ids, then cell by cell; it returns at the
// first mismatch, with 1-based row numbers. Row ids are compared only when both sides hold the
// same number of them, so a snapshot taken without ids skips that step.
QString Difference(const TTableSnapshot &expected, const TTableSnapshot &actual)
{
    if (expected.columns != actual.columns)
        return QStringLiteral("columns [%1] became [%2]")
            .arg(expected.columns.join(QLatin1Char('|')), actual.columns.join(QLatin1Char('|')));
    if (expected.rows.size() != actual.rows.size())
        return QStringLiteral("%1 rows became %2").arg(expected.rows.size()).arg(actual.rows.size());
    if (expected.rowIds.size() == actual.rowIds.size()) {
        for (std::size_t row = 0; row < expected.rowIds.size(); ++row)
            if (expected.rowIds[row] != actual.rowIds[row])
                return QStringLiteral("row %1: row id %2 became %3")
                    .arg(row + 1)
                    .arg(Describe(expected.rowIds[row]), Describe(actual.rowIds[row]));
    }
    for (std::size_t row = 0; row < expected.rows.size(); ++row) {
        // Equal column lists normally give rows of equal length; stopping at the shorter one keeps
        // the indexing in range.
        for (std::size_t column = 0; column < expected.rows[row].size() && column < actual.rows[row].size(); ++column) {
            if (expected.rows[row][column] != actual.rows[row][column])
                return QStringLiteral("row %1, column \"%2\": %3 became %4")
                    .arg(row + 1)
                    .arg(expected.columns.value(int(column)), Describe(expected.rows[row][column]),
                         Describe(actual.rows[row][column]));
        }
    }
    return QString();
}

} // namespace dorvel::tools::test
