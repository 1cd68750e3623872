// Lua running out of memory at every possible point of a script that goes through SQLite's
// callbacks: the error must surface as a Lua error (or an SQLite error code), never unwind
// through SQLite's frames. An unwound SQLite call would leave its statement behind, which the
// check after each run looks for.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>

#include "lauxlib.h"
#include "lsqlite3.h"
#include "lua.h"
#include "lualib.h"

namespace {

// A Lua allocator that refuses to grow once `remaining` requests have been granted.
struct Budget {
    bool limited = false;
    long remaining = 0;
    long granted = 0;
};

void* limitedAlloc(void* ud, void* ptr, size_t oldSize, size_t newSize) {
    auto* budget = static_cast<Budget*>(ud);
    if (newSize == 0) {
        std::free(ptr);
        return nullptr;
    }
    const bool grows = ptr == nullptr || newSize > oldSize;
    if (grows && budget->limited) {
        if (budget->remaining <= 0)
            return nullptr;
        --budget->remaining;
    }
    if (grows)
        ++budget->granted;
    return std::realloc(ptr, newSize);
}

const char* kScript = R"lua(
    db = sqlite3.open_memory()
    db:exec("CREATE TABLE t(a, b)")
    db:create_function("bang", 1, function(ctx, x) ctx:result(x .. "!") end)
    db:create_aggregate("cat", 1,
        function(ctx, x) ctx:set_aggregate_data((ctx:get_aggregate_data() or "") .. x) end,
        function(ctx) ctx:result(ctx:get_aggregate_data()) end)
    db:create_collation("rev", function(a, b) return a < b and 1 or a > b and -1 or 0 end)
    local log = {}
    db:update_hook(function(_, op, _, t, rowid) log[#log + 1] = t .. tostring(rowid) end)
    db:trace(function(_, sql) log[#log + 1] = sql end)
    db:exec("INSERT INTO t VALUES('x', 1), ('y', 2), ('z', 3)")
    db:exec("SELECT bang(a), b FROM t ORDER BY a COLLATE rev", function(_, n, values, names)
        log[#log + 1] = values[1] .. names[1]
        return 0
    end)
    for row in db:nrows("SELECT bang(a) AS s, (SELECT cat(a) FROM t) AS c FROM t") do
        log[#log + 1] = row.s .. row.c
    end
    local stmt = db:prepare("SELECT cat(a) FROM t WHERE b > ?")
    stmt:bind_values(0)
    for v in stmt:urows() do log[#log + 1] = v end
)lua";

// After the run: our own statements finalized, nothing of SQLite's may be left open.
const char* kCheck = R"lua(
    if db and db:isopen() then
        db:close_vm()
        assert(db:exec("SELECT 1") == sqlite3.OK)
        handle = db:get_ptr()
    end
)lua";

// Runs the script with `limit` allocations allowed; returns how many it needed in total.
long runWithLimit(long limit) {
    Budget budget;
    lua_State* L = lua_newstate(limitedAlloc, &budget);
    luaL_openlibs(L);
    luaL_requiref(L, "sqlite3", luaopen_lsqlite3, 1);
    lua_pop(L, 1);
    const long before = budget.granted;
    budget.limited = limit >= 0;
    budget.remaining = limit;
    const int status = luaL_loadstring(L, kScript) == LUA_OK ? lua_pcall(L, 0, 0, 0) : LUA_ERRMEM;
    if (limit < 0) {
        EXPECT_EQ(status, LUA_OK) << lua_tostring(L, -1);
    }
    budget.limited = false;
    lua_settop(L, 0);
    EXPECT_EQ(luaL_dostring(L, kCheck), LUA_OK) << "limit " << limit << ": " << lua_tostring(L, -1);
    lua_getglobal(L, "handle");
    if (auto* handle = static_cast<sqlite3*>(lua_touserdata(L, -1))) {
        EXPECT_EQ(sqlite3_next_stmt(handle, nullptr), nullptr) << "limit " << limit;
    }
    lua_close(L);
    return budget.granted - before;
}

}  // namespace

TEST(SqliteModuleMemory, RunningOutOfMemoryInsideCallbacksIsALuaError) {
    const long needed = runWithLimit(-1);
    ASSERT_GT(needed, 0);
    for (long limit = 0; limit < needed; ++limit)
        runWithLimit(limit);
}
