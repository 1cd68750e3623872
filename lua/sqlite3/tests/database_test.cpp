// The database object and the module table: opening and closing, exec and its callback,
// prepare, status functions, closed-object use, garbage collection order and backups.
#include "lua_case_runner.h"

#include "lsqlite3.h"
#include "lua.h"

// A failed open returns nil, the numeric code (14 is CANTOPEN) and the message, with no exception.
// Closing a database also closes statements prepared on it, and both then print as "(closed)"; any
// further use of either raises. OPEN_READONLY does not create a missing file, so that open gives
// CANTOPEN, while an existing file opens read-only.
TEST_F(SqliteModuleTest, OpenAndCloseFollowTheReturnConventions) {
    EXPECT_LUA_OK(R"lua(
        local db, code, msg = sqlite3.open("/nonexistent/dir/x.db")
        assert(db == nil and code == 14 and msg == "unable to open database file", tostring(msg))

        db = sqlite3.open(dir .. "a.db")
        local stmt = db:prepare("SELECT 1")
        assert(db:isopen() and stmt:isopen())
        assert(tostring(db):match("^sqlite database %(0x%x+%)$"), tostring(db))
        assert(db:close() == 0)
        assert(not db:isopen() and not stmt:isopen())
        assert(tostring(db) == "sqlite database (closed)")
        assert(tostring(stmt) == "sqlite virtual machine (closed)")
        local ok, err = pcall(db.close, db)
        assert(not ok and err:find("attempt to use closed sqlite database", 1, true), err)
        ok, err = pcall(stmt.step, stmt)
        assert(not ok and err:find("attempt to use closed sqlite virtual machine", 1, true), err)

        local ro, rocode = sqlite3.open(dir .. "missing.db", sqlite3.OPEN_READONLY)
        assert(ro == nil and rocode == sqlite3.CANTOPEN)
        assert(sqlite3.open(dir .. "a.db", sqlite3.OPEN_READONLY):close() == 0)
    )lua");
}

// Each closure calls a different method, plus backup_init, on the closed database; each one must
// raise the same "attempt to use closed sqlite database" error. The index in the message tells
// which call failed.
TEST_F(SqliteModuleTest, EveryMethodOfAClosedDatabaseRaises) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        db:close()
        local calls = {
            function() return db:exec("SELECT 1") end,
            function() return db:prepare("SELECT 1") end,
            function() return db:rows("SELECT 1") end,
            function() return db:errmsg() end,
            function() return db:changes() end,
            function() return db:last_insert_rowid() end,
            function() return db:create_function("f", 0, print) end,
            function() return db:busy_timeout(10) end,
            function() return db:commit_hook(print) end,
            function() return db:get_ptr() end,
            function() return db:close_vm() end,
            function() return sqlite3.backup_init(db, "main", sqlite3.open_memory(), "main") end,
        }
        for i, call in ipairs(calls) do
            local ok, err = pcall(call)
            assert(not ok and err:find("attempt to use closed sqlite database", 1, true), tostring(i) .. ": " .. tostring(err))
        end
    )lua");
}

// The module table is its own metatable and rejects new keys. Exactly 74 of its values are
// integers, and the listed ones must match the SQLite codes. sqlite3.complete needs the closing
// semicolon to report a complete statement. Database and statement metatables carry the names
// ":sqlite3" and ":sqlite3:vm", and the metatable's methods are the ones the object uses.
TEST_F(SqliteModuleTest, ModuleTableHoldsFunctionsAndConstants) {
    EXPECT_LUA_OK(R"lua(
        local ok, err = pcall(function() sqlite3.foo = 1 end)
        assert(not ok and err == "attempt to change readonly table", err)
        local count = 0
        for _, v in pairs(sqlite3) do
            if math.type(v) == "integer" then count = count + 1 end
        end
        assert(count == 74, count)
        local expected = {
            OK = 0, ERROR = 1, ABORT = 4, BUSY = 5, INTERRUPT = 9, CANTOPEN = 14, CONSTRAINT = 19,
            MISUSE = 21, FORMAT = 24, RANGE = 25, NOTADB = 26, ROW = 100, DONE = 101,
            INTEGER = 1, FLOAT = 2, TEXT = 3, BLOB = 4, NULL = 5,
            CREATE_INDEX = 1, DELETE = 9, INSERT = 18, UPDATE = 23, SAVEPOINT = 32,
            OPEN_READONLY = 1, OPEN_READWRITE = 2, OPEN_CREATE = 4, OPEN_URI = 64, OPEN_MEMORY = 128,
            OPEN_NOMUTEX = 32768, OPEN_FULLMUTEX = 65536, OPEN_SHAREDCACHE = 131072,
            OPEN_PRIVATECACHE = 262144,
        }
        for name, value in pairs(expected) do
            assert(sqlite3[name] == value, name)
        end
        assert(sqlite3.AUTH == nil)
        assert(sqlite3.complete("select 1") == false and sqlite3.complete("select 1;") == true)
        assert(sqlite3.version() == "3.40.1" or sqlite3.version():match("^3%.%d+%.%d+$"))
        assert(sqlite3.lversion():match("^%d+%.%d+%.%d+$"))
        assert(getmetatable(sqlite3) == sqlite3)
        local db = sqlite3.open_memory()
        assert(getmetatable(db).exec == db.exec and getmetatable(db).__name == ":sqlite3")
        assert(getmetatable(db:prepare("SELECT 1")).__name == ":sqlite3:vm")
    )lua");
}

