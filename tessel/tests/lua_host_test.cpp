// The Lua host: file and module rules, interface-table calls, error reports, library output
// and the interrupt signal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Paths.h"
#include "TestSupport.h"
#include "cLua.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

// Each test runs with a fresh temporary folder as working and start directory, a newly opened host
// whose state is kept in L for direct C API calls, and captured trace output.
class LuaHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        paths::setStartDir(dir.path());
        // Cleared before open, so anything in lastError during a test comes from the test itself.
        clearLastError();
        ASSERT_TRUE(lua.open());
        L = lua.state();
        trace.start();
    }

    // Runs code that returns an interface table and keeps it in the registry.
    int makeInterface(const char* code) {
        // The chunk's single result stays on the stack, and luaL_ref pops it into the registry;
        // the returned reference is the handle that callFunction and callPushed take. Even a
        // non-table result such as 42 gets a reference.
        EXPECT_TRUE(lua.doString(code, 1)) << lastError();
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }

    std::string global(const char* name) {
        lua_getglobal(L, name);
        // Only real strings are read; a number or nil gives "<not a string>" instead of a
        // converted value, and the pop keeps the stack as it was.
        std::string value = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "<not a string>";
        lua_pop(L, 1);
        return value;
    }

    // A precompiled chunk that returns text.
    std::string compiled(const std::string& text) {
        // text is put inside a single-quoted Lua literal, so it must not contain a quote.
        // string.dump yields binary bytes, and the length from lua_tolstring keeps any embedded
        // NULs in the copy.
        EXPECT_TRUE(lua.doString(("return string.dump(load(\"return '" + text + "'\"))").c_str(), 1));
        size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        std::string chunk(bytes, length);
        lua_pop(L, 1);
        return chunk;
    }

    TempFolder dir;
    cLua lua;
    lua_State* L = nullptr;
    TraceCapture trace;
};

TEST_F(LuaHost, DoFileChoosesTheFileByItsName) {
    std::filesystem::create_directory(dir / "sub");
    writeFile(dir / "abcd", "ran = 'abcd'");
    writeFile(dir / "x.lua", "ran = 'x.lua'");
    writeFile(dir / "sub/mod.LUA", "ran = 'sub/mod.LUA'");
    writeFile(dir / "lower.lua", "ran = 'lower.lua'");
    writeFile(dir / "outonly.OUT", "ran = 'outonly.OUT'");
    writeFile(dir / "twice.LUA", "error('lua part fails')");
    writeFile(dir / "twice.OUT", "ran = 'twice.OUT'");
    struct Case {
        const char* path;
        bool ok;
        const char* ran;
        bool reported;  // an attempt failed and was reported
    };
    const Case cases[] = {
        {"abcd", true, "abcd", false},                // four characters: as given
        {"x.lua", true, "x.lua", false},              // "." fourth from the end: as given
        {"sub\\mod", true, "sub/mod.LUA", false},     // backslash path, .LUA appended
        {"lower", true, "lower.lua", false},          // lower-case extension found
        {"outonly", true, "outonly.OUT", true},       // .LUA missing (reported), then .OUT
        {"twice", true, "twice.OUT", true},             // .LUA fails, .OUT runs
        {"missing", false, "<not a string>", true},
    };
    // ran is reset and lastError cleared before each case, so the checks see only what that case's
    // doFile did.
    for (const Case& c : cases) {
        clearLastError();
        lua.doString("ran = nil");
        EXPECT_EQ(lua.doFile(c.path), c.ok) << c.path;
        EXPECT_EQ(global("ran"), c.ran) << c.path;
        // reported is true when any attempt left a message, even if a later candidate ran.
        EXPECT_EQ(lastError()[0] != '\0', c.reported) << c.path << ": " << lastError();
    }
}

