// Conversion between Lua values and SQLite values: INTEGER <-> integer, REAL <-> float,
// TEXT and BLOB -> string, NULL <-> nil; booleans bind as 1/0; strings bind as TEXT.
#include "sqlite_objects.h"

namespace lsqlite3 {

// Pushes column `column` (0-based) of the current row, chosen by the storage class SQLite reports
// for that value; NULL and any class not listed become nil.
void pushColumn(lua_State* L, sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        lua_pushinteger(L, sqlite3_column_int64(stmt, column));
        break;
    case SQLITE_FLOAT:
        lua_pushnumber(L, sqlite3_column_double(stmt, column));
        break;
    case SQLITE_TEXT: {
        // The text pointer is fetched before the byte count, so the length describes the UTF-8
        // form just produced; a null pointer is replaced by the empty literal rather than pushed
        // as nil.
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        lua_pushlstring(L, text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
        break;
    }
    case SQLITE_BLOB: {
        // SQLite returns a null pointer for a zero-length BLOB, so an empty BLOB reads back as an
        // empty Lua string, just like empty TEXT.
        auto blob = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        lua_pushlstring(L, blob ? blob : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
        break;
    }
    default:
        lua_pushnil(L);
    }
}

// Same mapping as pushColumn, applied to an argument value handed to a user function or aggregate.
void pushSqlValue(lua_State* L, sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        lua_pushinteger(L, sqlite3_value_int64(value));
        break;
    case SQLITE_FLOAT:
        lua_pushnumber(L, sqlite3_value_double(value));
        break;
    case SQLITE_TEXT: {
        auto text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        lua_pushlstring(L, text ? text : "", static_cast<size_t>(sqlite3_value_bytes(value)));
        break;
    }
    case SQLITE_BLOB: {
        auto blob = static_cast<const char*>(sqlite3_value_blob(value));
        lua_pushlstring(L, blob ? blob : "", static_cast<size_t>(sqlite3_value_bytes(value)));
        break;
    }
    default:
        lua_pushnil(L);
    }
}

// Returns SQLite's result code for a 1-based `parameter`; LUA_TNONE binds NULL like nil, so a
// missing argument clears the parameter instead of raising.
int bindLuaValue(lua_State* L, sqlite3_stmt* stmt, int parameter, int luaIndex) {
    switch (lua_type(L, luaIndex)) {
    case LUA_TNONE:
    case LUA_TNIL:
        return sqlite3_bind_null(stmt, parameter);
    case LUA_TBOOLEAN:
        // true binds 1 and false binds 0, so booleans come back as integers, never as booleans.
        return sqlite3_bind_int(stmt, parameter, lua_toboolean(L, luaIndex) ? 1 : 0);
    case LUA_TNUMBER:
        // The integer subtype is kept: 3 binds an INTEGER, while 3.0 binds a REAL.
        if (lua_isinteger(L, luaIndex))
            return sqlite3_bind_int64(stmt, parameter, lua_tointeger(L, luaIndex));
        return sqlite3_bind_double(stmt, parameter, lua_tonumber(L, luaIndex));
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, luaIndex, &length);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the Lua string may be collected
        // after this call; the explicit length keeps embedded zero bytes.
        return sqlite3_bind_text64(stmt, parameter, text, length, SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default:
        // Tables, functions, userdata and threads raise a Lua error instead of returning a result
        // code.
        return luaL_error(L, "index (%d) - invalid data type for bind (%s)", parameter,
                          luaL_typename(L, luaIndex));
    }
}

// Parameters named ":x" or "$x" take t.x; all others ("?", "?NNN", "@x") take t[position].
int bindByNames(lua_State* L, sqlite3_stmt* stmt, int tableIndex) {
    // Made absolute because each value pushed below would shift a relative index.
    tableIndex = lua_absindex(L, tableIndex);
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        // Example: for "SELECT :a, ?" parameter 1 reads t.a and parameter 2 reads t[2]; the number
        // is the parameter's position, not a count of unnamed ones.
        if (name && (name[0] == ':' || name[0] == '$'))
            lua_getfield(L, tableIndex, name + 1);
        else
            lua_geti(L, tableIndex, i);
        const int rc = bindLuaValue(L, stmt, i, -1);
        // The value is popped before checking rc, so the stack stays balanced on the error return
        // too.
        lua_pop(L, 1);
        // Stops at the first failing parameter; the earlier ones stay bound.
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// A string, or a number turned into its Lua text form (Lua here converts neither way by itself).
const char* checkTextOrNumber(lua_State* L, int index, size_t* length) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        // luaL_tolstring pushes the text form (12 becomes "12", 1.5 becomes "1.5"); lua_replace
        // stores it in the argument's slot, so the returned pointer stays anchored on the stack.
        const char* text = luaL_tolstring(L, index, length);
        lua_replace(L, index);
        return text;
    }
    return luaL_checklstring(L, index, length);
}

}  // namespace lsqlite3
