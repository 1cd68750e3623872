// The `sqlite3` module table: opening databases, backups, version and temp-folder functions,
// and the integer constants (result codes, datatypes, authorizer actions, open flags).
#include "lsqlite3.h"

#include <string>

#include "connection_registry.h"
#include "sqlite_objects.h"

namespace lsqlite3 {

namespace {

// The version of this binding (the project's version), reported by sqlite3.lversion().
constexpr const char* kBindingVersion = LSQLITE3_BINDING_VERSION;

// Pushes a database object around a connection already registered with ConnectionRegistry.
DatabaseBox* pushNewDatabaseBox(lua_State* L) {
    auto* box = static_cast<DatabaseBox*>(lua_newuserdatauv(L, sizeof(DatabaseBox), 0));
    new (box) DatabaseBox{};
    luaL_setmetatable(L, kDatabaseMeta);
    return box;
}

// Opens `filename`; pushes the database object, or nil, code, message.
int openDatabase(lua_State* L, const char* filename, int flags) {
    DatabaseBox* box = pushNewDatabaseBox(L);
    auto db = std::make_unique<Database>();
    db->mainThread = mainThreadOf(L);
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(filename, &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int code = handle ? sqlite3_errcode(handle) : rc;
        lua_pushnil(L);
        lua_pushinteger(L, code);
        lua_pushstring(L, handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        sqlite3_close(handle);
        return 3;
    }
    try {
        ConnectionRegistry::instance().add(handle);
    } catch (...) {
        sqlite3_close(handle);
        throw;
    }
    db->handle = handle;
    box->db = db.release();
    return 1;
}

int open(lua_State* L) {
    const char* filename = luaL_checkstring(L, 1);
    const lua_Integer flags = luaL_optinteger(L, 2, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    return openDatabase(L, filename, static_cast<int>(flags));
}

int openMemory(lua_State* L) {
    return openDatabase(L, ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

// Wraps a connection from db:get_ptr() (possibly from another Lua state) in a new object. Only
// connections opened by this module and still open are accepted; the last wrapper closes it.
int openPtr(lua_State* L) {
    if (lua_type(L, 1) != LUA_TLIGHTUSERDATA)
        return luaL_argerror(L, 1, "not a valid SQLite3 pointer");
    auto* handle = static_cast<sqlite3*>(lua_touserdata(L, 1));
    DatabaseBox* box = pushNewDatabaseBox(L);
    auto db = std::make_unique<Database>();
    db->mainThread = mainThreadOf(L);
    if (!ConnectionRegistry::instance().retain(handle))
        return luaL_argerror(L, 1, "not a valid SQLite3 pointer");
    db->handle = handle;
    box->db = db.release();
    return 1;
}

int complete(lua_State* L) {
    lua_pushboolean(L, sqlite3_complete(luaL_checkstring(L, 1)));
    return 1;
}

int version(lua_State* L) {
    lua_pushstring(L, sqlite3_libversion());
    return 1;
}

int bindingVersion(lua_State* L) {
    lua_pushstring(L, kBindingVersion);
    return 1;
}

// temp_directory() queries, temp_directory(dir) sets, temp_directory(nil) resets; each returns
// the previous folder (a copy, taken before the old text is freed).
int tempDirectory(lua_State* L) {
    if (sqlite3_temp_directory)
        lua_pushstring(L, sqlite3_temp_directory);
    else
        lua_pushnil(L);
    if (lua_gettop(L) == 1)  // only the pushed result: no argument given
        return 1;
    char* replacement = nullptr;
    if (!lua_isnil(L, 1)) {
        replacement = sqlite3_mprintf("%s", luaL_checkstring(L, 1));
        if (!replacement)
            return luaL_error(L, "not enough memory");
    }
    sqlite3_free(sqlite3_temp_directory);
    sqlite3_temp_directory = replacement;
    return 1;
}

// Assigning a new key to the module table is refused; existing keys stay writable.
int refuseNewKey(lua_State* L) {
    lua_pushliteral(L, "attempt to change readonly table");
    return lua_error(L);
}

const luaL_Reg kModuleFunctions[] = {
    {"open", guarded<open>},
    {"open_memory", guarded<openMemory>},
    {"open_ptr", guarded<openPtr>},
    {"backup_init", guarded<backupInit>},
    {"complete", guarded<complete>},
    {"version", guarded<version>},
    {"lversion", guarded<bindingVersion>},
    {"temp_directory", guarded<tempDirectory>},
    {"__newindex", guarded<refuseNewKey>},
    {nullptr, nullptr},
};

struct Constant {
    const char* name;
    int value;
};

const Constant kConstants[] = {
    // result codes
    {"OK", SQLITE_OK}, {"ERROR", SQLITE_ERROR}, {"INTERNAL", SQLITE_INTERNAL}, {"PERM", SQLITE_PERM},
    {"ABORT", SQLITE_ABORT}, {"BUSY", SQLITE_BUSY}, {"LOCKED", SQLITE_LOCKED}, {"NOMEM", SQLITE_NOMEM},
    {"READONLY", SQLITE_READONLY}, {"INTERRUPT", SQLITE_INTERRUPT}, {"IOERR", SQLITE_IOERR},
    {"CORRUPT", SQLITE_CORRUPT}, {"NOTFOUND", SQLITE_NOTFOUND}, {"FULL", SQLITE_FULL},
    {"CANTOPEN", SQLITE_CANTOPEN}, {"PROTOCOL", SQLITE_PROTOCOL}, {"EMPTY", SQLITE_EMPTY},
    {"SCHEMA", SQLITE_SCHEMA}, {"TOOBIG", SQLITE_TOOBIG}, {"CONSTRAINT", SQLITE_CONSTRAINT},
    {"MISMATCH", SQLITE_MISMATCH}, {"MISUSE", SQLITE_MISUSE}, {"NOLFS", SQLITE_NOLFS},
    {"FORMAT", SQLITE_FORMAT}, {"RANGE", SQLITE_RANGE}, {"NOTADB", SQLITE_NOTADB},
    {"ROW", SQLITE_ROW}, {"DONE", SQLITE_DONE},
    // fundamental datatypes
    {"INTEGER", SQLITE_INTEGER}, {"FLOAT", SQLITE_FLOAT}, {"TEXT", SQLITE_TEXT}, {"BLOB", SQLITE_BLOB},
    {"NULL", SQLITE_NULL},
    // authorizer action codes (INSERT, UPDATE and DELETE are the update hook's operations)
    {"CREATE_INDEX", SQLITE_CREATE_INDEX}, {"CREATE_TABLE", SQLITE_CREATE_TABLE},
    {"CREATE_TEMP_INDEX", SQLITE_CREATE_TEMP_INDEX}, {"CREATE_TEMP_TABLE", SQLITE_CREATE_TEMP_TABLE},
    {"CREATE_TEMP_TRIGGER", SQLITE_CREATE_TEMP_TRIGGER}, {"CREATE_TEMP_VIEW", SQLITE_CREATE_TEMP_VIEW},
    {"CREATE_TRIGGER", SQLITE_CREATE_TRIGGER}, {"CREATE_VIEW", SQLITE_CREATE_VIEW},
    {"DELETE", SQLITE_DELETE}, {"DROP_INDEX", SQLITE_DROP_INDEX}, {"DROP_TABLE", SQLITE_DROP_TABLE},
    {"DROP_TEMP_INDEX", SQLITE_DROP_TEMP_INDEX}, {"DROP_TEMP_TABLE", SQLITE_DROP_TEMP_TABLE},
    {"DROP_TEMP_TRIGGER", SQLITE_DROP_TEMP_TRIGGER}, {"DROP_TEMP_VIEW", SQLITE_DROP_TEMP_VIEW},
    {"DROP_TRIGGER", SQLITE_DROP_TRIGGER}, {"DROP_VIEW", SQLITE_DROP_VIEW}, {"INSERT", SQLITE_INSERT},
    {"PRAGMA", SQLITE_PRAGMA}, {"READ", SQLITE_READ}, {"SELECT", SQLITE_SELECT},
    {"TRANSACTION", SQLITE_TRANSACTION}, {"UPDATE", SQLITE_UPDATE}, {"ATTACH", SQLITE_ATTACH},
    {"DETACH", SQLITE_DETACH}, {"ALTER_TABLE", SQLITE_ALTER_TABLE}, {"REINDEX", SQLITE_REINDEX},
    {"ANALYZE", SQLITE_ANALYZE}, {"CREATE_VTABLE", SQLITE_CREATE_VTABLE},
    {"DROP_VTABLE", SQLITE_DROP_VTABLE}, {"FUNCTION", SQLITE_FUNCTION}, {"SAVEPOINT", SQLITE_SAVEPOINT},
    // open flags
    {"OPEN_READONLY", SQLITE_OPEN_READONLY}, {"OPEN_READWRITE", SQLITE_OPEN_READWRITE},
    {"OPEN_CREATE", SQLITE_OPEN_CREATE}, {"OPEN_URI", SQLITE_OPEN_URI}, {"OPEN_MEMORY", SQLITE_OPEN_MEMORY},
    {"OPEN_NOMUTEX", SQLITE_OPEN_NOMUTEX}, {"OPEN_FULLMUTEX", SQLITE_OPEN_FULLMUTEX},
    {"OPEN_SHAREDCACHE", SQLITE_OPEN_SHAREDCACHE}, {"OPEN_PRIVATECACHE", SQLITE_OPEN_PRIVATECACHE},
};

int openModule(lua_State* L) {
    registerDatabase(L);
    registerStatement(L);
    registerBackup(L);
    registerContext(L);
    lua_createtable(L, 0, static_cast<int>(std::size(kConstants) + std::size(kModuleFunctions)));
    luaL_setfuncs(L, kModuleFunctions, 0);
    for (const Constant& constant : kConstants) {
        lua_pushinteger(L, constant.value);
        lua_setfield(L, -2, constant.name);
    }
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -2);
    return 1;
}

}  // namespace

}  // namespace lsqlite3

int luaopen_lsqlite3(lua_State* L) {
    return lsqlite3::guarded<lsqlite3::openModule>(L);
}

void lsqlite3_interrupt_all() noexcept {
    lsqlite3::ConnectionRegistry::interruptAll();
}
