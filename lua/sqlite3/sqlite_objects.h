// The C++ side of the Lua objects: database, statement, backup and function-context records,
// the metatable names and the helpers shared by the files of the module.
#pragma once

#include <sqlite3.h>

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "lauxlib.h"
#include "lua.h"

namespace lsqlite3 {

inline constexpr const char* kDatabaseMeta = ":sqlite3";
inline constexpr const char* kStatementMeta = ":sqlite3:vm";
inline constexpr const char* kBackupMeta = ":sqlite3:bu";
inline constexpr const char* kContextMeta = ":sqlite3:ctx";

struct Database;

// Lives inside the statement userdata. `handle` is null once finalized (or for empty SQL).
struct Statement {
    sqlite3_stmt* handle = nullptr;
    Database* db = nullptr;  // null once finalized
    int rowColumns = 0;      // columns of the current row, 0 without one
    bool hasRow = false;     // the last step returned ROW
    bool temporary = false;  // hidden statement of db:rows/nrows/urows
    bool running = false;    // inside sqlite3_step (a callback must not finalize it)
};

// Lives inside the backup userdata; its user values keep both database objects alive.
struct Backup {
    sqlite3_backup* handle = nullptr;
    Database* target = nullptr;
    Database* source = nullptr;
};

// A Lua function registered with SQLite: scalar (func) or aggregate (step + final).
struct FunctionData {
    Database* db = nullptr;
    std::string key;  // lower-case name and argument count: a new registration replaces it
    int funcRef = LUA_NOREF;
    int stepRef = LUA_NOREF;
    int finalRef = LUA_NOREF;
    int udataRef = LUA_NOREF;
};

struct CollationData {
    Database* db = nullptr;
    std::string key;  // lower-case name
    int funcRef = LUA_NOREF;
};

// A hook or handler set from Lua: the function and its user value, as registry references.
struct HookRefs {
    int funcRef = LUA_NOREF;
    int udataRef = LUA_NOREF;
};

enum class Hook { Busy, Progress, Trace, Update, Commit, Rollback, Count };

// One open connection as seen from Lua. Heap-allocated; the database userdata points to it and
// the pointer is cleared when the connection is closed.
struct Database {
    sqlite3* handle = nullptr;
    // The Lua thread that callbacks run on: the thread whose call is currently inside SQLite.
    lua_State* callbackState = nullptr;
    lua_State* mainThread = nullptr;  // identifies the Lua state the object belongs to
    int activeCalls = 0;  // calls into SQLite in progress (callbacks may be running)
    std::unordered_set<Statement*> statements;
    std::unordered_set<Backup*> backups;
    std::vector<std::unique_ptr<FunctionData>> functions;
    std::vector<std::unique_ptr<CollationData>> collations;
    HookRefs hooks[static_cast<int>(Hook::Count)];
};

// The userdata of a database object.
struct DatabaseBox {
    Database* db = nullptr;
};

// Lives inside the context userdata; `sqlite` is set only while the callback runs.
struct Context {
    sqlite3_context* sqlite = nullptr;
    FunctionData* function = nullptr;
    bool aggregate = false;
    lua_Integer stepCount = 0;
};

// Marks a database busy for the length of a call into SQLite and routes its callbacks to the
// calling thread; restores the previous thread afterwards (calls may nest through callbacks).
class ActiveCall {
public:
    ActiveCall(Database* db, lua_State* L);
    ~ActiveCall();
    ActiveCall(const ActiveCall&) = delete;
    ActiveCall& operator=(const ActiveCall&) = delete;

    // The thread a callback registered through `db` runs on: the thread of db's own call, else
    // (a connection shared by several objects) the innermost call made from the same Lua state.
    // Null when no call from that state is in progress.
    static lua_State* callbackStateFor(const Database* db);

private:
    Database* db_;
    lua_State* previous_;
    ActiveCall* outer_;
};

// Wraps a C function registered with Lua: a C++ exception becomes a Lua error instead of
// escaping through Lua's own frames. Lua errors are not std::exception and pass through.
template <lua_CFunction F>
int guarded(lua_State* L) {
    char message[256];
    try {
        return F(L);
    } catch (const std::bad_alloc&) {
        std::strcpy(message, "not enough memory");
    } catch (const std::exception& e) {
        std::strncpy(message, e.what(), sizeof message - 1);
        message[sizeof message - 1] = '\0';
    }
    return luaL_error(L, "%s", message);
}

// The main thread of L's Lua state.
lua_State* mainThreadOf(lua_State* L);

// Object access; the check functions raise for a wrong type or a closed object.
Database* checkDatabase(lua_State* L, int index);
Statement* checkStatement(lua_State* L, int index);
Backup* checkBackup(lua_State* L, int index);

// Value conversion (sqlite_values.cpp).
void pushColumn(lua_State* L, sqlite3_stmt* stmt, int column);
void pushSqlValue(lua_State* L, sqlite3_value* value);
int bindLuaValue(lua_State* L, sqlite3_stmt* stmt, int parameter, int luaIndex);
int bindByNames(lua_State* L, sqlite3_stmt* stmt, int tableIndex);
const char* checkTextOrNumber(lua_State* L, int index, size_t* length);

// Statement lifetime (statement.cpp).
int finalizeStatement(Statement* stmt);
void pushNewStatement(lua_State* L, int dbIndex, Database* db, sqlite3_stmt* handle, bool temporary);
int iterateRows(lua_State* L);
int iterateNamedRows(lua_State* L);
int iterateUnpackedRows(lua_State* L);

// Backup lifetime (backup.cpp).
int finishBackup(Backup* backup);
int backupInit(lua_State* L);

// Callbacks (database_callbacks.cpp).
void releaseRef(lua_State* L, int& ref);
void clearHook(lua_State* L, Database* db, Hook hook);
// Removes this wrapper's callbacks from the connection: all of them when the connection is about
// to close, else only those that no other wrapper has replaced since.
void removeCallbacks(Database* db, bool connectionClosing);
void releaseCallbackData(lua_State* L, Database* db);

// Creates the registry metatable `name` holding `methods`, its own __index.
inline void newObjectMetatable(lua_State* L, const char* name, const luaL_Reg* methods) {
    luaL_newmetatable(L, name);
    luaL_setfuncs(L, methods, 0);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

// Metatable registration, one per object kind.
void registerDatabase(lua_State* L);
void registerStatement(lua_State* L);
void registerBackup(lua_State* L);
void registerContext(lua_State* L);

// Callbacks on the database object (database_callbacks.cpp), listed in the database metatable.
int dbBusyTimeout(lua_State* L);
// db:busy_handler, db:trace and the hooks: (func [, udata]) sets, nil or nothing removes.
int dbSetHook(lua_State* L, Hook hook);
int dbProgressHandler(lua_State* L);
int dbCreateFunction(lua_State* L, bool aggregate);
int dbCreateCollation(lua_State* L);

}  // namespace lsqlite3
