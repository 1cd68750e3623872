// The Lua side of a table sheet: calls by signature, results kept when a call fails, and
// optional callbacks remembered as missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Paths.h"
#include "TestSupport.h"
#include "cDBase.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

class DBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        paths::setStartDir(dir.path());
        ASSERT_TRUE(mainLua().open());
        trace.start();
    }
    void TearDown() override { mainLua().close(); }

    // A sheet on a thread of the main state whose interface table the code returns.
    std::unique_ptr<cDBase> sheet(const char* code) {
        lua_State* L = mainLua().state();
        thread = lua_newthread(L);
        threadRef = luaL_ref(L, LUA_REGISTRYINDEX);
        EXPECT_EQ(luaL_dostring(thread, code), LUA_OK);
        const int ref = luaL_ref(thread, LUA_REGISTRYINDEX);
        return std::make_unique<cDBase>(thread, ref);
    }

    std::string global(const char* name) {
        lua_State* L = mainLua().state();
        lua_getglobal(L, name);
        std::string value = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "<not a string>";
        lua_pop(L, 1);
        return value;
    }

    TempFolder dir;
    TraceCapture trace;
    lua_State* thread = nullptr;
    int threadRef = LUA_NOREF;
};

TEST_F(DBase, CallsAndKeptResults) {
    auto base = sheet(
        "log = ''\n"
        "return {\n"
        "  row_count = function() return rows end,\n"
        "  col_count = function() return 3 end,\n"
        "  get = function(r, c) if r == 9 then error('bad row') end return 'r' .. tostring(r) .. 'c' .. tostring(c) end,\n"
        "  set = function(r, c, t) log = log .. tostring(r) .. ',' .. tostring(c) .. ',' .. t .. ';' return 2 end,\n"
        "  col_title = function(c) return 'T' .. tostring(c) end,\n"
        "}");
    ASSERT_TRUE(mainLua().doString("rows = 12"));
    EXPECT_EQ(base->rowCount(0), 12);
    ASSERT_TRUE(mainLua().doString("rows = 'many'"));
    EXPECT_EQ(base->rowCount(12), 12);  // wrong result type: the previous count stays
    EXPECT_NE(trace.take().find("wrong result type"), std::string::npos);
    EXPECT_EQ(base->colCount(), 3);
    EXPECT_EQ(base->cellText(2, 3), "r2c3");
    EXPECT_FALSE(base->lastCellFailed());
    // A failing "get" yields an empty text, never the text of the cell read before.
    EXPECT_EQ(base->cellText(9, 1), "");
    EXPECT_TRUE(base->lastCellFailed());
    EXPECT_NE(trace.take().find("bad row"), std::string::npos);
    EXPECT_EQ(base->columnTitle(2), "T2");
    EXPECT_EQ(base->set(4, 1, "new"), 2);
    EXPECT_EQ(global("log"), "4,1,new;");
    // Absent optional callbacks answer their defaults.
    EXPECT_EQ(base->cellStatus(1, 1), "");
    EXPECT_TRUE(base->accept(1, 1, "x"));
    EXPECT_FALSE(base->edit(1, 1));
    EXPECT_FALSE(base->swap(1, 2));
    EXPECT_FALSE(base->filter(0, ""));
    EXPECT_EQ(base->missing(), cDBase::kNoCellStatus | cDBase::kNoAccept | cDBase::kNoEdit | cDBase::kNoSwap |
                                   cDBase::kNoFilter);
}

