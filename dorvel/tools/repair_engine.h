// The repair's own access to database files: a connection that stands in for the collations and
// functions a file's schema names but the engine lacks (and tells when a stand-in was called),
// statements, the schema rows of a file and the shape of one table as the repair reads it.
// Names and SQL texts stay bytes, as the file holds them.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace dorvel::tools::repair {

// A name as a quoted identifier: "name" with inner double quotes doubled.
QByteArray Quoted(const QByteArray &name);

struct TStandIn;

class TConnection {
public:
    // Opens fileName (an engine connection; a file that does not exist is created).
    explicit TConnection(const QString &fileName);
    ~TConnection();
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;

    sqlite3 *handle() const { return FDb; }
    explicit operator bool() const { return FDb != nullptr; }
    QString errorText() const;

    // A damaged file: a schema whose objects point past the end of the file still loads, so
    // everything it lists can be tried.
    void tolerateDamagedSchema();
    // From now on a collation or function that the schema names and the engine lacks gets a
    // stand-in, so that the schema parses and rows can be copied. What the engine computes with
    // a stand-in is not what the program that made the file computed: calledStandIns() tells
    // which ones were called, and for which object.
    void useStandIns();
    // The object that the next statements make or check, named by calledStandIns().
    void setActivity(const QByteArray &object) { FActivity = object; }
    // The stand-ins that were called, e.g. "the collation nocase_de (for \"by_name\")".
    QStringList calledStandIns() const;

    // Compiles the first statement of sql; null on failure (errorText says why).
    sqlite3_stmt *prepare(const QByteArray &sql);
    // Runs every statement of sql; false at the first that fails.
    bool exec(const QByteArray &sql);

private:
    sqlite3_stmt *prepareText(const char *text, int length, const char **tail);
    bool standInFor(const QByteArray &message);
    static void collationNeeded(void *self, sqlite3 *db, int textRepresentation, const char *name);
    TStandIn *addStandIn(const QByteArray &name, bool collation);

    sqlite3 *FDb = nullptr;
    bool FStandIns = false;
    QByteArray FActivity;
    QList<std::shared_ptr<TStandIn>> FStandInList;
};

// One prepared statement, finalized with the object.
class TStatement {
public:
    TStatement(TConnection &connection, const QByteArray &sql) : FStmt(connection.prepare(sql)) {}
    ~TStatement();
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    sqlite3_stmt *handle() const { return FStmt; }
    explicit operator bool() const { return FStmt != nullptr; }
    int step() const;
    void reset() const;
    QByteArray bytes(int column) const;
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }
    qint64 integer(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt *FStmt = nullptr;
};

// One row of sqlite_master.
struct TSchemaObject {
    QByteArray Type;
    QByteArray Name;
    QByteArray TableName;
    qint64 RootPage = 0;
    QByteArray Sql;
    bool SqlNull = true; // automatic indexes have no SQL text

    bool isTable() const { return Type == "table"; }
    bool isVirtual() const { return isTable() && Sql.simplified().toLower().startsWith("create virtual table"); }
    // A table with rows of its own (virtual tables keep theirs elsewhere).
    bool hasRows() const { return isTable() && !isVirtual(); }
    bool isInternal() const { return Name.toLower().startsWith("sqlite_"); }
    bool sameDefinition(const TSchemaObject &other) const
    {
        return Type == other.Type && Name == other.Name && TableName == other.TableName && Sql == other.Sql &&
               SqlNull == other.SqlNull;
    }
};

// The schema rows of a file in their order, as far as they can be read; complete tells whether
// the read reached the end.
QList<TSchemaObject> ReadSchema(TConnection &connection, bool &complete);

// How the repair reads and writes one table's rows.
struct TTableShape {
    QByteArray Name;        // as the schema holds it
    bool WithoutRowid = false;
    QByteArray Rowid;       // _rowid_, rowid or oid: the first name that no column takes; empty
                            // when columns take all three and hide the rowid
    QList<QByteArray> Plain;  // the columns a row is written with, quoted
    QList<QByteArray> Stored; // every column the file holds (the plain ones and stored generated ones), quoted
    QList<QByteArray> Key;    // a table without rowid: its primary key columns in key order, quoted

    bool rowidHidden() const { return !WithoutRowid && Rowid.isEmpty(); }
    // Why such a table cannot be rebuilt: its rows could not keep their rowids.
    QString rowidHiddenText() const;
    // The key columns: the rowid, or the primary key of a table without rowid (empty when the
    // rowid is hidden).
    QByteArray keyList() const;
    // "select key, columns from main.table" without order.
    QByteArray select(const QList<QByteArray> &columns) const;
};

// The shape of a table of the file; false with error set when its columns cannot be read.
bool ReadTableShape(TConnection &connection, const QByteArray &table, TTableShape &shape, QString &error);

// A table's row count, -1 when the engine cannot give it. notIndexed counts on the table
// itself (a damaged index would give a wrong count).
qint64 CountRows(TConnection &connection, const QByteArray &table, bool notIndexed);

// What a file keeps in its header besides the schema, and its journal mode.
struct TFileSettings {
    qint64 PageSize = 0;
    qint64 AutoVacuum = 0;
    QByteArray Encoding; // UTF-8, UTF-16le or UTF-16be
    qint64 UserVersion = 0;
    qint64 ApplicationId = 0;
    bool Wal = false;

    static TFileSettings Read(TConnection &connection);
    // The settings a new file takes before its first table: page size, auto-vacuum, encoding.
    QList<QByteArray> creationPragmas() const;
    // The ones the dump leaves out and the rebuilt file takes afterwards.
    QByteArray laterPragmas() const;
};

// The first column of the first row of sql, empty when there is none.
QByteArray QueryBytes(TConnection &connection, const QByteArray &sql);

// Display form of a name from the file.
inline QString Display(const QByteArray &name)
{
    return QString::fromUtf8(name);
}

} // namespace dorvel::tools::repair
