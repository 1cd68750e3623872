// The database object (":sqlite3"): closing, exec, prepare, the row iterators and the
// connection's status functions.
#include "connection_registry.h"
#include "sqlite_objects.h"

namespace lsqlite3 {

// Raises a Lua argument error, which does not return, when the box's db pointer was cleared by
// closeDatabase. Every method that goes through here therefore never touches a Database that has
// been deleted.
Database* checkDatabase(lua_State* L, int index) {
    auto* box = static_cast<DatabaseBox*>(luaL_checkudata(L, index, kDatabaseMeta));
    if (!box->db)
        luaL_argerror(L, index, "attempt to use closed sqlite database");
    return box->db;
}

namespace {

// Checks only the metatable, so it also returns boxes whose db is already null. The __gc,
// __tostring and isopen methods rely on that, because they must work on closed objects.
DatabaseBox* checkDatabaseBox(lua_State* L, int index) {
    return static_cast<DatabaseBox*>(luaL_checkudata(L, index, kDatabaseMeta));
}

// Finalizes the statements and finishes the backups of `db`, removes its callbacks and closes
// (or, when shared with other wrappers, leaves) the connection. Frees `db`.
int closeDatabase(lua_State* L, DatabaseBox* box) {
    // The order matters. Statements and backups are finished before the registry is released. The
    // registry's answer decides whether removeCallbacks switches hooks off and whether the handle
    // is closed. The Lua references are dropped only after SQLite can no longer reach them. rc
    // stays SQLITE_OK (0) when other wrappers still hold the connection.
    Database* db = box->db;
    int rc = SQLITE_OK;
    {
        // Aggregates still in progress run their final callback while statements are finalized.
        ActiveCall call(db, L);
        // The loop ends only once finalizeStatement has taken every statement out of
        // db->statements. The same holds for finishBackup and db->backups below.
        while (!db->statements.empty())
            finalizeStatement(*db->statements.begin());
        while (!db->backups.empty())
            finishBackup(*db->backups.begin());
        // True only for the last wrapper of this handle. Another wrapper made by get_ptr/open_ptr
        // keeps the connection open for its own use.
        const bool last = ConnectionRegistry::instance().release(db->handle);
        removeCallbacks(db, last);
        if (last)
            rc = sqlite3_close_v2(db->handle);
    }
    // Runs outside the ActiveCall scope and after the callbacks are gone. No SQLite callback can
    // then reach a registry reference that is being freed.
    releaseCallbackData(L, db);
    // A null db marks the box as closed. Later method calls raise "closed" errors, and __gc leaves
    // the box alone.
    box->db = nullptr;
    delete db;
    return rc;
}

// A database that is inside one of its own callbacks (activeCalls > 0) is not closed here. Freeing
// it would pull the Database out from under the running SQLite frame.
int dbGc(lua_State* L) {
    DatabaseBox* box = checkDatabaseBox(L, 1);
    if (box->db && box->db->activeCalls == 0)
        closeDatabase(L, box);
    return 0;
}

// An open database shows the box address. A closed one shows a fixed text, because box->db is
// null.
int dbToString(lua_State* L) {
    DatabaseBox* box = checkDatabaseBox(L, 1);
    if (box->db)
        lua_pushfstring(L, "sqlite database (%p)", static_cast<void*>(box));
    else
        lua_pushliteral(L, "sqlite database (closed)");
    return 1;
}

int dbIsOpen(lua_State* L) {
    lua_pushboolean(L, checkDatabaseBox(L, 1)->db != nullptr);
    return 1;
}

// Returns the code from sqlite3_close_v2, or 0 when other wrappers keep the connection open.
// Closing from inside a callback is refused with a Lua error.
int dbClose(lua_State* L) {
    Database* db = checkDatabase(L, 1);
    if (db->activeCalls > 0)
        return luaL_error(L, "cannot close a sqlite database from inside one of its own callbacks");
    lua_pushinteger(L, closeDatabase(L, checkDatabaseBox(L, 1)));
    return 1;
}

// Finalizes every statement that is not currently stepping. With a true second argument, only
// statements marked temporary are finalized; openIterator creates those. The candidates are
// collected first, so finalizing does not change db->statements while it is being iterated.
int dbCloseVm(lua_State* L) {
    Database* db = checkDatabase(L, 1);
    const bool temporaryOnly = lua_toboolean(L, 2);
    ActiveCall call(db, L);
    std::vector<Statement*> victims;
    for (Statement* stmt : db->statements)
        if ((!temporaryOnly || stmt->temporary) && !stmt->running)
            victims.push_back(stmt);
    for (Statement* stmt : victims)
        finalizeStatement(stmt);
    return 0;
}

// Row data handed from the exec callback to the protected Lua call.
struct ExecRow {
    // Column count of the current row as sqlite3_exec reports it.
    int columns;
    char** values;
    char** names;
    // Points into ExecState so that the count survives from one row to the next.
    int* filledColumns;  // entries the two tables hold from earlier rows
};

// Stack: row (light userdata), func, udata, values, names. Brings the tables up to date and
// calls func(udata, ncols, values, names); returns its first result. The tables are the same
// objects for every row; names are rewritten only where a statement's columns differ.
int execRowCall(lua_State* L) {
    // The row arrives as a light userdata pointing at a stack-allocated ExecRow in execCallback.
    // It is valid only during this call.
    auto* row = static_cast<ExecRow*>(lua_touserdata(L, 1));
    for (int i = 0; i < row->columns; ++i) {
        if (row->values[i])
            lua_pushstring(L, row->values[i]);
        else
            lua_pushnil(L);
        // A SQL NULL is stored as nil. Its slot in the values table then holds nothing for this
        // row.
        lua_rawseti(L, 4, i + 1);
        // Compares the stored name with the current one. For the usual run of rows from one
        // statement, the names table is left untouched.
        const bool same = lua_rawgeti(L, 5, i + 1) == LUA_TSTRING &&
                          std::strcmp(lua_tostring(L, -1), row->names[i]) == 0;
        lua_pop(L, 1);
        if (!same) {
            lua_pushstring(L, row->names[i]);
            lua_rawseti(L, 5, i + 1);
        }
    }
    // Clears the slots left over from a wider earlier row. Example: a 3-column SELECT followed by
    // a 2-column SELECT in the same exec text. Slot 3 of both tables is set to nil.
    for (int i = row->columns; i < *row->filledColumns; ++i) {
        lua_pushnil(L);
        lua_rawseti(L, 4, i + 1);
        lua_pushnil(L);
        lua_rawseti(L, 5, i + 1);
    }
    *row->filledColumns = row->columns;
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_pushinteger(L, row->columns);
    lua_pushvalue(L, 4);
    lua_pushvalue(L, 5);
    // This call is not protected itself. It runs inside the lua_pcall in execCallback, so an error
    // unwinds only to there.
    lua_call(L, 4, 1);
    return 1;
}

struct ExecState {
    lua_State* L;
    // Set to 3 by dbExec, where func, udata, values and names occupy stack slots 3 to 6.
    int firstSlot;  // func, udata, values, names sit in four slots from here
    int filledColumns = 0;
};

// Called by sqlite3_exec for each row; 0 continues, anything else aborts the exec.
int execCallback(void* data, int columns, char** values, char** names) {
    auto* state = static_cast<ExecState*>(data);
    lua_State* L = state->L;
    // The protected call needs six slots: function, light userdata and four values. When the stack
    // cannot grow, returning 1 aborts the exec, and sqlite3_exec then returns SQLITE_ABORT.
    if (!lua_checkstack(L, 8))
        return 1;
    // The saved top is restored at the end, so every row starts from the same stack layout. It
    // also drops any error message.
    const int top = lua_gettop(L);
    ExecRow row{columns, values, names, &state->filledColumns};
    lua_pushcfunction(L, guarded<execRowCall>);
    lua_pushlightuserdata(L, &row);
    for (int i = 0; i < 4; ++i)
        lua_pushvalue(L, state->firstSlot + i);
    int result = 1;
    // A Lua error leaves result at 1 and aborts the exec. The error text itself is discarded.
    if (lua_pcall(L, 5, 1, 0) == LUA_OK) {
        // A numeric string result is replaced by its number; lua_stringtonumber pushes it, and
        // lua_replace moves it over the string. So "0" continues just as 0 does, while nil, true
        // or 1 abort.
        if (lua_type(L, -1) == LUA_TSTRING && lua_stringtonumber(L, lua_tostring(L, -1)) != 0)
            lua_replace(L, -2);
        int isNumber = 0;
        const lua_Number n = lua_tonumberx(L, -1, &isNumber);
        result = (isNumber && n == 0) ? 0 : 1;
    }
    lua_settop(L, top);
    return result;
}

int dbExec(lua_State* L) {
    Database* db = checkDatabase(L, 1);
    const char* sql = luaL_checkstring(L, 2);
    // Without a callback, sqlite3_exec runs with no row handler and only its result code is
    // returned.
    if (lua_isnoneornil(L, 3)) {
        ActiveCall call(db, L);
        lua_pushinteger(L, sqlite3_exec(db->handle, sql, nullptr, nullptr, nullptr));
        return 1;
    }
    luaL_checktype(L, 3, LUA_TFUNCTION);
    // Pads the user value to nil when it was not given, so the tables created next land in slots 5
    // and 6.
    lua_settop(L, 4);  // 3 func, 4 udata
    lua_newtable(L);   // 5 values (reused for every row)
    lua_newtable(L);   // 6 names (reused, rewritten when the columns change)
    ExecState state{L, 3};
    int rc;
    {
        ActiveCall call(db, L);
        rc = sqlite3_exec(db->handle, sql, execCallback, &state, nullptr);
    }
    // SQL errors are returned as a result code, not raised. An aborted callback gives SQLITE_ABORT
    // here.
    lua_pushinteger(L, rc);
    return 1;
}

int dbPrepare(lua_State* L) {
    Database* db = checkDatabase(L, 1);
    size_t length = 0;
    // The length is passed to SQLite, so the SQL text is not required to end at a zero byte.
    const char* sql = luaL_checklstring(L, 2, &length);
    sqlite3_stmt* handle = nullptr;
    const char* tail = nullptr;
    int rc;
    {
        ActiveCall call(db, L);
        rc = sqlite3_prepare_v2(db->handle, sql, static_cast<int>(length), &handle, &tail);
    }
    // On failure the method returns nil and the code instead of raising. The message is available
    // from errmsg.
    if (rc != SQLITE_OK) {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        return 2;
    }
    pushNewStatement(L, 1, db, handle, false);
    // The tail is the text SQLite did not compile. Its length is the full length minus the bytes
    // consumed. Example: "SELECT 1; SELECT 2" (18 bytes) with the tail at offset 9 gives the 9
    // bytes " SELECT 2".
    lua_pushlstring(L, tail ? tail : "", tail ? length - static_cast<size_t>(tail - sql) : 0);
    return 2;
}

// db:rows/nrows/urows: prepares a hidden statement, binds the extra arguments (one table by
// name, else exactly one value per parameter) and returns the iterator and the statement.
int openIterator(lua_State* L, lua_CFunction iterator) {
    Database* db = checkDatabase(L, 1);
    size_t length = 0;
    const char* sql = luaL_checklstring(L, 2, &length);
    // Counts the binding arguments after the SQL text. They start at stack index 3.
    const int given = lua_gettop(L) - 2;
    sqlite3_stmt* handle = nullptr;
    int rc;
    {
        ActiveCall call(db, L);
        rc = sqlite3_prepare_v2(db->handle, sql, static_cast<int>(length), &handle, nullptr);
    }
    // Unlike prepare, a compile error is raised, using SQLite's message.
    if (rc != SQLITE_OK) {
        lua_pushstring(L, sqlite3_errmsg(db->handle));
        return lua_error(L);
    }
    pushNewStatement(L, 1, db, handle, true);
    const int stmtIndex = lua_gettop(L);
    auto* stmt = static_cast<Statement*>(lua_touserdata(L, stmtIndex));
    // Text holding only whitespace or comments compiles to a null handle. Such a statement is not
    // bound, and extra arguments are then ignored.
    if (given > 0 && stmt->handle) {
        const int expected = sqlite3_bind_parameter_count(stmt->handle);
        // A single table argument always takes the by-name path, even when the statement has
        // exactly one parameter.
        if (given == 1 && lua_type(L, 3) == LUA_TTABLE) {
            rc = bindByNames(L, stmt->handle, 3);
        } else if (given == expected) {
            rc = SQLITE_OK;
            // Parameter i reads stack slot i + 2. The loop stops at the first failing bind.
            for (int i = 1; i <= expected && rc == SQLITE_OK; ++i)
                rc = bindLuaValue(L, stmt->handle, i, i + 2);
        } else {
            // The statement is finalized before raising, so it does not linger as an open
            // statement of db.
            finalizeStatement(stmt);
            lua_pushfstring(L, "Required either %d parameters or a single table, got %d.", expected,
                            given);
            return lua_error(L);
        }
        if (rc != SQLITE_OK) {
            finalizeStatement(stmt);
            lua_pushstring(L, sqlite3_errstr(rc));
            return lua_error(L);
        }
    }
    // Returns the iterator and the statement as the function and state of a generic for loop.
    lua_pushcfunction(L, iterator);
    lua_pushvalue(L, stmtIndex);
    return 2;
}

// The three iterators differ only in the function used for each step. Preparing and binding are
// shared through openIterator.
int dbRows(lua_State* L) { return openIterator(L, guarded<iterateRows>); }
int dbNamedRows(lua_State* L) { return openIterator(L, guarded<iterateNamedRows>); }
int dbUnpackedRows(lua_State* L) { return openIterator(L, guarded<iterateUnpackedRows>); }

int dbErrcode(lua_State* L) {
    lua_pushinteger(L, sqlite3_errcode(checkDatabase(L, 1)->handle));
    return 1;
}

int dbErrmsg(lua_State* L) {
    lua_pushstring(L, sqlite3_errmsg(checkDatabase(L, 1)->handle));
    return 1;
}

int dbChanges(lua_State* L) {
    // Uses the 64-bit count, so large change counts are not truncated.
    lua_pushinteger(L, sqlite3_changes64(checkDatabase(L, 1)->handle));
    return 1;
}

int dbTotalChanges(lua_State* L) {
    lua_pushinteger(L, sqlite3_total_changes64(checkDatabase(L, 1)->handle));
    return 1;
}

int dbLastInsertRowid(lua_State* L) {
    lua_pushinteger(L, sqlite3_last_insert_rowid(checkDatabase(L, 1)->handle));
    return 1;
}

int dbInterrupt(lua_State* L) {
    sqlite3_interrupt(checkDatabase(L, 1)->handle);
    return 0;
}

int dbFilename(lua_State* L) {
    Database* db = checkDatabase(L, 1);
    // The second argument names the attached database, for example "main". When there is no such
    // database, nothing is returned.
    const char* filename = sqlite3_db_filename(db->handle, luaL_checkstring(L, 2));
    if (!filename)
        return 0;
    lua_pushstring(L, filename);
    return 1;
}

int dbGetPtr(lua_State* L) {
    // The raw handle as a light userdata. The registry header describes how sqlite3.open_ptr wraps
    // it again.
    lua_pushlightuserdata(L, checkDatabase(L, 1)->handle);
    return 1;
}

// With a file: loads that extension library. Without: switches extension loading off.
// Loading is enabled for the C interface only: the SQL function load_extension() stays off, so
// SQL text (which may come from data) can never load a library.
int dbLoadExtension(lua_State* L) {
    Database* db = checkDatabase(L, 1);
    if (lua_isnoneornil(L, 2)) {
        // Switches off both the C interface and the SQL function.
        sqlite3_enable_load_extension(db->handle, 0);
        lua_pushboolean(L, 1);
        return 1;
    }
    const char* file = luaL_checkstring(L, 2);
    const char* entry = luaL_optstring(L, 3, nullptr);
    // SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION enables loading for the C interface only, as the
    // comment above requires.
    sqlite3_db_config(db->handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char* error = nullptr;
    int rc;
    {
        ActiveCall call(db, L);
        rc = sqlite3_load_extension(db->handle, file, entry, &error);
    }
    if (rc == SQLITE_OK) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushboolean(L, 0);
    // SQLite's own message when it gave one, else the generic text for rc. sqlite3_free accepts a
    // null pointer.
    lua_pushstring(L, error ? error : sqlite3_errstr(rc));
    sqlite3_free(error);
    return 2;
}

// Adapts dbSetHook to a lua_CFunction, with the hook fixed at compile time.
template <Hook H>
int setHookMethod(lua_State* L) { return dbSetHook(L, H); }

template <bool Aggregate>
int createFunctionMethod(lua_State* L) { return dbCreateFunction(L, Aggregate); }

// Several names are aliases of one method, for example exec/execute and errcode/error_code. Each
// entry goes through guarded.
const luaL_Reg kDatabaseMethods[] = {
    {"isopen", guarded<dbIsOpen>},
    {"close", guarded<dbClose>},
    {"close_vm", guarded<dbCloseVm>},
    {"exec", guarded<dbExec>},
    {"execute", guarded<dbExec>},
    {"prepare", guarded<dbPrepare>},
    {"rows", guarded<dbRows>},
    {"nrows", guarded<dbNamedRows>},
    {"urows", guarded<dbUnpackedRows>},
    {"errcode", guarded<dbErrcode>},
    {"error_code", guarded<dbErrcode>},
    {"errmsg", guarded<dbErrmsg>},
    {"error_message", guarded<dbErrmsg>},
    {"changes", guarded<dbChanges>},
    {"total_changes", guarded<dbTotalChanges>},
    {"last_insert_rowid", guarded<dbLastInsertRowid>},
    {"interrupt", guarded<dbInterrupt>},
    {"db_filename", guarded<dbFilename>},
    {"get_ptr", guarded<dbGetPtr>},
    {"load_extension", guarded<dbLoadExtension>},
    {"busy_timeout", guarded<dbBusyTimeout>},
    {"busy_handler", guarded<setHookMethod<Hook::Busy>>},
    {"progress_handler", guarded<dbProgressHandler>},
    {"trace", guarded<setHookMethod<Hook::Trace>>},
    {"update_hook", guarded<setHookMethod<Hook::Update>>},
    {"commit_hook", guarded<setHookMethod<Hook::Commit>>},
    {"rollback_hook", guarded<setHookMethod<Hook::Rollback>>},
    {"create_function", guarded<createFunctionMethod<false>>},
    {"create_aggregate", guarded<createFunctionMethod<true>>},
    {"create_collation", guarded<dbCreateCollation>},
    {"__tostring", guarded<dbToString>},
    {"__gc", guarded<dbGc>},
    {nullptr, nullptr},
};

}  // namespace

void registerDatabase(lua_State* L) {
    newObjectMetatable(L, kDatabaseMeta, kDatabaseMethods);
}

}  // namespace lsqlite3