TEST_F(LuaHost, DoModuleFindsModulesInAStartDirectoryWithABlank) {
    // The blank in "my apps" checks that paths with spaces reach the file functions whole.
    std::string start = dir / "my apps";
    std::filesystem::create_directories(start + "/Lua");
    paths::setStartDir(start);
    struct Case {
        const char* name;
        const char* outFile;  // file name and content of a .OUT candidate, or null
        std::string outContent;
        const char* luaFile;
        const char* expected;
    };
    const Case cases[] = {
        // A .OUT that holds source is refused; the .LUA of the same name runs.
        {"Lua\\Tessel", "Lua/Tessel.OUT", "return 'source in OUT'", "Lua/Tessel.LUA", "lua"},
        {"Lua\\Compiled", "Lua/Compiled.OUT", compiled("out"), "Lua/Compiled.LUA", "out"},
        {"Lua/Small", "Lua/Small.out", compiled("small out"), nullptr, "small out"},
        {"Lua\\Named.txt", nullptr, "", "Lua/Named.txt", "lua"},
        {"\\Lua\\Lead", nullptr, "", "Lua/Lead.lua", "lua"},
    };
    for (const Case& c : cases) {
        if (c.outFile)
            writeFile(start + "/" + c.outFile, c.outContent);
        if (c.luaFile)
            writeFile(start + "/" + c.luaFile, "return 'lua'");
        clearLastError();
        // Each module leaves its one result on the stack, and a refused source .OUT must leave no
        // message.
        ASSERT_TRUE(lua.doModule(c.name)) << c.name << ": " << lastError();
        ASSERT_EQ(lua_gettop(L), 1);
        EXPECT_STREQ(lua_tostring(L, -1), c.expected) << c.name;
        EXPECT_STREQ(lastError(), "") << c.name;
        // The stack is emptied so the next case can check its single result again.
        lua_settop(L, 0);
    }
    // Refusing source in a .OUT traces nothing either.
    EXPECT_EQ(trace.take(), "");

    EXPECT_FALSE(lua.doModule("Lua\\Nope"));
    // The message names the full path tried, the start directory plus the .LUA name.
    EXPECT_NE(std::string(lastError()).find("my apps/Lua/Nope.LUA"), std::string::npos) << lastError();
    EXPECT_FALSE(lua.doModule(""));
    EXPECT_FALSE(lua.doModule(nullptr));
}

TEST_F(LuaHost, CallFunctionPassesEveryLetterBothWays) {
    int ref = makeInterface(
        "return { f = function(b, d, i, s, n) return not b, d * 2, i + 1, s .. '!', n == nil, 2.5 end }");
    bool b = false, isNil = false;
    double d = 0;
    int i = 0, fromFloat = -1;
    const char* s = nullptr;
    // The letters before '>' describe the arguments in order (b, d, i, s, s), the letters after it
    // the results; the variadic list gives the argument values first and then one pointer per
    // result. The nullptr for the second 's' reaches the function as nil, so n == nil is true.
    ASSERT_TRUE(lua.callFunction(ref, "f", "bdiss>bdisbi", 0x100, 1.25, 41, "text", nullptr,
                                 &b, &d, &i, &s, &isNil, &fromFloat));
    EXPECT_TRUE(b);  // 0x100 has a zero low byte: pushed as false
    EXPECT_DOUBLE_EQ(d, 2.5);
    EXPECT_EQ(i, 42);
    EXPECT_STREQ(s, "text!");
    EXPECT_TRUE(isNil);
    EXPECT_EQ(fromFloat, 0);  // 2.5 has no exact integer value
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaHost, InterfaceTablesMayInheritTheirFunctions) {
    int ref = makeInterface("return setmetatable({}, {__index = {get = function(r, c) return 'inherited' end}})");
    const char* out = nullptr;
    // Both calls find get through the metatable's __index, so the name is looked up with ordinary
    // indexing rather than a raw table read.
    ASSERT_TRUE(lua.callFunction(ref, "get", "ii>s", 1, 2, &out));
    EXPECT_STREQ(out, "inherited");
    lua_pushinteger(L, 1);
    // The argument pushed first is consumed, and the one result is left on the stack.
    ASSERT_TRUE(lua.callPushed("get", ref, 1, 1));
    EXPECT_STREQ(lua_tostring(L, -1), "inherited");
}