// The exec callback receives the user data, the column count as an integer, and tables of values
// and names. The same two tables are reused for every row. Values arrive as text ("1", "2.5"), and
// NULL arrives as nil. When one exec runs a second statement with fewer columns, the entries past
// its width are cleared: the one-column "z" row has n = 1 and nil in slot 2.
TEST_F(SqliteModuleTest, ExecCallbackGetsTextValuesInReusedTables) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        assert(db:exec("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 'x'); INSERT INTO t VALUES(2.5, NULL)") == 0)
        local rows, firstValues, firstNames = {}, nil, nil
        local udata = {}
        local rc = db:exec("SELECT a, b FROM t", function(u, n, values, names)
            assert(u == udata and n == 2 and math.type(n) == "integer")
            firstValues = firstValues or values
            firstNames = firstNames or names
            assert(values == firstValues and names == firstNames)
            rows[#rows + 1] = {values[1], values[2], names[1], names[2]}
            return 0
        end, udata)
        assert(rc == 0)
        assert(rows[1][1] == "1" and rows[1][2] == "x" and rows[1][3] == "a" and rows[1][4] == "b")
        assert(rows[2][1] == "2.5" and rows[2][2] == nil)
        assert(db:exec("SELECT 1") == 0)

        -- a later statement of the same call sees its own column names, and no stale values
        local seen = {}
        db:exec("SELECT a, b FROM t LIMIT 1; SELECT 'z' AS c", function(_, n, values, names)
            seen[#seen + 1] = {n, names[1], names[2], values[1], values[2]}
            return 0
        end)
        assert(seen[1][2] == "a" and seen[1][3] == "b")
        assert(seen[2][1] == 1 and seen[2][2] == "c" and seen[2][3] == nil)
        assert(seen[2][4] == "z" and seen[2][5] == nil)
        assert(db:execute("SELEC 1") == sqlite3.ERROR and db:errmsg() == 'near "SELEC": syntax error')
    )lua");
}

// Each case puts body at the end of a callback that runs for a two-row query. Only a zero answer
// (0, "0" or 0.0) lets exec go on to the second row and return 0. Anything else, including no
// return value, nil, true, 1 or a raised error, stops after the first call with code 4 and "query
// aborted". For example, "return 1" gives calls == 1 and rc == 4.
TEST_F(SqliteModuleTest, ExecCallbackAnswerDecidesWhetherToGoOn) {
    struct AbortCase {
        const char* body;
        int code;
    };
    const AbortCase cases[] = {
        {"return 0", 0},
        {"return '0'", 0},
        {"return 0.0", 0},
        {"", 4},
        {"return nil", 4},
        {"return true", 4},
        {"return 1", 4},
        {"error('boom')", 4},
        {"error({})", 4},
    };
    // The state is restarted for each case so no database or counter leaks between them; the body
    // is spliced into the Lua text, and a non-empty result from run means the chunk failed.
    for (const auto& c : cases) {
        restartState();
        const std::string code = std::string(R"lua(
            local db = sqlite3.open_memory()
            local calls = 0
            local rc = db:exec("SELECT 1 UNION ALL SELECT 2", function() calls = calls + 1; )lua") +
                                 c.body + R"lua( end)
            assert(rc == )lua" + std::to_string(c.code) + R"lua(, rc)
            if rc == 4 then
                assert(calls == 1 and db:errmsg() == "query aborted", db:errmsg())
            else
                assert(calls == 2)
            end
        )lua";
        EXPECT_EQ(run(code), "") << c.body;
    }
    // A callback argument that is not a function raises "function expected" instead of being
    // ignored.
    EXPECT_NE(run("sqlite3.open_memory():exec('SELECT 1', 5)").find("function expected"), std::string::npos);
}

