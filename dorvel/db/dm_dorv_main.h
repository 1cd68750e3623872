// The data module: Dorvel's one engine connection, the databases open on it, the schema
// questions of the explorer and object windows, and the in-memory SQL history.
#pragma once

#include "data_folder.h"
#include "sqlite_library.h"

#include <sqlite3.h>

#include <QList>
#include <QString>
#include <QStringList>

namespace dorvel::db {

// One database of the connection: its schema alias ("main" for the first file) and its file.
struct TDatabase {
    QString Name;
    QString FileName;
};
using TDatabases = QList<TDatabase>;

// otColumn: a column of a table or view, as the object explorer lists it.
enum TObjectType : int { otDatabase, otTable, otView, otProcedure, otTrigger, otIndex, otFK, otColumn };

// One item of a name list: the object's name and its row count or owning table. The name is
// kept apart so that a name holding "=" stays unambiguous; text() is the "name=value" form.
struct NameValueItem {
    QString name;
    QString value;
    QString text() const { return name + QLatin1Char('=') + value; }
    bool operator==(const NameValueItem &) const = default;
};
using NameValueList = QList<NameValueItem>;

class Tdm_dorv_Main {
public:
    // What the program's entry shows, and the code it exits with, when no engine could be bound.
    static constexpr const char *LibraryNotFoundText = "SQLite library not found.";
    static constexpr int LibraryNotFoundExitCode = 1;
    static constexpr const char *HistoryFileName = "Dorvel.shf";

    // Binds the engine (libraryFileName) and loads the SQL history from dataFolder.
    explicit Tdm_dorv_Main(const QString &dataFolder = DataFolder(),
                           const QString &libraryFileName = QLatin1String(SQLiteLibraryFileName));
    ~Tdm_dorv_Main();
    Tdm_dorv_Main(const Tdm_dorv_Main &) = delete;
    Tdm_dorv_Main &operator=(const Tdm_dorv_Main &) = delete;

    // The check the program's entry makes before anything else: false means "SQLite library
    // not found." and exit code 1.
    bool EngineReady() const;
    const QString &dataFolder() const { return FDataFolder; }

    // The engine connection; null while no database is open.
    sqlite3 *Connection() const { return FConnection; }

    // Opens fileName as "main" when nothing is open, else attaches it under its file name
    // without the last extension; then rebuilds the database list. 0 or an engine result code.
    // An empty name only rebuilds the list.
    int AttachDatabase(const QString &fileName);
    // Index 0 closes the connection (all databases); another index detaches that database.
    // 0, or the engine's code of a DETACH that failed (the list is rebuilt either way).
    int DetachDatabase(int index);
    void DetachAll();

    // True while a transaction that a script opened (BEGIN) is neither committed nor rolled
    // back: closing the connection now would roll it back.
    bool InTransaction() const;
    // Ends that transaction with COMMIT or ROLLBACK. False when the engine refused (the
    // transaction stays open); the engine's message is then in LastErrorText().
    bool EndTransaction(bool commit);

    TDatabase GetDatabase(int index) const;
    // The index of the database with that alias (ignoring case, as the engine does); -1 when
    // none has it.
    int IndexOfDatabase(const QString &alias) const;
    unsigned DatabaseCount() const { return unsigned(FDBL.size()); }

    // "alias"."table", both quoted.
    QString GetTableName(int database, const QString &table) const;

    // Tables and views of a database with their row counts, triggers with their tables; sorted
    // by name. A count that cannot be read is 0.
    void GetTableNamesEx(int database, NameValueList &list) const;
    void GetViewNamesEx(int database, NameValueList &list) const;
    void GetTriggerNamesEx(int database, NameValueList &list) const;

    // The SQL text of one object, or of all objects of a database, each followed by ";\r\n\r\n".
    // Objects without SQL text (automatic indexes) contribute nothing.
    QString GetObjectDDL(int database, TObjectType type, const QString &name) const;
    QString GetDDL(int database) const;

    // The SQL history, newest entry first, as the lines of history_file.h.
    QStringList SQLHistoryBuffer;

private:
    void rebuildDatabaseList();
    bool schemaReadable(const QString &alias) const;
    void loadHistory();
    void getCountedNames(int database, const char *type, NameValueList &list) const;
    QString ddlOf(int database, const QString &condition) const;
    bool validIndex(int database) const { return database >= 0 && database < FDBL.size(); }

    QString FDataFolder;
    sqlite3 *FConnection = nullptr;
    TDatabases FDBL;
};

} // namespace dorvel::db