TEST_F(DBase, MissingCallbacksAreNotLookedUpAgain) {
    auto base = sheet("return { get = function() return '' end }");
    EXPECT_EQ(base->columnTitle(4), "4");
    EXPECT_FALSE(base->insert(1));
    EXPECT_FALSE(base->remove(1));
    EXPECT_EQ(base->missing(), cDBase::kNoInsert | cDBase::kNoRemove);  // titles are not remembered
    // Added later, they stay unknown to this sheet; "?col_title" is looked up each time.
    ASSERT_TRUE(mainLua().doString("called = ''"));
    lua_rawgeti(mainLua().state(), LUA_REGISTRYINDEX, base->interfaceRef);
    lua_setglobal(mainLua().state(), "sheetTable");
    ASSERT_TRUE(mainLua().doString("sheetTable.insert = function() called = called .. 'insert;' end\n"
                                   "sheetTable.col_title = function(c) return 'Col' .. tostring(c) end"));
    EXPECT_FALSE(base->insert(1));
    EXPECT_EQ(base->columnTitle(4), "Col4");
    EXPECT_EQ(global("called"), "");
    EXPECT_TRUE(base->hasFunction("insert"));
    EXPECT_FALSE(base->hasFunction("remove"));
}

// Drawing asks for every visible cell on every paint: a failing "get" or "?cell_status" is
// reported once per row (until forgetReportedErrors), a wrong result names the call, and a
// failing "set" says so.
TEST_F(DBase, FailuresOfDrawingCallbacksAreReportedOncePerRow) {
    auto base = sheet(
        "return {\n"
        "  get = function(r, c) if r == 3 then error('no row 3') end if r == 4 then return c end return 'ok' end,\n"
        "  cell_status = function(r, c) if r == 5 then error('no status 5') end return 'r' end,\n"
        "  set = function(r, c, t) if t == 'x' then error('not stored') end return 1 end,\n"
        "}");
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    for (int paint = 0; paint < 3; ++paint)
        for (int column = 1; column <= 4; ++column) {
            EXPECT_EQ(base->cellText(3, column), "");
            EXPECT_EQ(base->cellText(4, column), "");
            EXPECT_EQ(base->cellStatus(5, column), "");
            EXPECT_EQ(base->cellStatus(2, column), "r");
        }
    std::string traced = trace.take();
    EXPECT_EQ(count(traced, "no row 3"), 1) << traced;
    EXPECT_EQ(count(traced, "no status 5"), 1) << traced;
    EXPECT_EQ(count(traced, "wrong result type"), 1) << traced;
    EXPECT_NE(traced.find("wrong result type: get(4, 1) returned number as result 1, a string expected"),
              std::string::npos)
        << traced;
    EXPECT_EQ(base->missing(), 0u);
    // Another row fails on its own.
    EXPECT_EQ(base->cellText(6, 1), "ok");
    EXPECT_FALSE(base->lastCellFailed());
    base->forgetReportedErrors();
    EXPECT_EQ(base->cellText(3, 1), "");
    EXPECT_EQ(count(trace.take(), "no row 3"), 1);

    bool failed = true;
    EXPECT_EQ(base->set(1, 1, "y", &failed), 1);
    EXPECT_FALSE(failed);
    EXPECT_EQ(base->set(1, 1, "x", &failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_NE(trace.take().find("not stored"), std::string::npos);  // every failing commit is told
}

TEST_F(DBase, RequiredFunctionMissingIsReported) {
    auto base = sheet("return {}");
    EXPECT_EQ(base->rowCount(5), 5);
    EXPECT_NE(trace.take().find("function row_count - not found"), std::string::npos);
    EXPECT_EQ(base->set(1, 1, "x"), 0);
    EXPECT_NE(trace.take().find("function set - not found"), std::string::npos);
}

TEST_F(DBase, CallsKeepTheThreadsStack) {
    // A callback that comes while the thread is in the middle of a script's call leaves the
    // thread's values where they were.
    auto base = sheet("return { row_count = function() return 7 end }");
    lua_pushinteger(thread, 41);
    lua_pushstring(thread, "kept");
    EXPECT_EQ(base->rowCount(0), 7);
    ASSERT_EQ(lua_gettop(thread), 2);
    EXPECT_EQ(lua_tointeger(thread, 1), 41);
    EXPECT_STREQ(lua_tostring(thread, 2), "kept");
    lua_settop(thread, 0);
    // Once stopped (the sheet is going) nothing is called.
    base->stopCalls();
    EXPECT_EQ(base->rowCount(3), 3);
}

}  // namespace