// Each case passes a number where a string is expected, or a string where a number is expected.
// Each call must raise a type error, so "1" and 5 are never converted into each other.
TEST_F(SqliteModuleTest, ArgumentsAreNotConvertedBetweenStringsAndNumbers) {
    const Case cases[] = {
        {"exec", R"lua(local ok, e = pcall(sqlite3.open_memory().exec, sqlite3.open_memory(), 5)
                    assert(not ok and e:find("string expected, got number"), e))lua"},
        {"open", R"lua(local ok, e = pcall(sqlite3.open, 5); assert(not ok and e:find("string expected"), e))lua"},
        {"bind index", R"lua(local s = sqlite3.open_memory():prepare("SELECT ?")
                          local ok, e = pcall(s.bind, s, "1", 2); assert(not ok and e:find("number expected"), e))lua"},
        {"busy_timeout", R"lua(local ok, e = pcall(sqlite3.open_memory().busy_timeout, sqlite3.open_memory(), "5")
                            assert(not ok and e:find("number expected"), e))lua"},
    };
    runCases(cases);
}

// prepare returns the statement and the unparsed rest of the SQL, which is an empty string when
// nothing follows. On a syntax error it returns exactly two values, nil and the error code. SQL
// with no statement, such as blanks or only a comment, yields a statement object that is already
// closed, and stepping it raises.
TEST_F(SqliteModuleTest, PrepareReturnsStatementAndTail) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        local stmt, tail = db:prepare("SELECT 1; SELECT 2")
        assert(stmt:isopen() and tail == " SELECT 2", tail)
        stmt, tail = db:prepare("SELECT 1")
        assert(tail == "")
        local bad, code = db:prepare("SELEC 1")
        assert(bad == nil and code == 1 and select("#", db:prepare("SELEC 1")) == 2)
        assert(db:errmsg() == 'near "SELEC": syntax error')
        for _, sql in ipairs({"", "   ", "-- only a comment"}) do
            local empty = db:prepare(sql)
            assert(empty and not empty:isopen(), sql)
            assert(not pcall(empty.step, empty))
        end
    )lua");
}

// A fresh connection reports code 0 and "not an error". After two single-row inserts the last
// rowid is 2, changes counts the last statement (1), and total_changes counts both (2).
// db_filename gives the path for "main", nil for an unknown schema, and "" for an in-memory
// database. load_extension from Lua reports failure as false plus a message, and the SQL
// load_extension() function gets "not authorized".
TEST_F(SqliteModuleTest, ConnectionStatusFunctions) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open(dir .. "s.db")
        assert(db:errcode() == 0 and db:error_message() == "not an error")
        db:exec("CREATE TABLE t(x UNIQUE); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)")
        assert(db:last_insert_rowid() == 2 and db:changes() == 1 and db:total_changes() == 2)
        assert(db:exec("INSERT INTO t VALUES(1)") == sqlite3.CONSTRAINT)
        assert(db:error_code() == 19 and db:errmsg() == "UNIQUE constraint failed: t.x", db:errmsg())
        assert(db:db_filename("main") == dir .. "s.db")
        assert(db:db_filename("nosuch") == nil)
        local mem = sqlite3.open_memory()
        assert(mem:db_filename("main") == "")
        assert(type(db:get_ptr()) == "userdata")
        local ok, msg = db:load_extension(dir .. "no-such-extension")
        assert(ok == false and type(msg) == "string")
        -- loading from SQL text stays off
        assert(db:exec("SELECT load_extension('" .. dir .. "no-such-extension')") == sqlite3.ERROR)
        assert(db:errmsg() == "not authorized", db:errmsg())
        assert(db:load_extension() == true)
    )lua");
}

// The state is restarted between the two chunks, so the row is read back from the file alone.
TEST_F(SqliteModuleTest, FileDatabaseKeepsDataAcrossStates) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open(dir .. "keep.db")
        db:exec("CREATE TABLE t(v); INSERT INTO t VALUES('kept')")
    )lua");
    restartState();
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open(dir .. "keep.db")
        for v in db:urows("SELECT v FROM t") do assert(v == "kept") end
    )lua");
}

