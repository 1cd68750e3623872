/*
 * Holds the low-level pieces of the repair. It provides a SQLite connection that can go on
 * preparing statements when the schema names collations or functions the engine lacks, a statement
 * owner, and readers of the schema, of a table's columns and key, of row counts, and of the file
 * settings a rebuilt file copies. Once useStandIns is on, each collation the engine asks for gets
 * a TStandIn that orders by bytes. Each unknown function named in a prepare error gets one that
 * returns null. Each TStandIn records whether it was called and for which object, through a
 * pointer to the connection's FActivity, so calledStandIns can list them.
 */
#include "repair_engine.h"

#include "sqlite_library.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace dorvel::tools::repair {

using db::SQLite;

struct TStandIn {
    QByteArray Name;
    bool Collation = false;
    const QByteArray *Activity = nullptr; // the connection's current object
    bool Called = false;
    QByteArray CalledFor;

    // Only the object of the first call is kept; later calls just leave Called set.
    void called()
    {
        if (!Called && Activity)
            CalledFor = *Activity;
        Called = true;
    }
};

namespace {

// A stand-in collation orders by bytes; a stand-in function gives null.
int compareStandIn(void *standIn, int leftLength, const void *left, int rightLength, const void *right)
{
    static_cast<TStandIn *>(standIn)->called();
    const int common = std::min(leftLength, rightLength);
    const int order = common > 0 ? std::memcmp(left, right, std::size_t(common)) : 0;
    // Bytes compare over the common prefix, then the shorter value sorts first, so "ab" comes
    // before "abc".
    return order != 0 ? order : leftLength - rightLength;
}

void callStandIn(sqlite3_context *context, int, sqlite3_value **)
{
    static_cast<TStandIn *>(SQLite().sqlite3_user_data(context))->called();
    SQLite().sqlite3_result_null(context);
}

} // namespace

QByteArray Quoted(const QByteArray &name)
{
    // Embedded quotes are doubled, so a"b becomes "a""b".
    return '"' + QByteArray(name).replace('"', "\"\"") + '"';
}

TConnection::TConnection(const QString &fileName)
{
    // sqlite3_open can hand back a handle even when it fails. That handle is closed and FDb stays
    // null, which errorText and the other members check.
    if (SQLite().sqlite3_open(QFile::encodeName(fileName).constData(), &FDb) != SQLITE_OK) {
        if (FDb)
            SQLite().sqlite3_close(FDb);
        FDb = nullptr;
        return;
    }
    // Waits up to 1000 ms on a locked file before reporting busy.
    SQLite().sqlite3_busy_timeout(FDb, 1000);
}

TConnection::~TConnection()
{
    if (!FDb)
        return;
    // sqlite3_close_v2 is used when the loaded library provides it; it defers the close while
    // statements remain open.
    if (SQLite().sqlite3_close_v2)
        SQLite().sqlite3_close_v2(FDb);
    else
        SQLite().sqlite3_close(FDb);
}

QString TConnection::errorText() const
{
    return FDb ? QString::fromUtf8(SQLite().sqlite3_errmsg(FDb)) : QStringLiteral("the file could not be opened");
}

void TConnection::tolerateDamagedSchema()
{
    exec("pragma writable_schema=on");
}

void TConnection::useStandIns()
{
    if (!FDb || FStandIns)
        return;
    FStandIns = true;
    // Registered once per connection. SQLite calls the callback whenever a statement needs a
    // collation the connection does not have.
    SQLite().sqlite3_collation_needed(FDb, this, &TConnection::collationNeeded);
}

QStringList TConnection::calledStandIns() const
{
    QStringList called;
    for (const auto &standIn : FStandInList) {
        if (!standIn->Called)
            continue;
        // For example, the result reads: the collation nocase2 (for "t1").
        QString text = QStringLiteral("the %1 %2").arg(standIn->Collation ? QStringLiteral("collation") : QStringLiteral("function"),
                                                      Display(standIn->Name));
        if (!standIn->CalledFor.isEmpty())
            text += QStringLiteral(" (for \"%1\")").arg(Display(standIn->CalledFor));
        called << text;
    }
    return called;
}

