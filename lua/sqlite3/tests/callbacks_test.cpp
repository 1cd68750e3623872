// Lua code called from inside SQLite: user functions, aggregates, collations, hooks and
// handlers. Errors raised there become SQLite-level answers and never unwind through SQLite.
#include "lua_case_runner.h"

TEST_F(SqliteModuleTest, ScalarFunctionResultsAndErrors) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        local function value(sql)
            local s = assert(db:prepare(sql))
            local rc = s:step()
            local row = s:get_values()
            s:finalize()
            return rc, row[1], row[2]
        end
        local kept
        assert(db:create_function("f", -1, function(ctx, how, x)
            kept = ctx
            if how == "null" then ctx:result_null()
            elseif how == "none" then
            elseif how == "echo" then ctx:result(x)
            elseif how == "number" then ctx:result_number(x)
            elseif how == "double" then ctx:result_double(x)
            elseif how == "int" then ctx:result_int(x)
            elseif how == "text" then ctx:result_text(x)
            elseif how == "blob" then ctx:result_blob(x)
            elseif how == "error" then ctx:result_error("custom msg")
            elseif how == "raise" then error("bad thing")
            elseif how == "udata" then ctx:result(ctx:user_data())
            elseif how == "count" then ctx:aggregate_count()
            elseif how == "bool" then ctx:result(true)
            end
        end, "the udata") == true)

        local rc, v, t = value("SELECT f('echo', 7), typeof(f('echo', 7))")
        assert(rc == sqlite3.ROW and v == 7 and t == "integer")
        rc, v, t = value("SELECT f('echo', 1.5), typeof(f('echo', x'00ff'))")
        assert(v == 1.5 and t == "text")  -- a Lua string is a text result
        assert(select(3, value("SELECT 0, typeof(f('none'))")) == "null")
        assert(select(3, value("SELECT 0, typeof(f('null'))")) == "null")
        rc, v, t = value("SELECT f('number', 3), typeof(f('double', 3))")
        assert(v == 3.0 and math.type(v) == "float" and t == "real")
        rc, v = value("SELECT f('int', 1 << 40)")
        assert(v == 0)
        rc, v, t = value("SELECT f('text', 12), typeof(f('text', 12))")
        assert(v == "12" and t == "text")
        assert(select(3, value("SELECT 0, typeof(f('blob', 'ab'))")) == "blob")
        assert(select(2, value("SELECT f('udata')")) == "the udata")

        assert(db:exec("SELECT f('error')") == sqlite3.ERROR and db:errmsg() == "custom msg")
        assert(db:exec("SELECT f('raise')") == sqlite3.ERROR)
        assert(db:errmsg():match("^case:%d+: bad thing$"), db:errmsg())
        assert(db:exec("SELECT f('count')") == sqlite3.ERROR)
        assert(db:errmsg():find("attempt to call aggregate method from scalar function", 1, true), db:errmsg())
        assert(db:exec("SELECT f('bool')") == sqlite3.ERROR)
        assert(db:errmsg():find("invalid result type boolean", 1, true), db:errmsg())
        assert(db:exec("SELECT f('int', 2.5)") == sqlite3.ERROR)

        local ok, err = pcall(kept.user_data, kept)
        assert(not ok and err:find("invalid sqlite context", 1, true), err)
        assert(tostring(kept) == "sqlite function context (closed)")

        -- the error reaches the iterator that ran the statement
        ok, err = pcall(function() for _ in db:rows("SELECT f('raise')") do end end)
        assert(not ok and err:match("^case:%d+: bad thing$"), err)
        assert(db:create_function("g", 1000, print) == false)
        ok, err = pcall(db.create_function, db, "g", 1, "print")
        assert(not ok and err:find("function expected", 1, true), err)
    )lua");
}

// Registering a name again replaces the function and lets the old Lua function be collected.
TEST_F(SqliteModuleTest, RegisteringAgainReplacesAndReleases) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        local old = setmetatable({}, {__mode = "k"})
        for i = 1, 3 do
            local f = function(ctx) ctx:result(i) end
            old[f] = true
            assert(db:create_function("F", 0, f))
            local c = function(a, b) return 0 end
            old[c] = true
            db:create_collation("C", c)
        end
        for v in db:urows("SELECT f()") do assert(v == 3) end
        collectgarbage(); collectgarbage()
        local left = 0
        for _ in pairs(old) do left = left + 1 end
        assert(left == 2, left)  -- only the current function and collation remain
        db:create_collation("c", nil)
        collectgarbage(); collectgarbage()
        left = 0
        for _ in pairs(old) do left = left + 1 end
        assert(left == 1, left)
    )lua");
}