// Each call to temp_directory returns the value that was in force before it. A string sets a new
// directory; explicit nil clears it; no argument only reads it. So after setting "one" then "two",
// passing nil returns "two" and leaves nil.
TEST_F(SqliteModuleTest, TempDirectoryReturnsThePreviousValue) {
    EXPECT_LUA_OK(R"lua(
        local original = sqlite3.temp_directory()
        assert(sqlite3.temp_directory(dir .. "one") == original)
        assert(sqlite3.temp_directory(dir .. "two") == dir .. "one")
        assert(sqlite3.temp_directory() == dir .. "two")
        assert(sqlite3.temp_directory(nil) == dir .. "two")
        assert(sqlite3.temp_directory() == nil)
    )lua");
}

// Objects collected in any order (also all at once when the state closes) never touch freed
// memory; a statement keeps its database alive.
TEST_F(SqliteModuleTest, GarbageCollectionInAnyOrderIsSafe) {
    // The first statement outlives its unreferenced database through two collections and still
    // steps, so it keeps the database alive. Even rounds drop the stepped statement and odd rounds
    // drop the database while statements, an iterator and a function are still around. The globals
    // keep a database, statement, backup and hook alive until the state closes.
    EXPECT_LUA_OK(R"lua(
        local stmt = sqlite3.open_memory():prepare("SELECT 1")
        collectgarbage(); collectgarbage()
        assert(stmt:step() == sqlite3.ROW and stmt:get_value(0) == 1)

        for round = 1, 20 do
            local db = sqlite3.open_memory()
            db:exec("CREATE TABLE t(x); INSERT INTO t VALUES(1)")
            db:create_function("f", 0, function(ctx) ctx:result(1) end)
            local s1, s2 = db:prepare("SELECT f() FROM t"), db:prepare("SELECT x FROM t")
            s1:step()
            for _ in db:rows("SELECT * FROM t") do break end
            if round % 2 == 0 then s1 = nil else db = nil end
            collectgarbage()
        end
        keepDb = sqlite3.open_memory()
        keepStmt = keepDb:prepare("SELECT 1")
        keepBackup = sqlite3.backup_init(sqlite3.open_memory(), "main", keepDb, "main")
        keepDb:commit_hook(function() end)
    )lua");
    restartState();  // lua_close collects db, statements and backups in one go
    EXPECT_LUA_OK("assert(sqlite3.open_memory():isopen())");
}

// close_vm(true) finalizes only the statement created by rows, so the iterator raises on its next
// call and the user's statement stays open. close_vm() with no argument then finalizes the user's
// statement too.
TEST_F(SqliteModuleTest, CloseVmFinalizesStatements) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        local user = db:prepare("SELECT 1")
        local iter, hidden = db:rows("SELECT 1 UNION ALL SELECT 2")
        iter(hidden)
        db:close_vm(true)
        assert(user:isopen() and not hidden:isopen())
        local ok, err = pcall(iter, hidden)
        assert(not ok and err:find("closed sqlite virtual machine", 1, true))
        db:close_vm()
        assert(not user:isopen())
    )lua");
}

// A backup from a database onto itself returns no values and leaves code 1 and the error message
// on the target connection. A full step(-1) copies everything, so remaining is 0, and finish may
// run once only. step(0) copies nothing and returns OK; closing the target then makes the backup
// raise as closed, and the source still closes with 0.
TEST_F(SqliteModuleTest, BackupCopiesAndReportsErrorsOnTheTarget) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        assert(select("#", sqlite3.backup_init(db, "main", db, "main")) == 0)
        assert(db:errcode() == 1 and db:errmsg() == "source and destination must be distinct")

        local source = sqlite3.open(dir .. "src.db")
        source:exec("CREATE TABLE t(x); INSERT INTO t VALUES(42)")
        local target = sqlite3.open(dir .. "dst.db")
        local bu = sqlite3.backup_init(target, "main", source, "main")
        assert(getmetatable(bu).__name == ":sqlite3:bu")
        assert(bu:step(-1) == sqlite3.DONE)
        assert(bu:remaining() == 0 and bu:pagecount() >= 1)
        assert(bu:finish() == 0)
        local ok, err = pcall(bu.finish, bu)
        assert(not ok and err:find("attempt to use closed sqlite database backup", 1, true), err)
        for x in target:urows("SELECT x FROM t") do assert(x == 42) end

        -- closing either side finishes the backup: the object then reports itself closed
        bu = sqlite3.backup_init(target, "main", source, "main")
        assert(bu:step(0) == sqlite3.OK)
        target:close()
        ok, err = pcall(bu.step, bu, -1)
        assert(not ok and err:find("closed sqlite database backup", 1, true), err)
        assert(source:close() == 0)
    )lua");
}