TEST_F(LuaHost, FailedCallsReportAndLeaveOutputsUntouched) {
    struct Case {
        const char* interface;
        const char* name;
        const char* signature;
        bool called;
        const char* error;  // expected in lastError; null: nothing reported
    };
    const Case cases[] = {
        {"return {}", "?cell_status", "ii>s", false, nullptr},
        {"return {}", "cell_status", "ii>s", true, "function cell_status - not found"},
        {"return { cell_status = 5 }", "cell_status", "ii>s", true, "function cell_status - not found"},
        {"return 42", "get", "ii>s", true, "Interface table not found"},
        {"return { get = function() return 7 end }", "get", "ii>s", true, "wrong result type"},
        {"return { get = function() return 'a', 'b' end }", "get", "ii>is", true, "wrong result type"},
        {"return { get = function() error('boom') end }", "get", "ii>s", true, "boom"},
        {"return setmetatable({}, {__index = function() error('index fails') end})", "get", "ii>s", true,
         "index fails"},
        {"return { get = function() return 's' end }", "get", "ix>s", true, "invalid option (x)"},
        {"return { get = function() return 's' end }", "get", "ii>q", true, "invalid option (q)"},
    };
    for (const Case& c : cases) {
        clearLastError();
        int ref = makeInterface(c.interface);
        const char* out = "untouched";
        int first = -7;
        // The varargs must match the result letters, so signatures with an integer and a string
        // result get two output pointers and the rest get one.
        bool called = std::strstr(c.signature, ">is")
                          ? lua.callFunction(ref, c.name, c.signature, 1, 2, &first, &out)
                          : lua.callFunction(ref, c.name, c.signature, 1, 2, &out);
        EXPECT_EQ(called, c.called) << c.interface << " " << c.name;
        EXPECT_STREQ(out, "untouched") << c.interface;
        EXPECT_EQ(first, -7) << c.interface;
        EXPECT_EQ(lua_gettop(L), 0) << c.interface;
        std::string traced = trace.take();
        if (c.error) {
            // Reports start with the "SOURCE\n" header in lastError and "SOURCE: \n" in the trace,
            // followed by the message.
            EXPECT_EQ(std::string(lastError()).rfind("SOURCE\n", 0), 0u) << lastError();
            EXPECT_NE(std::string(lastError()).find(c.error), std::string::npos) << lastError();
            EXPECT_EQ(traced.rfind("SOURCE: \n", 0), 0u) << traced;
            EXPECT_NE(traced.find(c.error), std::string::npos) << traced;
        } else {
            EXPECT_STREQ(lastError(), "");
            EXPECT_EQ(traced, "");
        }
    }
}

// A script function that makes the host call a missing required callback.
cLua* g_host = nullptr;
int g_ref = 0;
// A lua_CFunction cannot capture the host or reference, so they reach it through these globals.
int callMissing(lua_State*) {
    g_host->callFunction(g_ref, "missing", ">");
    return 0;
}

// When callFunction runs inside a call already in progress, a missing required function becomes a
// Lua error the script can catch with pcall. The message carries no SOURCE header, and lastError
// stays empty.
TEST_F(LuaHost, CallErrorsInsideARunningCallReachTheScript) {
    g_host = &lua;
    g_ref = makeInterface("return {}");
    lua_register(L, "callMissing", callMissing);
    ASSERT_TRUE(lua.doString("ok, err = pcall(callMissing)"));
    EXPECT_EQ(global("err"), "function missing - not found");
    EXPECT_STREQ(lastError(), "");
}

cSheet* g_sheet = nullptr;
int callSheetMissing(lua_State*) {
    g_sheet->callFunction(g_sheet->interfaceRef, "missing", ">");
    return 0;
}

TEST_F(LuaHost, SheetThreadsReportTheirOwnCallErrors) {
    // lua_newthread pushes the thread; luaL_ref pops it and anchors it in the registry, so it is
    // not collected while the sheet uses it. The reference is freed at the end.
    lua_State* thread = lua_newthread(L);
    int threadRef = luaL_ref(L, LUA_REGISTRYINDEX);
    cSheet sheet(thread);
    sheet.interfaceRef = makeInterface("return { get = function() return 'sheet' end }");
    const char* out = nullptr;
    ASSERT_TRUE(sheet.callFunction(sheet.interfaceRef, "get", ">s", &out));
    EXPECT_STREQ(out, "sheet");
    // Called from a script on the main state, an error of the sheet's call is reported on the
    // sheet's thread: nothing there could catch it as a Lua error.
    g_sheet = &sheet;
    lua_register(L, "callSheetMissing", callSheetMissing);
    // The sheet's error does not stop the script on the main state: the rest of the line runs, and
    // the message goes to lastError.
    ASSERT_TRUE(lua.doString("callSheetMissing(); after = 'went on'")) << lastError();
    EXPECT_EQ(global("after"), "went on");
    EXPECT_NE(std::string(lastError()).find("function missing - not found"), std::string::npos) << lastError();
    luaL_unref(L, LUA_REGISTRYINDEX, threadRef);
}