// The aggregate's step adds x*x to the group's stored value, starting from nil read as 0, so group
// 'a' gives 1+4=5 and 'b' gives 9. Final records each group's data, row count and user data. Over
// an empty table final still runs once, with nil data and a count of 0, and returns NULL.
TEST_F(SqliteModuleTest, AggregateKeepsOneContextPerGroup) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        db:exec("CREATE TABLE t(g, x); INSERT INTO t VALUES('a', 1), ('a', 2), ('b', 3); CREATE TABLE empty(x)")
        local finals = {}
        assert(db:create_aggregate("sumsq", 1,
            function(ctx, x)
                ctx:set_aggregate_data((ctx:get_aggregate_data() or 0) + x * x)
            end,
            function(ctx)
                finals[#finals + 1] = {ctx:get_aggregate_data(), ctx:aggregate_count(), ctx:user_data()}
                ctx:result(ctx:get_aggregate_data())
            end, "u") == true)
        local rows = {}
        for g, v in db:urows("SELECT g, sumsq(x) FROM t GROUP BY g ORDER BY g") do rows[g] = v end
        assert(rows.a == 5 and rows.b == 9)
        assert(finals[1][2] == 2 and finals[2][2] == 1 and finals[1][3] == "u")

        finals = {}
        local s = db:prepare("SELECT sumsq(x) FROM empty")
        assert(s:step() == sqlite3.ROW and s:get_value(0) == nil)
        assert(#finals == 1 and finals[1][1] == nil and finals[1][2] == 0)

        assert(db:create_aggregate("failing", 1, function() error("step failed") end, function() end))
        assert(db:exec("SELECT failing(x) FROM t") == sqlite3.ERROR)
        assert(db:errmsg():find("step failed", 1, true), db:errmsg())
    )lua");
}

// The "rev" collation returns -1 when a > b, so 'b','a','c' sort as "cba". A collation that
// raises, or one that returns the string "1", still lets the query yield every row instead of
// failing. Passing nil removes "rev", after which SQL naming it fails with "no such collation
// sequence".
TEST_F(SqliteModuleTest, CollationOrdersAndSurvivesErrors) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        db:exec("CREATE TABLE t(s); INSERT INTO t VALUES('b'), ('a'), ('c')")
        db:create_collation("rev", function(a, b) if a > b then return -1 elseif a < b then return 1 end return 0 end)
        local order = {}
        for s in db:urows("SELECT s FROM t ORDER BY s COLLATE rev") do order[#order + 1] = s end
        assert(table.concat(order) == "cba")

        db:create_collation("broken", function() error("no order") end)
        local n = 0
        for _ in db:urows("SELECT s FROM t ORDER BY s COLLATE broken") do n = n + 1 end
        assert(n == 3)
        db:create_collation("text", function() return "1" end)
        for _ in db:urows("SELECT s FROM t ORDER BY s COLLATE text") do end

        local ok, err = pcall(db.create_collation, db, "x", 5)
        assert(not ok and err:find("create_collation: function or nil expected", 1, true), err)
        db:create_collation("rev", nil)
        assert(db:exec("SELECT s FROM t ORDER BY s COLLATE rev") == sqlite3.ERROR)
        assert(db:errmsg() == "no such collation sequence: rev", db:errmsg())
    )lua");
}

