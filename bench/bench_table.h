// The benches' sample table "bench": six columns (integer key, real, short code, medium text,
// integer with NULLs, short text with NULLs), filled in one statement.
#pragma once

#include "sqlite_api.h"

#include <QString>

#include <cstdio>

// Makes the table in file with rowCount rows; selectList gives the six values as expressions of
// x (1 to rowCount), so each bench chooses its own data.
inline bool buildBenchTable(const QString &file, int rowCount, const QString &selectList)
{
    namespace db = dorvel::db;
    sqlite3 *connection = nullptr;
    if (db::OpenDatabase(file, connection) != SQLITE_OK)
        return false;
    const QString sql = QStringLiteral(
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
        "create table bench(id integer primary key, amount real, code varchar(12), description text,"
        " quantity integer, note varchar(40));"
        "insert into bench with recursive c(x) as (select 1 union all select x + 1 from c where x < %1)"
        " select %2 from c;")
                            .arg(QString::number(rowCount), selectList);
    const bool built = db::ExecSQL(connection, sql) >= 0;
    if (!built)
        std::fprintf(stderr, "building the table failed: %s\n", qPrintable(db::LastErrorText()));
    db::CloseDatabase(connection);
    return built;
}
