// The statement object: value mapping, binding, column access rules and the row iterators.
#include "lua_case_runner.h"

// Eight values go through one INSERT that is reset after each step, so each lands in its own row
// in order. Integer 42 and float 42.0 stay apart by both math.type and typeof, booleans come back
// as the integers 1 and 0, and the embedded NUL keeps the text at three bytes.
TEST_F(SqliteModuleTest, ValuesKeepTheirTypeBothWays) {
    // bind with no value stores NULL as row 9, and bind_blob stores a blob as row 10. Because
    // urows ends on the NULL first column, the first loop collects exactly 8 rows, so rows 9 and
    // 10 are read through a second statement. A table or function value raises an error naming the
    // index and the Lua type.
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        db:exec("CREATE TABLE t(v)")
        local insert = db:prepare("INSERT INTO t VALUES(?)")
        local values = {42, 42.0, 0x12345678abcdef09, -2.5, true, false, "a\0b", ""}
        for i = 1, #values do
            assert(insert:bind(1, values[i]) == 0 and insert:step() == sqlite3.DONE)
            insert:reset()
        end
        assert(insert:bind(1) == 0 and insert:step() == sqlite3.DONE)
        insert:reset()
        assert(insert:bind_blob(1, "x\0y") == 0 and insert:step() == sqlite3.DONE)

        local got = {}
        for v, t in db:urows("SELECT v, typeof(v) FROM t ORDER BY rowid") do got[#got + 1] = {v, t} end
        -- urows stops at a NULL first column, so the NULL row ends that loop; read the rest apart
        assert(got[1][1] == 42 and math.type(got[1][1]) == "integer" and got[1][2] == "integer")
        assert(got[2][1] == 42.0 and math.type(got[2][1]) == "float" and got[2][2] == "real")
        assert(got[3][1] == 0x12345678abcdef09)
        assert(got[4][1] == -2.5)
        assert(got[5][1] == 1 and got[6][1] == 0 and got[5][2] == "integer")
        assert(got[7][1] == "a\0b" and #got[7][1] == 3 and got[7][2] == "text")
        assert(got[8][1] == "" and got[8][2] == "text")
        assert(#got == 8)
        local s = db:prepare("SELECT v, typeof(v) FROM t WHERE rowid >= 9 ORDER BY rowid")
        assert(s:step() == sqlite3.ROW and s:get_value(0) == nil and s:get_value(1) == "null")
        assert(s:step() == sqlite3.ROW and s:get_value(0) == "x\0y" and s:get_value(1) == "blob")

        local ok, err = pcall(insert.bind, insert, 1, {})
        assert(not ok and err:find("index (1) - invalid data type for bind (table)", 1, true), err)
        ok, err = pcall(insert.bind, insert, 1, print)
        assert(not ok and err:find("invalid data type for bind (function)", 1, true), err)
    )lua");
}

// Of the two parameters, only :bb has a name. Index 3 is out of range: bind_parameter_name and
// bind raise an error naming [1..2], while bind_blob returns sqlite3.RANGE instead.
TEST_F(SqliteModuleTest, BindingHelpers) {
    // bind_names takes array entries by position and other keys by name without the colon, so
    // {"pork", bb = "nono"} fills both. The second row expects a to be nil, so "pork" does not
    // carry over. bind_values wants exactly two values. With $x, @y and ?3, the key x finds $x,
    // and the numeric keys 2 and 3 bind by index.
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        db:exec("CREATE TABLE t(a, b)")
        local s = db:prepare("INSERT INTO t VALUES(?, :bb)")
        assert(s:bind_parameter_count() == 2)
        assert(s:bind_parameter_name(1) == nil and s:bind_parameter_name(2) == ":bb")
        local ok, err = pcall(s.bind_parameter_name, s, 3)
        assert(not ok and err:find("bind index out of range [1..2]", 1, true), err)
        ok, err = pcall(s.bind, s, 3, 1)
        assert(not ok and err:find("bind index out of range [1..2]", 1, true), err)
        assert(s:bind_blob(3, "z") == sqlite3.RANGE)

        assert(s:bind_names({"pork", bb = "nono"}) == 0 and s:step() == sqlite3.DONE)
        s:reset()
        assert(s:bind_names({bb = "x"}) == 0 and s:step() == sqlite3.DONE)
        s:reset()
        ok, err = pcall(s.bind_values, s, 1)
        assert(not ok and err:find("incorrect number of parameters to bind (1 given, 2 to bind)", 1, true), err)
        assert(s:bind_values(3, 4.5) == 0 and s:step() == sqlite3.DONE)
        local rows = {}
        for r in db:rows("SELECT a, b FROM t ORDER BY rowid") do rows[#rows + 1] = r end
        assert(rows[1][1] == "pork" and rows[1][2] == "nono")
        assert(rows[2][1] == nil and rows[2][2] == "x")
        assert(rows[3][1] == 3 and rows[3][2] == 4.5)

        local named = db:prepare("SELECT $x, @y, ?3")
        assert(named:bind_names({x = 1, [2] = 2, [3] = 3}) == 0 and named:step() == sqlite3.ROW)
        local a, b, c = named:get_uvalues()
        assert(a == 1 and b == 2 and c == 3)
    )lua");
}

// Names and declared types are readable before any step; the expression column e has no declared
// type, so its type is nil. Values need a current row: before the first step and after DONE they
// raise "misuse of function".
TEST_F(SqliteModuleTest, ColumnAccessNeedsACurrentRow) {
    // Before stepping, get_name(0) reports the empty range [0..-1] even though columns() is 5.
    // After one ROW, the five columns give [0..4], and both 5 and -1 are refused. A step after
    // DONE begins the query again.
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        db:exec("CREATE TABLE t(id INTEGER, name TEXT, w REAL, b BLOB); INSERT INTO t VALUES(1, 'n', 0.5, NULL)")
        local s = db:prepare("SELECT id, name, w, b, id + 1 AS e FROM t")
        assert(s:columns() == 5)
        local names, types = s:get_names(), s:get_types()
        assert(names[1] == "id" and names[5] == "e" and types[1] == "INTEGER" and types[5] == nil)
        local n1, n2 = s:get_unames()
        local t1, t2 = s:get_utypes()
        assert(n1 == "id" and n2 == "name" and t1 == "INTEGER" and t2 == "TEXT")
        assert(s:get_named_types().w == "REAL" and s:get_named_types().e == nil)
        assert(s:inames()[2] == "name" and s:itypes()[3] == "REAL" and s:type().b == "BLOB")

        local function fails(f, text, ...)
            local ok, err = pcall(f, s, ...)
            assert(not ok and err:find(text, 1, true), tostring(err))
        end
        fails(s.get_value, "misuse of function", 0)
        fails(s.get_values, "misuse of function")
        fails(s.get_named_values, "misuse of function")
        fails(s.get_name, "index out of range [0..-1]", 0)

        assert(s:step() == sqlite3.ROW)
        fails(s.get_value, "index out of range [0..4]", 5)
        fails(s.get_value, "index out of range [0..4]", -1)
        assert(s:get_name(1) == "name" and s:get_type(0) == "INTEGER" and s:get_type(4) == nil)
        local v = s:get_values()
        assert(v[1] == 1 and v[2] == "n" and v[3] == 0.5 and v[4] == nil and v[5] == 2)
        assert(s:idata()[2] == "n")
        local named = s:get_named_values()
        assert(named.id == 1 and named.b == nil and named.e == 2 and s:data().name == "n")
        local u = table.pack(s:get_uvalues())
        assert(u.n == 5 and u[5] == 2)

        assert(s:step() == sqlite3.DONE)
        fails(s.get_value, "misuse of function", 0)
        assert(s:step() == sqlite3.ROW)  -- stepping after DONE starts over
    )lua");
}

// A UNIQUE clash makes step return CONSTRAINT and reset repeat that code. Once the table is
// emptied, reset returns 0 and the insert succeeds; the next run clashes again, and finalize hands
// back that last code. Finalizing twice raises, and the object then reports itself closed.
TEST_F(SqliteModuleTest, StepResetAndFinalizeReturnCodes) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        db:exec("CREATE TABLE t(x UNIQUE); INSERT INTO t VALUES(1)")
        local s = db:prepare("INSERT INTO t VALUES(1)")
        assert(s:step() == sqlite3.CONSTRAINT)
        assert(s:reset() == sqlite3.CONSTRAINT)
        assert(db:exec("DELETE FROM t") == 0)
        assert(s:reset() == 0 and s:step() == sqlite3.DONE)
        assert(s:reset() == 0 and s:step() == sqlite3.CONSTRAINT)
        assert(s:finalize() == sqlite3.CONSTRAINT)
        local ok, err = pcall(s.finalize, s)
        assert(not ok and err:find("attempt to use closed sqlite virtual machine", 1, true), err)
        assert(not s:isopen())

        local q = db:prepare("SELECT x FROM t")
        assert(q:step() == sqlite3.ROW and q:last_insert_rowid() == db:last_insert_rowid())
        assert(q:finalize() == 0)
        assert(tostring(q) == "sqlite virtual machine (closed)")
    )lua");
}