TEST_F(LuaHost, CallPushedUsesIntegerKeysAndKeepsTheStack) {
    int ref = makeInterface("return { [8] = function(a, b) return a + b, 'eight' end, name = function() return 'n' end }");
    // The sentinel sits below the arguments so the test can check that callPushed touches only
    // what was pushed after it.
    lua_pushliteral(L, "sentinel");

    lua_pushinteger(L, 3);
    lua_pushinteger(L, 4);
    // "?8" is all digits after the optional mark, so it is looked up as the integer key 8. The two
    // arguments are replaced by the two results, leaving 3 values with the sentinel.
    ASSERT_TRUE(lua.callPushed("?8", ref, 2, 2));
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_EQ(lua_tointeger(L, 2), 7);
    EXPECT_STREQ(lua_tostring(L, 3), "eight");
    lua_settop(L, 1);

    ASSERT_TRUE(lua.callPushed("name", ref, 0, 1));
    EXPECT_STREQ(lua_tostring(L, -1), "n");
    lua_settop(L, 1);

    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    // The optional function is missing, so the call returns false, the pushed arguments are
    // removed and no result is pushed.
    EXPECT_FALSE(lua.callPushed("?absent", ref, 2, 1));
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "sentinel");

    lua_pushinteger(L, 1);
    // A required function that is missing is reported, but the call still returns true; its
    // argument is popped and no result takes its place.
    EXPECT_TRUE(lua.callPushed("absent", ref, 1, 1));  // reported, not fatal
    EXPECT_NE(std::string(lastError()).find("function absent - not found"), std::string::npos);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "sentinel");
}

// callFunction keeps the names it looked up, never the functions: each call calls what the
// interface table holds at that moment, or finds it missing.
TEST_F(LuaHost, CallbacksAreLookedUpAtEveryCall) {
    // The table is also stored in the global iface so the steps' scripts can change it between
    // calls.
    int ref = makeInterface("iface = { get = function() return 'first' end } return iface");
    struct Step {
        const char* script;  // run before the call
        const char* name;
        bool called;
        const char* result;  // null: no result (absent, or reported missing)
    };
    const Step steps[] = {
        {"", "get", true, "first"},
        {"iface.get = function() return 'replaced' end", "get", true, "replaced"},
        {"iface.get = nil", "?get", false, nullptr},
        {"", "get", true, nullptr},
        {"setmetatable(iface, {__index = {get = function() return 'inherited' end}})", "get", true, "inherited"},
        {"iface.get = function() return 'own again' end", "?get", true, "own again"},
        {"iface.get = 'no function'", "?get", false, nullptr},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(lua.doString(step.script)) << lastError();
        clearLastError();
        const char* out = nullptr;
        EXPECT_EQ(lua.callFunction(ref, step.name, ">s", &out), step.called) << step.script;
        if (step.result) {
            EXPECT_STREQ(out, step.result) << step.script;
        } else {
            EXPECT_EQ(out, nullptr) << step.script;
        }
        // A report is expected exactly on the steps that call a required get without getting a
        // result.
        EXPECT_EQ(step.called && !step.result, std::string(lastError()).find("function get - not found") != std::string::npos)
            << step.script << ": " << lastError();
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

// Names kept by their address: a caller's buffer that holds another name each time, more names
// than are kept, and the same name on other interfaces each call the right function.
TEST_F(LuaHost, CallbackNamesFromABufferAndManyNamesCallTheirOwnFunctions) {
    int ref = makeInterface(
        "local t = {} for i = 1, 20 do t['f' .. tostring(i)] = function() return 'f' .. tostring(i) end end return t");
    int other = makeInterface("return { f1 = function() return 'other f1' end }");
    // The one buffer keeps its address while its text changes, and "f20" with its NUL fits the 8
    // bytes. Calling f1 on the other interface between names checks that a name is tied to its
    // interface. The second round calls every name again.
    char name[8];
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= 20; ++i) {
            std::snprintf(name, sizeof name, "f%d", i);
            const char* out = nullptr;
            ASSERT_TRUE(lua.callFunction(ref, name, ">s", &out));
            EXPECT_STREQ(out, name);
            ASSERT_TRUE(lua.callFunction(other, "f1", ">s", &out));
            EXPECT_STREQ(out, "other f1");
        }
    }
    EXPECT_STREQ(lastError(), "");
}

// A host on a borrowed thread (a sheet's) frees the references of its names while the state
// lives: sheets opened one after the other leave the registry as it was.
TEST_F(LuaHost, SheetHostsReleaseTheirCallbackNames) {
    lua_State* thread = lua_newthread(L);
    const int threadRef = luaL_ref(L, LUA_REGISTRYINDEX);
    const int ref = makeInterface("return { get = function() return 'g' end, title = function() return 't' end }");
    // Pushing a value and taking a reference shows which registry slot luaL_ref hands out next;
    // freeing it at once leaves the registry as it was.
    auto nextRef = [&] {
        lua_pushboolean(L, 1);
        const int next = luaL_ref(L, LUA_REGISTRYINDEX);
        luaL_unref(L, LUA_REGISTRYINDEX, next);
        return next;
    };
    const int before = nextRef();
    for (int sheetNumber = 0; sheetNumber < 50; ++sheetNumber) {
        cSheet sheet(thread);
        const char* out = nullptr;
        ASSERT_TRUE(sheet.callFunction(ref, "get", ">s", &out));
        ASSERT_TRUE(sheet.callFunction(ref, "title", ">s", &out));
        EXPECT_STREQ(out, "t");
        // Called explicitly before each sheet is destroyed, so the references its names took are
        // given back while the state is still open.
        sheet.releaseCallKeys();
    }
    EXPECT_EQ(nextRef(), before);
    luaL_unref(L, LUA_REGISTRYINDEX, threadRef);
}