TStandIn *TConnection::addStandIn(const QByteArray &name, bool collation)
{
    // FStandInList owns each TStandIn for the connection's life, so the raw pointer handed to
    // SQLite as user data keeps pointing at a live object.
    auto standIn = std::make_shared<TStandIn>();
    standIn->Name = name;
    standIn->Collation = collation;
    standIn->Activity = &FActivity;
    FStandInList << standIn;
    return standIn.get();
}

void TConnection::collationNeeded(void *self, sqlite3 *db, int, const char *name)
{
    auto *connection = static_cast<TConnection *>(self);
    TStandIn *standIn = connection->addStandIn(QByteArray(name), true);
    // Registered under the exact name asked for, in UTF-8.
    SQLite().sqlite3_create_collation(db, name, SQLITE_UTF8, standIn, &compareStandIn);
}

// "no such function: f" when a statement names it, "unknown function: f()" when the schema
// that was read earlier names it.
bool TConnection::standInFor(const QByteArray &message)
{
    static const QRegularExpression unknown(QStringLiteral("^(?:no such function: (.+)|unknown function: (.+)\\(\\))$"));
    const QRegularExpressionMatch match = unknown.match(QString::fromUtf8(message));
    if (!match.hasMatch())
        return false;
    // Group 1 holds the name from a statement's message, group 2 the name from the schema's.
    QByteArray name = (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toUtf8();
    for (const auto &standIn : std::as_const(FStandInList)) {
        // If a function of that name was already added, the same error means something else.
        // Returning false ends the retries in prepareText.
        if (!standIn->Collation && standIn->Name.compare(name, Qt::CaseInsensitive) == 0)
            return false; // it has one: something else is wrong
    }
    TStandIn *standIn = addStandIn(name, false);
    // -1 accepts any number of arguments. SQLITE_DETERMINISTIC lets the function stand where the
    // engine only accepts deterministic functions.
    return SQLite().sqlite3_create_function(FDb, name.constData(), -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, standIn,
                                            &callStandIn, nullptr, nullptr) == SQLITE_OK;
}

sqlite3_stmt *TConnection::prepareText(const char *text, int length, const char **tail)
{
    if (!FDb)
        return nullptr;
    // Each failure may add one function and try again, so a statement naming three unknown
    // functions is prepared on the fourth attempt. The loop gives up after 100 attempts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        sqlite3_stmt *stmt = nullptr;
        if (SQLite().sqlite3_prepare_v2(FDb, text, length, &stmt, tail) == SQLITE_OK)
            return stmt;
        // Without useStandIns, or when the message names no unknown function, the first failure is
        // final.
        if (!FStandIns || !standInFor(QByteArray(SQLite().sqlite3_errmsg(FDb))))
            return nullptr;
    }
    return nullptr;
}

sqlite3_stmt *TConnection::prepare(const QByteArray &sql)
{
    return prepareText(sql.constData(), int(sql.size()), nullptr);
}

