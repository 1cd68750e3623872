// The data module: connection, database list, schema lists and SQL history.
#include "dm_dorv_main.h"

#include "history_file.h"
#include "sql_text.h"
#include "sqlite_api.h"

#include <QFile>
#include <QFileInfo>

namespace dorvel::db {

Tdm_dorv_Main::Tdm_dorv_Main(const QString &dataFolder, const QString &libraryFileName)
    : FDataFolder(dataFolder)
{
    // Binds the library before loading the history; a failed bind still yields a module, whose
    // EngineReady() is then false.
    LoadSQLiteLibrary(libraryFileName);
    loadHistory();
}

Tdm_dorv_Main::~Tdm_dorv_Main()
{
    DetachAll();
}

bool Tdm_dorv_Main::EngineReady() const
{
    return SQLiteLibraryLoaded();
}

void Tdm_dorv_Main::loadHistory()
{
    // Clears the history first, so a missing or unreadable history file leaves it empty.
    SQLHistoryBuffer.clear();
    QFile file(FDataFolder + QLatin1String(HistoryFileName));
    if (!file.open(QIODevice::ReadOnly))
        return;
    SQLHistoryBuffer = HistoryLinesFromFile(file.readAll());
}

int Tdm_dorv_Main::AttachDatabase(const QString &fileName)
{
    // Without a bound engine, returns at once and leaves the list untouched.
    if (!SQLite().sqlite3_open)
        return SQLITE_MISUSE;
    FDBL.clear();
    int result = SQLITE_OK;
    if (!FConnection) {
        result = OpenDatabase(fileName, FConnection);
    } else if (fileName.isEmpty()) {
        // Refresh only: attaching '' would add a hidden temporary schema under an empty alias.
        result = SQLITE_ERROR;
    } else {
        // Uses the file name without its last extension as the alias, e.g. "/data/sales.v2.db"
        // attaches as "sales.v2".
        const QString alias = QFileInfo(fileName).completeBaseName();
        const QString sql = QStringLiteral("ATTACH DATABASE %1 AS %2")
                                .arg(QuoteLiteral(fileName), QuoteIdentifier(alias));
        result = SQLite().sqlite3_exec(FConnection, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    // Runs on every path; the empty-name refresh returns SQLITE_ERROR even though it rebuilds the
    // list, and DetachDatabase ignores that code.
    rebuildDatabaseList();
    // A file that opens but cannot be listed is not a database: nothing stays open. An open
    // that already failed keeps the engine's own code.
    if (FDBL.isEmpty() && FConnection) {
        // Closes only when the list is empty; an attached file that fails the schema check while
        // "main" is readable is just left out, and the connection stays open.
        CloseDatabase(FConnection);
        if (result == SQLITE_OK)
            result = SQLITE_CORRUPT;
    }
    return result;
}

void Tdm_dorv_Main::rebuildDatabaseList()
{
    FDBL.clear();
    if (!FConnection)
        return;
    const auto &api = SQLite();
    sqlite3_stmt *stmt = nullptr;
    PrepareSQL(FConnection, QStringLiteral("PRAGMA database_list;"), stmt);
    if (!stmt)
        return;
    while (api.sqlite3_step(stmt) == SQLITE_ROW) {
        const QString file = NameText(api.sqlite3_column_text(stmt, 2));
        const QString alias = NameText(api.sqlite3_column_text(stmt, 1));
        // The temporary schema and in-memory databases have no file and are not listed.
        if (!file.isEmpty() && QFileInfo(file).isFile())
            FDBL.append({alias, file});
    }
    FinalizeSQL(stmt);
    // Listing does not read a database's schema, so a file that is not a database would pass;
    // a database whose schema the engine cannot read is left out.
    FDBL.removeIf([this](const TDatabase &database) { return !schemaReadable(database.Name); });
}

bool Tdm_dorv_Main::schemaReadable(const QString &alias) const
{
    sqlite3_stmt *stmt = nullptr;
    // Preparing a statement has to read that schema, so one that prepares proves the schema
    // readable; it is never stepped.
    PrepareSQL(FConnection, QStringLiteral("select 1 from %1.sqlite_master").arg(QuoteIdentifier(alias)), stmt);
    const bool readable = stmt != nullptr;
    FinalizeSQL(stmt);
    return readable;
}

int Tdm_dorv_Main::DetachDatabase(int index)
{
    int result = SQLITE_OK;
    // Closing the connection removes every attached database too; an index that is neither 0 nor
    // valid only refreshes the list.
    if (index == 0) {
        CloseDatabase(FConnection);
    } else if (validIndex(index) && FConnection) {
        const QString sql = QStringLiteral("DETACH DATABASE %1").arg(QuoteIdentifier(FDBL[index].Name));
        result = SQLite().sqlite3_exec(FConnection, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    AttachDatabase(QString());
    return result;
}

bool Tdm_dorv_Main::InTransaction() const
{
    const auto &api = SQLite();
    // sqlite3_get_autocommit returns 0 only inside an explicit transaction; a function the library
    // does not provide counts as no transaction.
    return FConnection && api.sqlite3_get_autocommit && api.sqlite3_get_autocommit(FConnection) == 0;
}

bool Tdm_dorv_Main::EndTransaction(bool commit)
{
    if (!InTransaction())
        return true;
    // Reports success only when the statement ran and autocommit is back on, so a COMMIT that
    // leaves the transaction open still counts as refused.
    return ExecSQL(FConnection, commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")) >= 0
           && !InTransaction();
}

void Tdm_dorv_Main::DetachAll()
{
    CloseDatabase(FConnection);
    FDBL.clear();
}

TDatabase Tdm_dorv_Main::GetDatabase(int index) const
{
    // An invalid index gives an empty TDatabase, so GetTableName then quotes an empty alias.
    return validIndex(index) ? FDBL[index] : TDatabase{};
}

int Tdm_dorv_Main::IndexOfDatabase(const QString &alias) const
{
    // Searches in list order and returns the first alias that matches.
    for (int i = 0; i < FDBL.size(); ++i)
        if (FDBL[i].Name.compare(alias, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString Tdm_dorv_Main::GetTableName(int database, const QString &table) const
{
    return QuoteIdentifier(GetDatabase(database).Name) + QLatin1Char('.') + QuoteIdentifier(table);
}

void Tdm_dorv_Main::getCountedNames(int database, const char *type, NameValueList &list) const
{
    list.clear();
    if (!validIndex(database))
        return;
    const QString alias = QuoteIdentifier(FDBL[database].Name);
    QueryList names;
    QueryNameList(FConnection,
                QStringLiteral("select name from %1.sqlite_master where type=%2 order by name")
                    .arg(alias, QuoteLiteral(QLatin1String(type))),
                names, QStringLiteral("="));
    for (const QueryListItem &item : names) {
        // count keeps 0 when the value cannot be read as a 64-bit integer, so an unreadable table
        // shows 0.
        std::int64_t count = 0;
        QueryValue(FConnection, QStringLiteral("select count(*) from %1.%2").arg(alias, QuoteIdentifier(item.text)))
            .toInt64(count);
        list.append({item.text, QString::number(count)});
    }
}

void Tdm_dorv_Main::GetTableNamesEx(int database, NameValueList &list) const
{
    getCountedNames(database, "table", list);
}

void Tdm_dorv_Main::GetViewNamesEx(int database, NameValueList &list) const
{
    getCountedNames(database, "view", list);
}

void Tdm_dorv_Main::GetTriggerNamesEx(int database, NameValueList &list) const
{
    list.clear();
    if (!validIndex(database))
        return;
    // Without a separator the trigger's name comes attached to its table's name, so neither
    // has to be split out of a joined text.
    QueryList rows;
    QueryNameList(FConnection,
                QStringLiteral("select name, tbl_name from %1.sqlite_master where type='trigger' order by name")
                    .arg(QuoteIdentifier(FDBL[database].Name)),
                rows, QString());
    for (const QueryListItem &row : rows) {
        // Keeps only rows whose object holds a QString; that string becomes the item's name and
        // the row's text its value.
        if (const auto *name = std::get_if<QString>(&row.object))
            list.append({*name, row.text});
    }
}

QString Tdm_dorv_Main::ddlOf(int database, const QString &condition) const
{
    if (!validIndex(database))
        return QString();
    QueryList rows;
    QueryNameList(FConnection,
                QStringLiteral("select sql from %1.sqlite_master%2").arg(QuoteIdentifier(FDBL[database].Name), condition),
                rows, QString());
    QString ddl;
    for (const QueryListItem &row : rows) {
        // Skipping empty texts keeps objects without SQL from adding a bare separator.
        if (!row.text.isEmpty())
            ddl += row.text + QLatin1String(";\r\n\r\n");
    }
    return ddl;
}

QString Tdm_dorv_Main::GetObjectDDL(int database, TObjectType, const QString &name) const
{
    // Selects the object by name alone; the type argument plays no part in the query.
    return ddlOf(database, QStringLiteral(" where name=%1").arg(QuoteLiteral(name)));
}

QString Tdm_dorv_Main::GetDDL(int database) const
{
    return ddlOf(database, QString());
}

} // namespace dorvel::db