// urows yields nothing when the first column is NULL, so count stays 0. rows keeps a NULL as a
// hole (r[2] is nil, r[3] is 3), and nrows leaves nil columns out, so named[1] holds one key.
// Prepare errors, and errors while stepping (here abs of the smallest integer on the second row),
// are raised with SQLite's message alone.
TEST_F(SqliteModuleTest, DatabaseIteratorsUseAHiddenStatement) {
    // Called by hand, the iterator returns 1, then returns nothing while closing its statement,
    // then raises on the closed statement. A non-query runs on the first iteration, so the INSERT
    // brings the count to 3.
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        db:exec("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, NULL); INSERT INTO t VALUES(2, 'x')")
        local count = 0
        for _ in db:urows("SELECT NULL, 1") do count = count + 1 end
        assert(count == 0)
        local r = {}
        for row in db:rows("SELECT 1, NULL, 3") do r = row end
        assert(r[1] == 1 and r[2] == nil and r[3] == 3)
        local named = {}
        for row in db:nrows("SELECT a, b FROM t ORDER BY a") do named[#named + 1] = row end
        assert(named[1].a == 1 and named[1].b == nil and next(named[1], next(named[1])) == nil)
        assert(named[2].b == "x")

        local ok, err = pcall(db.rows, db, "SELEC 1")
        assert(not ok and err == 'near "SELEC": syntax error', err)
        ok, err = pcall(function() for _ in db:rows("SELECT 1 UNION ALL SELECT abs(-9223372036854775807 - 1)") do end end)
        assert(not ok and err == "integer overflow", err)

        local iter, stmt = db:urows("SELECT 1")
        assert(iter(stmt) == 1 and select("#", iter(stmt)) == 0 and not stmt:isopen())
        ok, err = pcall(iter, stmt)
        assert(not ok and err:find("attempt to use closed sqlite virtual machine", 1, true), err)

        -- a statement that is not a query runs on the first iteration
        for _ in db:rows("INSERT INTO t VALUES(3, 'y')") do end
        for n in db:urows("SELECT count(*) FROM t") do assert(n == 3) end
    )lua");
}