// Lua truthiness decides the commit hook's answer: returning 0 (a true value) turns COMMIT into
// CONSTRAINT and fires the rollback hook once, while nil lets it commit. A hook that raises is
// treated like nil. So row 1 is rolled back and rows 2 and 3 stay, which gives the final count of
// 2.
TEST_F(SqliteModuleTest, CommitAndRollbackHooks) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        db:exec("CREATE TABLE t(x)")
        local answer, rollbacks, udataSeen = 0, 0, nil
        db:commit_hook(function(u) udataSeen = u; return answer end, "cu")
        db:rollback_hook(function() rollbacks = rollbacks + 1 end)
        assert(db:exec("BEGIN; INSERT INTO t VALUES(1); COMMIT") == sqlite3.CONSTRAINT)
        assert(db:errmsg() == "constraint failed" and rollbacks == 1 and udataSeen == "cu")
        answer = nil
        assert(db:exec("BEGIN; INSERT INTO t VALUES(2); COMMIT") == 0)
        db:commit_hook(function() error("ignored") end)
        assert(db:exec("INSERT INTO t VALUES(3)") == 0)
        db:commit_hook()
        db:rollback_hook(nil)
        for n in db:urows("SELECT count(*) FROM t") do assert(n == 2) end
    )lua");
}

