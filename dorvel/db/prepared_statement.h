// One statement prepared on a connection, finalized when it goes out of scope.
#pragma once

#include "exact_value.h"

#include <sqlite3.h>

#include <QString>

namespace dorvel::db {

class TPreparedStatement {
public:
    // Prepares the first statement of sql; ok() tells whether that worked.
    TPreparedStatement(sqlite3 *db, const QString &sql);
    ~TPreparedStatement();
    TPreparedStatement(const TPreparedStatement &) = delete;
    TPreparedStatement &operator=(const TPreparedStatement &) = delete;

    bool ok() const { return FStmt != nullptr; }
    sqlite3_stmt *get() const { return FStmt; }
    // Binds values to the parameters first, first + 1, ... (nothing when not prepared).
    void Bind(int first, const TExactValues &values);
    // sqlite3_step; SQLITE_MISUSE when not prepared.
    int Step();

private:
    sqlite3_stmt *FStmt = nullptr;
};

} // namespace dorvel::db