bool TConnection::exec(const QByteArray &sql)
{
    const char *rest = sql.constData();
    const char *const end = rest + sql.size();
    while (rest < end) {
        const char *tail = end;
        // tail is set to where the next statement begins.
        sqlite3_stmt *stmt = prepareText(rest, int(end - rest), &tail);
        if (!stmt) {
            if (SQLite().sqlite3_errcode(FDb) != SQLITE_OK)
                return false;
            // A null statement while the error code is SQLITE_OK means the text left held no
            // statement.
            break; // only blanks or comments were left
        }
        int result;
        // Rows are discarded; each statement runs to its end before the next is prepared.
        while ((result = SQLite().sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        SQLite().sqlite3_finalize(stmt);
        // A step error stops here, after the earlier statements have already run.
        if (result != SQLITE_DONE)
            return false;
        rest = tail;
    }
    return true;
}

TStatement::~TStatement()
{
    if (FStmt)
        SQLite().sqlite3_finalize(FStmt);
}

int TStatement::step() const
{
    // Without a statement, step gives SQLITE_MISUSE instead of stepping a null handle.
    return FStmt ? SQLite().sqlite3_step(FStmt) : SQLITE_MISUSE;
}

void TStatement::reset() const
{
    if (FStmt)
        SQLite().sqlite3_reset(FStmt);
}

QByteArray TStatement::bytes(int column) const
{
    const auto *text = reinterpret_cast<const char *>(SQLite().sqlite3_column_text(FStmt, column));
    // The bytes come without the terminator. NULL and empty text both give an empty array, and
    // isNull tells them apart.
    return text ? QByteArray(text, SQLite().sqlite3_column_bytes(FStmt, column)) : QByteArray();
}

qint64 TStatement::integer(int column) const
{
    return SQLite().sqlite3_column_int64(FStmt, column);
}

bool TStatement::isNull(int column) const
{
    return SQLite().sqlite3_column_type(FStmt, column) == SQLITE_NULL;
}

QList<TSchemaObject> ReadSchema(TConnection &connection, bool &complete)
{
    QList<TSchemaObject> objects;
    complete = false;
    // Entries come in rowid order, the order in which they were written.
    TStatement schema(connection, "select type, name, tbl_name, rootpage, sql from main.sqlite_master order by rowid");
    if (!schema)
        return objects;
    int result;
    while ((result = schema.step()) == SQLITE_ROW)
        objects.append({schema.bytes(0), schema.bytes(1), schema.bytes(2), schema.integer(3), schema.bytes(4), schema.isNull(4)});
    // complete is false when reading stopped on an error; the entries read up to that point are
    // still returned.
    complete = result == SQLITE_DONE;
    return objects;
}

QByteArray TTableShape::keyList() const
{
    return WithoutRowid ? Key.join(',') : Rowid;
}

QString TTableShape::rowidHiddenText() const
{
    return QStringLiteral("the table \"%1\" has columns named rowid, _rowid_ and oid, which hide its row ids; its rows "
                          "could not keep them.")
        .arg(Display(Name));
}

QByteArray TTableShape::select(const QList<QByteArray> &columns) const
{
    QList<QByteArray> list;
    // An empty key list, as when every rowid alias is hidden, selects only the given columns.
    if (!keyList().isEmpty())
        list << keyList();
    list << columns;
    return "select " + list.join(',') + " from main." + Quoted(Name);
}

bool ReadTableShape(TConnection &connection, const QByteArray &table, TTableShape &shape, QString &error)
{
    shape = TTableShape();
    shape.Name = table;
    QStringList names;
    QMap<qint64, QByteArray> key;
    {
        // table_xinfo tells generated columns apart (hidden 2: computed when read, 3: stored).
        TStatement xinfo(connection, "pragma main.table_xinfo(" + Quoted(table) + ")");
        // info is prepared only when table_xinfo fails; it gets an empty query otherwise.
        TStatement info(connection, xinfo ? QByteArray() : "pragma main.table_info(" + Quoted(table) + ")");
        const TStatement &columns = xinfo ? xinfo : info;
        while (columns.step() == SQLITE_ROW) {
            const QByteArray name = columns.bytes(1);
            // table_info has no hidden column, so every column then counts as ordinary. Hidden
            // values other than 0 and 3 go into neither list.
            const qint64 hidden = xinfo ? columns.integer(6) : 0;
            names << QString::fromUtf8(name).toLower();
            if (hidden == 0)
                shape.Plain << Quoted(name);
            if (hidden == 0 || hidden == 3)
                shape.Stored << Quoted(name);
            // A pk above zero is the column's place in the primary key. The map sorts by that
            // place, so Key follows the key's order rather than the table's column order.
            if (columns.integer(5) > 0)
                key.insert(columns.integer(5), Quoted(name));
        }
    }
    if (shape.Stored.isEmpty()) {
        error = QStringLiteral("the columns of the table \"%1\" could not be read (%2).").arg(Display(table), connection.errorText());
        return false;
    }
    // The first alias not taken by a column becomes the rowid expression. With all three taken,
    // Rowid stays empty.
    for (const char *alias : {"_rowid_", "rowid", "oid"}) {
        if (!names.contains(QLatin1String(alias))) {
            shape.Rowid = alias;
            break;
        }
    }
    // The engine says whether the table has rowids; an older engine is asked for the rowid.
    TStatement list(connection, "pragma main.table_list(" + Quoted(table) + ")");
    // Column 4 of table_list is set for a table declared without rowid.
    if (list && list.step() == SQLITE_ROW)
        shape.WithoutRowid = list.integer(4) != 0;
    else if (!shape.Rowid.isEmpty())
        shape.WithoutRowid = !TStatement(connection, "select " + shape.Rowid + " from main." + Quoted(table));
    if (shape.WithoutRowid) {
        shape.Key = key.values();
        shape.Rowid.clear();
    }
    return true;
}

qint64 CountRows(TConnection &connection, const QByteArray &table, bool notIndexed)
{
    // "not indexed" makes the count read the table itself rather than an index of it.
    TStatement count(connection, "select count(*) from main." + Quoted(table) + (notIndexed ? " not indexed" : ""));
    // -1 tells a failure apart from an empty table.
    if (!count || count.step() != SQLITE_ROW)
        return -1;
    return count.integer(0);
}

TFileSettings TFileSettings::Read(TConnection &connection)
{
    TFileSettings settings;
    settings.PageSize = QueryBytes(connection, "pragma main.page_size").toLongLong();
    settings.AutoVacuum = QueryBytes(connection, "pragma main.auto_vacuum").toLongLong();
    settings.Encoding = QueryBytes(connection, "pragma main.encoding");
    settings.UserVersion = QueryBytes(connection, "pragma main.user_version").toLongLong();
    settings.ApplicationId = QueryBytes(connection, "pragma main.application_id").toLongLong();
    settings.Wal = QueryBytes(connection, "pragma main.journal_mode").toLower() == "wal";
    return settings;
}

QList<QByteArray> TFileSettings::creationPragmas() const
{
    QList<QByteArray> pragmas;
    // Only values the engine can have given: they go into SQL text.
    if (PageSize >= 512 && PageSize <= 65536 && (PageSize & (PageSize - 1)) == 0)
        pragmas << "pragma page_size=" + QByteArray::number(PageSize);
    if (AutoVacuum >= 0 && AutoVacuum <= 2)
        pragmas << "pragma auto_vacuum=" + QByteArray::number(AutoVacuum);
    if (Encoding == "UTF-8" || Encoding == "UTF-16le" || Encoding == "UTF-16be")
        pragmas << "pragma encoding='" + Encoding + "'";
    return pragmas;
}

QByteArray TFileSettings::laterPragmas() const
{
    // The application id is cast to a signed 32-bit value, so 4294967295 is written as -1.
    QByteArray pragmas = "pragma user_version=" + QByteArray::number(UserVersion) +
                         "; pragma application_id=" + QByteArray::number(qint32(ApplicationId));
    if (Wal)
        pragmas += "; pragma journal_mode=wal";
    return pragmas;
}

QByteArray QueryBytes(TConnection &connection, const QByteArray &sql)
{
    TStatement query(connection, sql);
    // Only the first column of the first row is returned; no row or a failed prepare gives empty
    // bytes.
    return query && query.step() == SQLITE_ROW ? query.bytes(0) : QByteArray();
}

} // namespace dorvel::tools::repair