// The update hook gets the user data, the operation code (18 insert, 23 update, 9 delete), the
// schema name "main", the table name and an integer rowid; all three statements touch rowid 1. The
// trace callback receives the SQL with its bound parameter filled in, so binding 5 to "SELECT ?"
// shows "SELECT 5". trace(nil) stops tracing, so nothing more is added.
TEST_F(SqliteModuleTest, UpdateHookAndTrace) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        db:exec("CREATE TABLE t(x)")
        local events = {}
        db:update_hook(function(u, op, dbname, tname, rowid)
            events[#events + 1] = table.concat({u, tostring(op), dbname, tname, math.type(rowid), tostring(rowid)}, " ")
        end, "u")
        db:exec("INSERT INTO t VALUES(1); UPDATE t SET x = 2; DELETE FROM t WHERE x = 2")
        assert(events[1] == "u 18 main t integer 1" and events[2] == "u 23 main t integer 1")
        assert(events[3] == "u 9 main t integer 1" and #events == 3)
        db:update_hook()

        local traced = {}
        db:trace(function(u, sql) traced[#traced + 1] = sql end)
        for _ in db:urows("SELECT ?", 5) do end
        assert(traced[1] == "SELECT 5", traced[1])
        db:trace(nil)
        db:exec("SELECT 1")
        assert(#traced == 1)
    )lua");
}

// The counting CTE runs enough VM steps to call a handler registered every 10 instructions.
// Returning 0 is a true value, so the first call interrupts. Returning false lets the query
// finish, and raising interrupts it as well. Passing nil as the function raises "function
// expected"; calling with no arguments removes the handler.
TEST_F(SqliteModuleTest, ProgressHandlerInterruptsOnTrueValues) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        local sql = "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000) SELECT count(*) FROM c"
        local calls = 0
        db:progress_handler(10, function(u) calls = calls + 1; assert(u == "pu"); return 0 end, "pu")
        assert(db:exec(sql) == sqlite3.INTERRUPT and db:errmsg() == "interrupted" and calls == 1)
        db:progress_handler(10, function() return false end)
        assert(db:exec(sql) == 0)
        db:progress_handler(10, function() error("stop") end)
        assert(db:exec(sql) == sqlite3.INTERRUPT)
        local ok, err = pcall(db.progress_handler, db, 10, nil)
        assert(not ok and err:find("function expected", 1, true), err)
        db:progress_handler()
        assert(db:exec(sql) == 0)
    )lua");
}

// The holder's exclusive transaction keeps the waiter locked out. The handler gets the retry count
// n starting at 0; it returns 0 (true, so retry) for n = 0, 1, 2 and nil at n = 3, which gives
// four calls before BUSY. A raising handler gives up at once. busy_timeout(1) replaces it and
// still ends in BUSY while the lock is held; after COMMIT the read succeeds.
TEST_F(SqliteModuleTest, BusyHandlerRetriesOnTrueValues) {
    EXPECT_LUA_OK(R"lua(
        local holder = sqlite3.open(dir .. "busy.db")
        holder:exec("CREATE TABLE t(x)")
        local waiter = sqlite3.open(dir .. "busy.db")
        assert(holder:exec("BEGIN EXCLUSIVE") == 0)
        local tries = {}
        waiter:busy_handler(function(u, n)
            assert(u == "bu")
            tries[#tries + 1] = n
            if n < 3 then return 0 end
        end, "bu")
        assert(waiter:exec("SELECT * FROM t") == sqlite3.BUSY)
        assert(waiter:errmsg() == "database is locked")
        assert(#tries == 4 and tries[1] == 0 and tries[4] == 3)
        waiter:busy_handler(function() error("give up") end)
        assert(waiter:exec("SELECT * FROM t") == sqlite3.BUSY)
        waiter:busy_timeout(1)
        assert(waiter:exec("SELECT * FROM t") == sqlite3.BUSY)
        holder:exec("COMMIT")
        assert(waiter:exec("SELECT * FROM t") == 0)
    )lua");
}

// A callback may use the database, but not close it, nor reset, rebind or finalize the
// statement whose step is running it.
TEST_F(SqliteModuleTest, CallbacksCannotPullTheGroundFromUnderSqlite) {
    // Each entry pairs a label with a Lua chunk run on its own. Closing the database or
    // finalizing/stepping the statement whose step invoked the function fails with ERROR and
    // leaves both usable. Running other statements, or collecting garbage, inside a function
    // works, and close_vm called from a function finalizes other statements but not the one being
    // stepped.
    const Case cases[] = {
        {"close inside a function", R"lua(
            local db = sqlite3.open_memory()
            db:create_function("closer", 0, function(ctx) db:close() end)
            assert(db:exec("SELECT closer()") == sqlite3.ERROR)
            assert(db:errmsg():find("cannot close a sqlite database from inside one of its own callbacks", 1, true))
            assert(db:isopen() and db:exec("SELECT 1") == 0))lua"},
        {"finalize the running statement", R"lua(
            local db = sqlite3.open_memory()
            local s
            db:create_function("fin", 0, function(ctx) s:finalize() end)
            s = db:prepare("SELECT fin()")
            assert(s:step() == sqlite3.ERROR)
            assert(db:errmsg():find("sqlite virtual machine is running", 1, true), db:errmsg())
            assert(s:isopen() and s:finalize() == sqlite3.ERROR))lua"},
        {"step the running statement", R"lua(
            local db = sqlite3.open_memory()
            local s
            db:create_function("again", 0, function(ctx) s:step() end)
            s = db:prepare("SELECT again()")
            assert(s:step() == sqlite3.ERROR))lua"},
        {"other statements are fine", R"lua(
            local db = sqlite3.open_memory()
            db:exec("CREATE TABLE t(x); INSERT INTO t VALUES(41)")
            db:create_function("inner_value", 0, function(ctx)
                for x in db:urows("SELECT x FROM t") do ctx:result(x + 1) end
            end)
            for v in db:urows("SELECT inner_value()") do assert(v == 42) end
            db:create_function("gc", 0, function(ctx) collectgarbage() end)
            for i = 1, 5 do db:prepare("SELECT 1") end
            assert(db:exec("SELECT gc()") == 0))lua"},
        {"close_vm inside a function skips the running statement", R"lua(
            local db = sqlite3.open_memory()
            db:create_function("cv", 0, function(ctx) db:close_vm() end)
            local s = db:prepare("SELECT cv()")
            assert(s:step() == sqlite3.ROW and s:isopen()))lua"},
    };
    runCases(cases);
}

// Callbacks run on the thread that called into SQLite, so a database opened in a coroutine
// that has since finished still works, and a coroutine may use one opened elsewhere.
TEST_F(SqliteModuleTest, CallbacksRunOnTheCallingThread) {
    // coroutine.running returns a second value that is true only on the main thread. The database
    // is opened inside a wrapped coroutine that has already returned, yet its function runs on
    // main. While the coroutine co steps a query, the function reports "coroutine"; a query run
    // from main in the meantime still reports "main".
    EXPECT_LUA_OK(R"lua(
        local db = coroutine.wrap(function()
            local d = sqlite3.open_memory()
            d:create_function("where_am_i", 0, function(ctx)
                local _, main = coroutine.running()
                ctx:result(main and "main" or "coroutine")
            end)
            return d
        end)()
        for w in db:urows("SELECT where_am_i()") do assert(w == "main") end
        local co = coroutine.create(function()
            for w in db:urows("SELECT where_am_i()") do coroutine.yield(w) end
        end)
        local ok, w = coroutine.resume(co)
        assert(ok and w == "coroutine")
        for w2 in db:urows("SELECT where_am_i()") do assert(w2 == "main") end
        assert(coroutine.resume(co))
    )lua");
}