// After the last row each iterator resets the statement, so three loops over the same two rows
// give 10 and 11 three times; nrows keys the first column as "?". A loop does not reset at its
// start: after one manual step, urows yields only 11.
TEST_F(SqliteModuleTest, StatementIteratorsResetAtTheEnd) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        local s = db:prepare("SELECT ? UNION ALL SELECT ? + 1")
        s:bind_values(10, 10)
        local seen = {}
        for a in s:urows() do seen[#seen + 1] = a end
        for row in s:rows() do seen[#seen + 1] = row[1] end
        for row in s:nrows() do seen[#seen + 1] = row["?"] end
        assert(#seen == 6 and seen[1] == 10 and seen[2] == 11 and seen[3] == 10 and seen[4] == 11)
        assert(s:step() == sqlite3.ROW and s:get_value(0) == 10)
        -- a loop starts wherever the statement is
        local rest = {}
        for a in s:urows() do rest[#rest + 1] = a end
        assert(#rest == 1 and rest[1] == 11)
    )lua");
}

TEST_F(SqliteModuleTest, ParameterisedDatabaseIterators) {
    // Each case runs in a fresh state through runCases. Extra arguments bind by position and must
    // match the parameter count exactly, unless a single table is given, which binds by name and
    // binds its numeric keys by index. The count-mismatch case also checks that the database can
    // still prepare afterwards.
    const Case cases[] = {
        {"positional", R"lua(
            local db = sqlite3.open_memory()
            for v in db:urows("SELECT ?", 5) do assert(v == 5) end
            for a, b in db:urows("SELECT ?, ?", "x", 2.5) do assert(a == "x" and b == 2.5) end)lua"},
        {"count mismatch", R"lua(
            local db = sqlite3.open_memory()
            local ok, err = pcall(db.urows, db, "SELECT ?, ?", 1)
            assert(not ok and err == "Required either 2 parameters or a single table, got 1.", err)
            assert(#db:prepare("SELECT 1"):get_names() == 1))lua"},
        {"one table binds every parameter by name", R"lua(
            local db = sqlite3.open_memory()
            local n = 0
            for x, y, z in db:urows("SELECT :x, :y, ?3", {x = 1, y = 2, [3] = 3}) do
                assert(x == 1 and y == 2 and z == 3); n = n + 1
            end
            assert(n == 1)
            for row in db:nrows("SELECT :low AS v", {low = 2}) do assert(row.v == 2) end)lua"},
        {"bad value type", R"lua(
            local db = sqlite3.open_memory()
            local ok, err = pcall(db.rows, db, "SELECT ?", print)
            assert(not ok and err:find("invalid data type for bind (function)", 1, true), err))lua"},
    };
    runCases(cases);
}

// After the database is closed, seven statement methods raise the closed-machine error for a
// statement prepared before the close. The hidden statement of a database iterator fails as well.
TEST_F(SqliteModuleTest, StatementOfAClosedDatabaseRaises) {
    EXPECT_LUA_OK(R"lua(
        local db = sqlite3.open_memory()
        local s = db:prepare("SELECT 1")
        local iter, hidden = db:rows("SELECT 1")
        db:close()
        for _, f in ipairs({s.step, s.reset, s.finalize, s.get_values, s.columns, s.bind_values, s.rows}) do
            local ok, err = pcall(f, s)
            assert(not ok and err:find("attempt to use closed sqlite virtual machine", 1, true), err)
        end
        assert(not pcall(iter, hidden))
    )lua");
}
