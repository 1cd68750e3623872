// A statement finalized at the end of its scope.
#include "prepared_statement.h"

#include "sqlite_library.h"

namespace dorvel::db {

TPreparedStatement::TPreparedStatement(sqlite3 *db, const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    // With a null db, or when preparing fails, FStmt ends up null and ok() turns false. Only the
    // first statement of sql is compiled; the tail pointer is not asked for.
    if (!db || SQLite().sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &FStmt, nullptr) != SQLITE_OK) {
        if (FStmt)
            SQLite().sqlite3_finalize(FStmt);
        FStmt = nullptr;
    }
}

TPreparedStatement::~TPreparedStatement()
{
    // Copying is deleted, so each prepared statement is finalized exactly once, here.
    if (FStmt)
        SQLite().sqlite3_finalize(FStmt);
}

void TPreparedStatement::Bind(int first, const TExactValues &values)
{
    if (!FStmt)
        return;
    for (std::size_t i = 0; i < values.size(); ++i)
        BindValue(FStmt, first + int(i), values[i]);
}

int TPreparedStatement::Step()
{
    return FStmt ? SQLite().sqlite3_step(FStmt) : SQLITE_MISUSE;
}

} // namespace dorvel::db
