// The routines that the rest of the program repeats on the engine: opening, preparing, running,
// reading values and reading a table's columns, indexes and foreign keys.
#pragma once

#include "sql_variant.h"
#include "sqlite_records.h"

#include <sqlite3.h>

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>

namespace dorvel::db {

// An item of a query list: its text and, for two-column queries without separator, the first
// column attached (a whole number or a text). The list owns what is attached.
struct QueryListItem {
    using Object = std::variant<std::monostate, std::int64_t, QString>;
    QString text;
    Object object;
};
using QueryList = QList<QueryListItem>;
QStringList Texts(const QueryList &list);

// Opens fileName on db (closing db first when open); sets a busy time-out of 10 ms on success.
// Returns the engine's code of the last call.
int OpenDatabase(const QString &fileName, sqlite3 *&db);
// Closes db and sets it to null. Statements still prepared on it stay usable until they are
// finalized; the connection goes away with the last of them.
void CloseDatabase(sqlite3 *&db);

// Sets the connection's synchronous mode to NORMAL, then compiles the first statement of sql
// into stmt (null when nothing was compiled). Always true: callers test stmt.
bool PrepareSQL(sqlite3 *db, const QString &sql, sqlite3_stmt *&stmt);
void FinalizeSQL(sqlite3_stmt *&stmt);

// Runs sql (one or more statements). Returns the change count, or -1 when the engine reported
// an error message; LastErrorText() holds that message (empty when none).
int ExecSQL(sqlite3 *db, const QString &sql);
const QString &LastErrorText();

// Fills list from a query: one column gives its text; two or more with a separator give
// column 0 + separator + column 1; two or more without separator give column 1 with column 0
// attached (rows whose column 0 is neither integer nor text are left out).
// False (and an empty list) when the statement could not be prepared.
bool QueryToList(sqlite3 *db, const QString &sql, QueryList &list, const QString &separator);
// The same for lists of names: the texts as the engine holds them, never trimmed ("t " and "t"
// are different tables).
bool QueryNameList(sqlite3 *db, const QString &sql, QueryList &list, const QString &separator);

// The first row of a query: one column as a value, more as an array; null when no row.
void QueryValue(sqlite3 *db, const QString &sql, SqlVariant &value);
SqlVariant QueryValue(sqlite3 *db, const QString &sql);

// One column of the current row: integer, double or text; NULL gives an empty text and a BLOB
// the null value.
void ColumnToVariant(sqlite3_stmt *stmt, int column, SqlVariant &value);

// The columns of schema.table (an empty schema means "main"), their names exactly as the table
// has them (not trimmed). fieldType is the storage class of the column's value in the table's
// first row, 5 when the table has no row.
void GetTableFields(sqlite3 *db, const QString &schema, const QString &table,
                    TSQLiteFieldInfo &fields);
// Indexes and foreign keys of table; with an empty schema the engine's search order decides
// which database's table is meant.
void GetTableIndexes(sqlite3 *db, const QString &table, TSQLiteIndexInfo &indexes,
                     const QString &schema = QString());
void GetTableForeignKeys(sqlite3 *db, const QString &table, TSQLiteFKInfo &keys,
                         const QString &schema = QString());

// sql = insert into "schema"."table" ("a","b") values (%s); with %s left for the caller's
// value list. Rereads fields first when reread is set.
void BuildInsertSQL(sqlite3 *db, const QString &schema, const QString &table, QString &sql,
                    bool reread, TSQLiteFieldInfo &fields);

// Where the statement that begins at position from of a UTF-8 script ends: just after the first
// ";" outside quoted parts and comments at which the engine's sqlite3_complete calls the text
// from `from` complete (so a trigger's BEGIN ... END body with its inner ";" is one statement);
// the script's end when there is none. Empty statements (a lone ";") before it are passed over
// as the engine passes over them. Used to step over a statement that failed to prepare.
qsizetype StatementEnd(QByteArrayView utf8, qsizetype from);

// The report of PRAGMA "schema".integrity_check: one line per result row. When the pragma fails
// to prepare or to run, the engine's message of that failure follows the rows read so far.
QStringList IntegrityCheck(sqlite3 *db, const QString &schema);

QString XMLTypeName(const QString &dataType);
// The type name that stands for a column without a declared type: "integer", "float", "text"
// or "BLOB" by storage class, empty for any other class.
QString StorageClassTypeName(int storageClass);

// The text of one of the engine's primary result codes. For any other code text is left as it
// was and the result is false.
bool ResultCodeText(int code, QString &text);
QString ResultCodeText(int code);

} // namespace dorvel::db
