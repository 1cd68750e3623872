// Cost of the `sqlite3` Lua module against the same work done through SQLite's C interface from
// C++ (the reference): inserting rows with a prepared statement, and reading them back.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lauxlib.h"
#include "lsqlite3.h"
#include "lua.h"
#include "lualib.h"

namespace {

constexpr int kRows = 200000;

// Converts the time from start until now into milliseconds as a double, so sub-millisecond parts
// are kept.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Timings {
    double insert;
    double select;
};

// Inserts all rows in one transaction, reusing one prepared statement that is rebound and reset
// for each row, then times a full scan. SQLite's return codes are not checked; the abort at the
// end is the only sign of a failed run.
Timings referenceRun() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(i INTEGER, r REAL, s TEXT)", nullptr, nullptr, nullptr);
    auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < kRows; ++i) {
        const std::string text = "row " + std::to_string(i);
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_double(insert, 2, i * 0.5);
        // SQLITE_TRANSIENT makes SQLite take its own copy, because `text` is destroyed at the end
        // of each iteration.
        sqlite3_bind_text(insert, 3, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The select field stays 0 until the read phase sets it.
    Timings t{millisecondsSince(start), 0};

    start = std::chrono::steady_clock::now();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT i, r, s FROM t", -1, &select, nullptr);
    long long sum = 0;
    size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        sum += sqlite3_column_int64(select, 0);
        sum += static_cast<long long>(sqlite3_column_double(select, 1));
        // Each row's text is copied into a std::string, so this loop builds one string per row, as
        // the Lua loop does.
        bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 2)),
                             static_cast<size_t>(sqlite3_column_bytes(select, 2))).size();
    }
    sqlite3_finalize(select);
    t.select = millisecondsSince(start);
    sqlite3_close(db);
    // A nonzero sum and byte count show that rows came back. With these values, row 1 alone adds 1
    // + floor(0.5) = 1 to the sum.
    if (sum == 0 || bytes == 0)
        std::abort();
    return t;
}

// `db` is a global, not a local, so the select chunk, which runs later on the same Lua state, can
// still reach it.
const char* kLuaInsert = R"lua(
    local n = ...
    db = sqlite3.open_memory()
    db:exec("CREATE TABLE t(i INTEGER, r REAL, s TEXT)")
    db:exec("BEGIN")
    local insert = db:prepare("INSERT INTO t VALUES(?, ?, ?)")
    for i = 0, n - 1 do
        insert:bind_values(i, i * 0.5, "row " .. tostring(i))
        insert:step()
        insert:reset()
    end
    insert:finalize()
    db:exec("COMMIT")
)lua";

const char* kLuaSelect = R"lua(
    local sum, bytes = 0, 0
    for i, r, s in db:urows("SELECT i, r, s FROM t") do
        sum = sum + i + math.floor(r)
        bytes = bytes + #s
    end
    assert(sum > 0 and bytes > 0)
)lua";

// The time includes compiling the chunk. kRows becomes the chunk's `...`. A load or runtime error
// prints the message left on the stack and ends the program.
double runLua(lua_State* L, const char* code) {
    const auto start = std::chrono::steady_clock::now();
    if (luaL_loadstring(L, code) != LUA_OK) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    lua_pushinteger(L, kRows);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    return millisecondsSince(start);
}

Timings moduleRun() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The final argument 1 also stores the module as the global `sqlite3`. The pop removes the
    // copy that luaL_requiref leaves on the stack.
    luaL_requiref(L, "sqlite3", luaopen_lsqlite3, 1);
    lua_pop(L, 1);
    // Braced initialization evaluates left to right, so the insert chunk creates `db` before the
    // select chunk uses it.
    Timings t{runLua(L, kLuaInsert), runLua(L, kLuaSelect)};
    lua_close(L);
    return t;
}

}  // namespace

int main() {
    // Starting at 1e300 lets the first round replace both fields. Insert and select keep their
    // minimums separately.
    Timings best{1e300, 1e300};
    Timings bestReference{1e300, 1e300};
    for (int round = 0; round < 3; ++round) {
        const Timings reference = referenceRun();
        const Timings module = moduleRun();
        bestReference.insert = std::min(bestReference.insert, reference.insert);
        bestReference.select = std::min(bestReference.select, reference.select);
        best.insert = std::min(best.insert, module.insert);
        best.select = std::min(best.select, module.select);
    }
    std::printf("sqlite3 Lua module vs SQLite C interface from C++ (reference), %d rows, best of 3\n", kRows);
    // A ratio above 1 means the Lua module took longer than the C reference.
    std::printf("insert: %.1f ms vs %.1f ms, ratio %.2f\n", best.insert, bestReference.insert,
                best.insert / bestReference.insert);
    std::printf("select: %.1f ms vs %.1f ms, ratio %.2f\n", best.select, bestReference.select,
                best.select / bestReference.select);
    return 0;
}
