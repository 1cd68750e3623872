// The statement object (":sqlite3:vm"): stepping, binding, column access and the row iterators.
#include <climits>

#include "sqlite_objects.h"

namespace lsqlite3 {

namespace {

// Unlike checkStatement this accepts a finalized object, which __gc, __tostring and isopen need.
Statement* toStatement(lua_State* L, int index) {
    return static_cast<Statement*>(luaL_checkudata(L, index, kStatementMeta));
}

// A statement that SQLite is not stepping right now: a callback must not reset, rebind,
// finalize or re-enter the statement whose step called it.
Statement* checkIdleStatement(lua_State* L, int index) {
    // The closed check runs first, so a finalized statement raises that error before `running` is
    // looked at.
    Statement* stmt = checkStatement(L, index);
    if (stmt->running)
        luaL_error(L, "sqlite virtual machine is running: it cannot be used from its own callback");
    return stmt;
}

// `running` is set only across sqlite3_step, so a user function or hook called during the step
// that reaches this statement is stopped by checkIdleStatement; the row fields are recorded after
// the ActiveCall scope ends.
int stepStatement(lua_State* L, Statement* stmt) {
    int rc;
    {
        ActiveCall call(stmt->db, L);
        stmt->running = true;
        rc = sqlite3_step(stmt->handle);
        stmt->running = false;
    }
    // The row accessors rely on these two fields: a 3-column SELECT that returns ROW leaves
    // rowColumns 3, while DONE or an error leaves 0.
    stmt->hasRow = rc == SQLITE_ROW;
    stmt->rowColumns = stmt->hasRow ? sqlite3_data_count(stmt->handle) : 0;
    return rc;
}

// Called after reset and finalize, so the get_* methods raise "misuse of function" instead of
// reading a row that no longer exists.
void forgetRow(Statement* stmt) {
    stmt->hasRow = false;
    stmt->rowColumns = 0;
}

// Steps once for an iterator; true with a row. At the end a hidden statement is finalized and
// a user statement is reset (bindings kept). A failed step raises the connection's message.
bool stepIterator(lua_State* L, Statement* stmt) {
    // This outer ActiveCall also covers the finalize calls below; stepStatement opens a nested one
    // for the step itself.
    ActiveCall call(stmt->db, L);
    const int rc = stepStatement(L, stmt);
    if (rc == SQLITE_ROW)
        return true;
    // The connection is looked up now because finalizeStatement clears stmt->handle, and the error
    // message is needed afterwards.
    sqlite3* connection = sqlite3_db_handle(stmt->handle);
    if (rc == SQLITE_DONE) {
        if (!stmt->temporary) {
            // A user statement is reset so that a later loop starts again from the first row;
            // sqlite3_reset leaves the bindings in place.
            sqlite3_reset(stmt->handle);
            return false;
        }
        // A finalize that does not return OK falls through to the error path below.
        if (finalizeStatement(stmt) == SQLITE_OK)
            return false;
    }
    // The message is copied onto the Lua stack before the hidden statement is finalized, so it
    // reports the failed step.
    lua_pushstring(L, sqlite3_errmsg(connection));
    if (stmt->temporary)
        finalizeStatement(stmt);
    lua_error(L);
    // lua_error does not return; this line only ends the function formally.
    return false;
}

// hasRow is false before the first step, after DONE or an error, and after reset or finalize.
void requireRow(lua_State* L, Statement* stmt) {
    if (!stmt->hasRow)
        luaL_error(L, "misuse of function");
}

// A 0-based column index checked against the current row's column count.
int checkRowColumn(lua_State* L, Statement* stmt, int argIndex) {
    // With 3 columns only 0..2 pass; with no current row rowColumns is 0, so every index fails and
    // get_name and get_type need a row too.
    const lua_Integer column = luaL_checkinteger(L, argIndex);
    if (column < 0 || column >= stmt->rowColumns)
        luaL_error(L, "index out of range [0..%d]", stmt->rowColumns - 1);
    return static_cast<int>(column);
}

void checkBindIndex(lua_State* L, Statement* stmt, lua_Integer index) {
    // A statement without parameters has count 0, so every index raises with the range "[1..0]".
    const int count = sqlite3_bind_parameter_count(stmt->handle);
    if (index < 1 || index > count)
        luaL_error(L, "bind index out of range [1..%d]", count);
}

void pushDeclaredType(lua_State* L, sqlite3_stmt* handle, int column) {
    // SQLite gives no declared type (null) for an expression or a column without one; that case
    // becomes nil.
    const char* type = sqlite3_column_decltype(handle, column);
    if (type)
        lua_pushstring(L, type);
    else
        lua_pushnil(L);
}

void pushRowArray(lua_State* L, Statement* stmt) {
    // Column 0 lands at index 1, so the array follows Lua's 1-based convention.
    lua_createtable(L, stmt->rowColumns, 0);
    for (int i = 0; i < stmt->rowColumns; ++i) {
        pushColumn(L, stmt->handle, i);
        lua_rawseti(L, -2, i + 1);
    }
}

void pushRowByName(lua_State* L, Statement* stmt) {
    lua_createtable(L, 0, stmt->rowColumns);
    for (int i = 0; i < stmt->rowColumns; ++i) {
        pushColumn(L, stmt->handle, i);
        // Columns sharing a name use the same key, so the later column overwrites the earlier one.
        lua_setfield(L, -2, sqlite3_column_name(stmt->handle, i));
    }
}

int pushRowValues(lua_State* L, Statement* stmt) {
    // Grows the stack for wide rows; the returned count is the number of Lua results.
    luaL_checkstack(L, stmt->rowColumns, "too many columns");
    for (int i = 0; i < stmt->rowColumns; ++i)
        pushColumn(L, stmt->handle, i);
    return stmt->rowColumns;
}

int stmtGc(lua_State* L) {
    Statement* stmt = toStatement(L, 1);
    // Skipped when the statement is already finalized, detached from its database, or in the
    // middle of its own step.
    if (stmt->handle && stmt->db && !stmt->running) {
        ActiveCall call(stmt->db, L);
        finalizeStatement(stmt);
    }
    return 0;
}

int stmtToString(lua_State* L) {
    Statement* stmt = toStatement(L, 1);
    // Prints the address of the userdata record, not that of the SQLite statement.
    if (stmt->handle)
        lua_pushfstring(L, "sqlite virtual machine (%p)", static_cast<void*>(stmt));
    else
        lua_pushliteral(L, "sqlite virtual machine (closed)");
    return 1;
}

int stmtIsOpen(lua_State* L) {
    lua_pushboolean(L, toStatement(L, 1)->handle != nullptr);
    return 1;
}

int stmtStep(lua_State* L) {
    Statement* stmt = checkIdleStatement(L, 1);
    // Returns the raw result code (ROW, DONE or an error code) and never raises for a failed step.
    lua_pushinteger(L, stepStatement(L, stmt));
    return 1;
}

int stmtReset(lua_State* L) {
    Statement* stmt = checkIdleStatement(L, 1);
    {
        ActiveCall call(stmt->db, L);
        sqlite3_reset(stmt->handle);
    }
    forgetRow(stmt);
    // Pushes the connection's current error code after the reset, not the value sqlite3_reset
    // returned.
    lua_pushinteger(L, sqlite3_errcode(sqlite3_db_handle(stmt->handle)));
    return 1;
}

int stmtFinalize(lua_State* L) {
    Statement* stmt = checkIdleStatement(L, 1);
    ActiveCall call(stmt->db, L);
    // Afterwards the object is closed: checkStatement rejects it and only isopen, __tostring and
    // __gc still work.
    lua_pushinteger(L, finalizeStatement(stmt));
    return 1;
}

int stmtColumns(lua_State* L) {
    // The column count is known from the prepared SQL, so no current row is needed.
    lua_pushinteger(L, sqlite3_column_count(checkStatement(L, 1)->handle));
    return 1;
}

int stmtBind(lua_State* L) {
    Statement* stmt = checkIdleStatement(L, 1);
    const lua_Integer index = luaL_checkinteger(L, 2);
    // The index is range-checked first, so a bad index raises; the value comes from argument 3,
    // and a missing one binds NULL.
    checkBindIndex(L, stmt, index);
    lua_pushinteger(L, bindLuaValue(L, stmt->handle, static_cast<int>(index), 3));
    return 1;
}

int stmtBindBlob(lua_State* L) {
    Statement* stmt = checkIdleStatement(L, 1);
    const lua_Integer index = luaL_checkinteger(L, 2);
    size_t length = 0;
    const char* bytes = checkTextOrNumber(L, 3, &length);
    // Indexes outside int range become -1, so SQLite rejects them with SQLITE_RANGE instead of a
    // truncated cast landing on a valid parameter; unlike bind, a bad index here returns a code.
    const int parameter = (index < 0 || index > INT_MAX) ? -1 : static_cast<int>(index);
    lua_pushinteger(L, sqlite3_bind_blob64(stmt->handle, parameter, bytes, length, SQLITE_TRANSIENT));
    return 1;
}

int stmtBindValues(lua_State* L) {
    Statement* stmt = checkIdleStatement(L, 1);
    // Every parameter must be supplied: a statement with 2 parameters needs exactly bind_values(a,
    // b).
    const int given = lua_gettop(L) - 1;
    const int expected = sqlite3_bind_parameter_count(stmt->handle);
    if (given != expected)
        return luaL_error(L, "incorrect number of parameters to bind (%d given, %d to bind)", given,
                          expected);
    for (int i = 1; i <= expected; ++i) {
        const int rc = bindLuaValue(L, stmt->handle, i, i + 1);
        // Returns the first failing code; the parameters before it remain bound.
        if (rc != SQLITE_OK) {
            lua_pushinteger(L, rc);
            return 1;
        }
    }
    lua_pushinteger(L, SQLITE_OK);
    return 1;
}

int stmtBindNames(lua_State* L) {
    Statement* stmt = checkIdleStatement(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_pushinteger(L, bindByNames(L, stmt->handle, 2));
    return 1;
}

int stmtBindParameterCount(lua_State* L) {
    lua_pushinteger(L, sqlite3_bind_parameter_count(checkStatement(L, 1)->handle));
    return 1;
}

int stmtBindParameterName(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    const lua_Integer index = luaL_checkinteger(L, 2);
    checkBindIndex(L, stmt, index);
    const char* name = sqlite3_bind_parameter_name(stmt->handle, static_cast<int>(index));
    // A nameless "?" parameter has no name, so the call returns no value.
    if (!name)
        return 0;
    lua_pushstring(L, name);
    return 1;
}

int stmtGetValue(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    requireRow(L, stmt);
    pushColumn(L, stmt->handle, checkRowColumn(L, stmt, 2));
    return 1;
}

int stmtGetValues(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    requireRow(L, stmt);
    pushRowArray(L, stmt);
    return 1;
}

int stmtGetUnpackedValues(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    requireRow(L, stmt);
    return pushRowValues(L, stmt);
}

int stmtGetNamedValues(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    requireRow(L, stmt);
    pushRowByName(L, stmt);
    return 1;
}

int stmtGetName(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    // No requireRow here, but checkRowColumn still fails when there is no current row, because
    // rowColumns is then 0.
    lua_pushstring(L, sqlite3_column_name(stmt->handle, checkRowColumn(L, stmt, 2)));
    return 1;
}

int stmtGetType(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    pushDeclaredType(L, stmt->handle, checkRowColumn(L, stmt, 2));
    return 1;
}

int stmtGetNames(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    // Names come from sqlite3_column_count, so they are available before the first step.
    const int count = sqlite3_column_count(stmt->handle);
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        lua_pushstring(L, sqlite3_column_name(stmt->handle, i));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int stmtGetUnpackedNames(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    const int count = sqlite3_column_count(stmt->handle);
    luaL_checkstack(L, count, "too many columns");
    for (int i = 0; i < count; ++i)
        lua_pushstring(L, sqlite3_column_name(stmt->handle, i));
    return count;
}

int stmtGetTypes(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    const int count = sqlite3_column_count(stmt->handle);
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        pushDeclaredType(L, stmt->handle, i);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int stmtGetUnpackedTypes(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    const int count = sqlite3_column_count(stmt->handle);
    luaL_checkstack(L, count, "too many columns");
    for (int i = 0; i < count; ++i)
        pushDeclaredType(L, stmt->handle, i);
    return count;
}

int stmtGetNamedTypes(lua_State* L) {
    Statement* stmt = checkStatement(L, 1);
    const int count = sqlite3_column_count(stmt->handle);
    lua_createtable(L, 0, count);
    for (int i = 0; i < count; ++i) {
        pushDeclaredType(L, stmt->handle, i);
        // Duplicate column names overwrite one another, as in pushRowByName.
        lua_setfield(L, -2, sqlite3_column_name(stmt->handle, i));
    }
    return 1;
}

int stmtLastInsertRowid(lua_State* L) {
    // Reports the connection's last inserted rowid, which may come from any statement on that
    // connection.
    lua_pushinteger(L, sqlite3_last_insert_rowid(sqlite3_db_handle(checkStatement(L, 1)->handle)));
    return 1;
}

// Returns the iterator and the statement, for use as `for row in stmt:rows() do`; the generic for
// passes the statement back as the iterator's first argument.
int openStatementIterator(lua_State* L, lua_CFunction iterator) {
    checkStatement(L, 1);
    lua_pushcfunction(L, iterator);
    lua_pushvalue(L, 1);
    return 2;
}

int stmtRows(lua_State* L) { return openStatementIterator(L, guarded<iterateRows>); }
int stmtNamedRows(lua_State* L) { return openStatementIterator(L, guarded<iterateNamedRows>); }
int stmtUnpackedRows(lua_State* L) { return openStatementIterator(L, guarded<iterateUnpackedRows>); }

// idata, data, inames, itypes and type are aliases sharing the functions of the entries above
// them.
const luaL_Reg kStatementMethods[] = {
    {"isopen", guarded<stmtIsOpen>},
    {"step", guarded<stmtStep>},
    {"reset", guarded<stmtReset>},
    {"finalize", guarded<stmtFinalize>},
    {"columns", guarded<stmtColumns>},
    {"bind", guarded<stmtBind>},
    {"bind_blob", guarded<stmtBindBlob>},
    {"bind_values", guarded<stmtBindValues>},
    {"bind_names", guarded<stmtBindNames>},
    {"bind_parameter_count", guarded<stmtBindParameterCount>},
    {"bind_parameter_name", guarded<stmtBindParameterName>},
    {"get_value", guarded<stmtGetValue>},
    {"get_values", guarded<stmtGetValues>},
    {"idata", guarded<stmtGetValues>},
    {"get_uvalues", guarded<stmtGetUnpackedValues>},
    {"get_named_values", guarded<stmtGetNamedValues>},
    {"data", guarded<stmtGetNamedValues>},
    {"get_name", guarded<stmtGetName>},
    {"get_type", guarded<stmtGetType>},
    {"get_names", guarded<stmtGetNames>},
    {"inames", guarded<stmtGetNames>},
    {"get_unames", guarded<stmtGetUnpackedNames>},
    {"get_types", guarded<stmtGetTypes>},
    {"itypes", guarded<stmtGetTypes>},
    {"get_utypes", guarded<stmtGetUnpackedTypes>},
    {"get_named_types", guarded<stmtGetNamedTypes>},
    {"type", guarded<stmtGetNamedTypes>},
    {"rows", guarded<stmtRows>},
    {"nrows", guarded<stmtNamedRows>},
    {"urows", guarded<stmtUnpackedRows>},
    {"last_insert_rowid", guarded<stmtLastInsertRowid>},
    {"__tostring", guarded<stmtToString>},
    {"__gc", guarded<stmtGc>},
    {nullptr, nullptr},
};

}  // namespace

Statement* checkStatement(lua_State* L, int index) {
    Statement* stmt = toStatement(L, index);
    // luaL_argerror does not return, so callers always receive a statement with a handle.
    if (!stmt->handle)
        luaL_argerror(L, index, "attempt to use closed sqlite virtual machine");
    return stmt;
}

int finalizeStatement(Statement* stmt) {
    const int rc = sqlite3_finalize(stmt->handle);
    // Removing it from the database's set keeps the connection's own cleanup from finalizing it
    // again; the cleared db lets __gc skip it.
    if (stmt->db)
        stmt->db->statements.erase(stmt);
    stmt->handle = nullptr;
    stmt->db = nullptr;
    forgetRow(stmt);
    return rc;
}

// Pushes a statement object for `handle` (null for SQL without a statement: a closed object);
// it keeps the database object at `dbIndex` alive. Finalizes `handle` if that fails.
void pushNewStatement(lua_State* L, int dbIndex, Database* db, sqlite3_stmt* handle, bool temporary) {
    dbIndex = lua_absindex(L, dbIndex);
    try {
        // The single user value holds the database object, so the connection cannot be collected
        // while this statement is reachable.
        auto* stmt = static_cast<Statement*>(lua_newuserdatauv(L, sizeof(Statement), 1));
        new (stmt) Statement{};
        luaL_setmetatable(L, kStatementMeta);
        lua_pushvalue(L, dbIndex);
        lua_setiuservalue(L, -2, 1);
        // With a null handle the object is pushed already closed and is not registered with the
        // database.
        if (handle) {
            db->statements.insert(stmt);
            stmt->handle = handle;
            stmt->db = db;
            stmt->temporary = temporary;
        }
    } catch (...) {
        // If building the object throws, the handle is finalized so it is not leaked, and the
        // exception is rethrown.
        sqlite3_finalize(handle);
        throw;
    }
}

int iterateRows(lua_State* L) {
    Statement* stmt = checkIdleStatement(L, 1);
    // Returning no values ends the generic for loop.
    if (!stepIterator(L, stmt))
        return 0;
    pushRowArray(L, stmt);
    return 1;
}

int iterateNamedRows(lua_State* L) {
    Statement* stmt = checkIdleStatement(L, 1);
    if (!stepIterator(L, stmt))
        return 0;
    pushRowByName(L, stmt);
    return 1;
}

int iterateUnpackedRows(lua_State* L) {
    Statement* stmt = checkIdleStatement(L, 1);
    if (!stepIterator(L, stmt))
        return 0;
    return pushRowValues(L, stmt);
}

void registerStatement(lua_State* L) {
    // The statement methods double as its __index, so stmt:step() resolves through the metatable.
    newObjectMetatable(L, kStatementMeta, kStatementMethods);
}

}  // namespace lsqlite3
