// Tables made from a seed to catch a tool that changes values: names with quotes, blanks,
// keywords, "%" and trailing blanks; every declared type; WITHOUT ROWID, AUTOINCREMENT, a
// column called rowid, generated columns; values of every storage class at their edges. And a
// snapshot of a table's every value (storage class and bytes) to compare before and after.
#pragma once

#include "exact_value.h"

#include <sqlite3.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>
#include <vector>

namespace dorvel::tools::test {

struct THostileColumn {
    QString name;
    QString type;          // as declared; may be empty
    bool primaryKey = false;
    bool generated = false;
};

struct THostileTable {
    QString name;
    QString create;        // the CREATE TABLE statement
    QList<THostileColumn> columns;
    bool withoutRowid = false;
    bool autoincrement = false;
    int rows = 0;

    // The columns a row is stored with (generated ones are computed).
    QList<THostileColumn> storedColumns() const;
    int primaryKeyColumn() const; // index into columns, -1 when none
};

class THostileTables {
public:
    explicit THostileTables(std::uint64_t seed) : FRandom(seed) {}

    // Makes count tables in the main database of db and fills them. Names are unique.
    QList<THostileTable> Make(sqlite3 *db, int count);
    // A value of any storage class, often one at an edge.
    db::TExactValue Value();
    QByteArray Bytes(int maximum);
    std::mt19937_64 &Random() { return FRandom; }
    int Below(int bound) { return int(FRandom() % std::uint64_t(bound)); }

private:
    THostileTable table(int number);
    QString name(int number);
    db::TExactValue keyValue(const THostileColumn &column, int row);
    void fill(sqlite3 *db, THostileTable &table);

    std::mt19937_64 FRandom;
};

// Every value of a table as stored, rows in the table's order: by row id, or by primary key
// for a table without one. rowIds holds each row's id (empty without).
struct TTableSnapshot {
    QStringList columns;
    std::vector<db::TExactValue> rowIds;
    std::vector<db::TExactValues> rows;
};

// The row id's name in statements for a table, empty when its columns shadow all three or it
// has none (WITHOUT ROWID).
QString RowIdName(sqlite3 *db, const QString &schema, const QString &table);
TTableSnapshot Snapshot(sqlite3 *db, const QString &schema, const QString &table, bool withRowIds = true);
// The rows in an order of their values alone (for tables without row ids, whose order follows
// a key that a change may move).
TTableSnapshot Sorted(TTableSnapshot snapshot);
bool Less(const db::TExactValue &a, const db::TExactValue &b);
// The first difference between two snapshots in words; empty when they are identical (same
// rows, same row ids, same storage classes and bytes).
QString Difference(const TTableSnapshot &expected, const TTableSnapshot &actual);
QString Describe(const db::TExactValue &value);

// Runs sql on db; the engine's message when it failed, else empty.
QString Exec(sqlite3 *db, const QString &sql);

} // namespace dorvel::tools::test