// Two objects may wrap one connection (db:get_ptr + sqlite3.open_ptr): the connection stays
// open until the last wrapper closes, and a closed wrapper's functions no longer run.
TEST_F(SqliteModuleTest, SharedConnectionClosesWithItsLastWrapper) {
    // open_ptr wraps the raw handle from get_ptr in a second object, whose function and commit
    // hook then act on the shared connection through a. Once b closes, its function and hook stop
    // running, so the INSERT commits. After a closes, the pointer, or any non-pointer value, is
    // rejected.
    EXPECT_LUA_OK(R"lua(
        local a = sqlite3.open_memory()
        a:exec("CREATE TABLE t(x); INSERT INTO t VALUES(7)")
        local b = sqlite3.open_ptr(a:get_ptr())
        assert(b ~= a and b:get_ptr() == a:get_ptr())
        b:create_function("seven", 0, function(ctx) ctx:result(7) end)
        b:commit_hook(function() return true end)
        for v in a:urows("SELECT seven()") do assert(v == 7) end
        assert(b:close() == 0)
        assert(a:exec("SELECT seven()") == sqlite3.ERROR and a:errmsg() == "no such function: seven")
        assert(a:exec("INSERT INTO t VALUES(8)") == 0)  -- b's commit hook is gone with b
        for n in a:urows("SELECT count(*) FROM t") do assert(n == 2) end
        local ptr = a:get_ptr()
        assert(a:close() == 0)
        local ok, err = pcall(sqlite3.open_ptr, ptr)
        assert(not ok and err:find("not a valid SQLite3 pointer", 1, true), err)
        ok, err = pcall(sqlite3.open_ptr, "nope")
        assert(not ok and err:find("not a valid SQLite3 pointer", 1, true), err)
    )lua");
}

// Copying the sample into the test folder lets the Lua side reach it through dir. A read-only open
// must give integer ids, string names, matching counts, declared column types through
// get_named_types, and READONLY on DELETE.
TEST_F(SqliteModuleTest, RealDatabaseCanBeQueried) {
    const std::filesystem::path source = std::filesystem::path(LSQLITE3_SHARED_DATA) / "chinook.sqlite";
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "sample database not found: " << source;
    std::filesystem::copy_file(source, folder / "chinook.sqlite");
    EXPECT_LUA_OK(R"lua(
        local db = assert(sqlite3.open(dir .. "chinook.sqlite", sqlite3.OPEN_READONLY))
        local artists = 0
        for row in db:nrows("SELECT ArtistId, Name FROM Artist ORDER BY ArtistId") do
            assert(math.type(row.ArtistId) == "integer" and type(row.Name) == "string")
            artists = artists + 1
        end
        for n in db:urows("SELECT count(*) FROM Artist") do assert(n == artists and n > 0) end
        local stmt = db:prepare("SELECT Name, Milliseconds FROM Track WHERE TrackId = ?")
        assert(stmt:bind_values(1) == 0 and stmt:step() == sqlite3.ROW)
        assert(stmt:get_named_types().Milliseconds == "INTEGER")
        assert(db:exec("DELETE FROM Artist") == sqlite3.READONLY)
    )lua");
}

namespace {

// A Lua C function that takes no arguments and returns no values, so Lua code can call
// lsqlite3_interrupt_all directly.
int interruptAll(lua_State*) {
    lsqlite3_interrupt_all();
    return 0;
}

}  // namespace

// What the host's interrupt signal handler does: the statement running on an open connection
// stops with INTERRUPT (a connection closed before is left alone), and the next statement runs.
TEST_F(SqliteModuleTest, InterruptAllStopsTheRunningStatements) {
    // The global makes interrupt_all callable from inside the stop function. The recursive CTE
    // never ends on its own, so only the interrupt stops it with INTERRUPT. The next statement on
    // db, and a statement on the other connection, still return OK, while the connection closed
    // earlier is left alone.
    lua_register(L, "interrupt_all", interruptAll);
    EXPECT_LUA_OK(R"lua(
        local closed = sqlite3.open_memory()
        closed:close()
        local db = sqlite3.open(dir .. "i.db")
        local other = sqlite3.open_memory()
        db:create_function("stop", 0, function(ctx) interrupt_all() ctx:result_int(1) end)
        local endless = "WITH RECURSIVE c(x) AS (SELECT stop() UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"
        assert(db:exec(endless) == sqlite3.INTERRUPT)
        assert(db:exec("SELECT 1") == sqlite3.OK)
        assert(other:exec("SELECT 1") == sqlite3.OK)
    )lua");
}
