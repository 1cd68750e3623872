// The `sqlite3` Lua module: SQLite databases, statements, backups and user functions for scripts.
#pragma once

struct lua_State;

// Builds the module table (its own metatable, read-only for new keys) and registers the object
// metatables ":sqlite3", ":sqlite3:vm", ":sqlite3:bu" and ":sqlite3:ctx". Returns 1 (the table).
int luaopen_lsqlite3(lua_State* L);

// Interrupts the statements running on every connection this module has open (what
// db:interrupt() does for one). Safe to call from a signal handler.
void lsqlite3_interrupt_all() noexcept;