TEST_F(LuaHost, LastErrorIsCutTo511Characters) {
    EXPECT_FALSE(lua.doString("error(string.rep('x', 600))"));
    EXPECT_EQ(std::strlen(lastError()), 511u);
    // The message starts with the header and the chunk name used for strings, "(command line)";
    // the trace also ends up with the stack traceback.
    EXPECT_EQ(std::string(lastError()).rfind("SOURCE\n(command line):1: xxx", 0), 0u) << lastError();
    std::string traced = trace.take();
    EXPECT_EQ(traced.rfind("SOURCE: \n(command line):1: xxx", 0), 0u);
    EXPECT_NE(traced.find("stack traceback:"), std::string::npos);
}

TEST_F(LuaHost, ErrorObjectsThatAreNotStrings) {
    struct Case {
        const char* code;
        const char* lastErrorStart;
    };
    const Case cases[] = {
        {"error({})", "SOURCE\n(no error message)\nstack traceback:"},
        {"error(setmetatable({}, {__tostring = function() return 'custom' end}))", "SOURCE\ncustom"},
        {"error(setmetatable({}, {__tostring = function() return 5 end}))", "SOURCE\n(error object is not a string)"},
        {"error(nil)", ""},
    };
    for (const Case& c : cases) {
        clearLastError();
        EXPECT_FALSE(lua.doString(c.code)) << c.code;
        EXPECT_EQ(std::string(lastError()).rfind(c.lastErrorStart, 0), 0u) << c.code << ": " << lastError();
        EXPECT_EQ(lua_gettop(L), 0) << c.code;
    }
}

TEST_F(LuaHost, LibraryOutputGoesToTheTraceUnchanged) {
    struct Case {
        const char* code;
        const char* traced;
    };
    const Case cases[] = {
        {"print('100% sure', '%d%s', 1.5, nil)", "100% sure\t%d%s\t1.5\tnil\n"},
        {"warn('disk ', 'low')", "Lua warning: disk low\n"},
        {"warn('@off'); warn('hidden'); warn('@on')", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(lua.doString(c.code)) << lastError();
        EXPECT_EQ(trace.take(), c.traced) << c.code;
    }
}

TEST_F(LuaHost, RunCommandPrintsExpressionsOnTheMainState) {
    // runCommand works on the global main host, not the fixture's, so that host is opened here and
    // closed at the end of the test.
    ASSERT_TRUE(mainLua().open());
    // A leading '=' prints the expression's values separated by tabs; a statement such as the
    // assignment prints nothing, and an empty command does nothing.
    runCommand("=1 + 2, 'x'");
    runCommand("answer = 42");
    runCommand("=answer");
    runCommand("");
    EXPECT_EQ(trace.take(), "3\tx\n42\n");
    runCommand("=");  // "print()" prints an empty line
    runCommand("= =");
    std::string traced = trace.take();
    // The empty line from "=" comes first, then the syntax error of "= =" with its SOURCE header.
    EXPECT_EQ(traced.rfind("\nSOURCE: \n", 0), 0u) << traced;
    mainLua().close();
}

int raiseInterrupt(lua_State*) {
    // The signal is raised from inside a running Lua call, where the host's handler has to stop
    // the call.
    std::raise(SIGINT);
    return 0;
}

TEST_F(LuaHost, InterruptSignalStopsTheRunningCall) {
    lua_register(L, "raiseInterrupt", raiseInterrupt);
    EXPECT_FALSE(lua.doString("raiseInterrupt() while true do end"));
    EXPECT_NE(std::string(lastError()).find("interrupted!"), std::string::npos) << lastError();
    // The next call runs normally and can be interrupted again.
    EXPECT_TRUE(lua.doString("x = 1"));
    // Failing again after a normal call shows the handler is armed afresh for each call.
    EXPECT_FALSE(lua.doString("raiseInterrupt() while true do end"));
    // With no call running the signal has its default effect.
    EXPECT_EXIT(std::raise(SIGINT), ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
