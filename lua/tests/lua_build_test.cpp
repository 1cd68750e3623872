// The Lua library as the host needs it: no implicit string/number conversion, and Lua errors
// that unwind C++ frames (the library is compiled as C++).
#include <gtest/gtest.h>

#include <string>

#include "lauxlib.h"
#include "lfs.h"
#include "lua.h"
#include "lualib.h"

namespace {

struct LuaState {
    lua_State* L = luaL_newstate();
    LuaState() { luaL_openlibs(L); }
    ~LuaState() { lua_close(L); }

    // Runs a chunk; returns "" on success, else the error message.
    std::string run(const char* code) {
        if (luaL_loadstring(L, code) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
            std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return msg;
        }
        return {};
    }
};

TEST(LuaBuild, NoImplicitConversionBetweenStringsAndNumbers) {
    struct Case { const char* code; const char* expectedError; };
    const Case cases[] = {
        {"local x = 'a' .. 1", "attempt to concatenate a number value"},
        {"local x = '10' + 1", "attempt to perform arithmetic on a string value"},
        {"local x = 1 .. ''", "attempt to concatenate a number value"},
    };
    for (const auto& c : cases) {
        LuaState lua;
        std::string err = lua.run(c.code);
        EXPECT_NE(err.find(c.expectedError), std::string::npos) << c.code << " gave: " << err;
    }
    LuaState lua;
    EXPECT_EQ(lua.run("assert(tostring(1) .. 'a' == '1a'); assert(tonumber('10') + 1 == 11)"), "");
}

int takesString(lua_State* L) {
    luaL_checkstring(L, 1);
    return 0;
}

TEST(LuaBuild, CheckStringRefusesANumber) {
    LuaState lua;
    lua_register(lua.L, "takesString", takesString);
    EXPECT_EQ(lua.run("takesString('text')"), "");
    std::string err = lua.run("takesString(42)");
    EXPECT_NE(err.find("bad argument #1 to 'takesString' (string expected, got number)"), std::string::npos) << err;
}

int destructorsRun = 0;
struct Guard {
    ~Guard() { ++destructorsRun; }
};

int raisesWithLocals(lua_State* L) {
    Guard outer;
    std::string owned(100, 'x');  // a heap-owning local must be released too
    {
        Guard inner;
        luaL_error(L, "raised from C++ with %d guards alive", 2);
    }
    return 0;
}

TEST(LuaBuild, ErrorRaisedInCppFunctionRunsDestructors) {
    LuaState lua;
    destructorsRun = 0;
    lua_register(lua.L, "raisesWithLocals", raisesWithLocals);
    std::string err = lua.run("raisesWithLocals()");
    EXPECT_NE(err.find("raised from C++ with 2 guards alive"), std::string::npos) << err;
    EXPECT_EQ(destructorsRun, 2);

    // The same through a Lua pcall: the state stays usable afterwards.
    destructorsRun = 0;
    EXPECT_EQ(lua.run("local ok, e = pcall(raisesWithLocals); assert(not ok and e:find('guards alive'))"), "");
    EXPECT_EQ(destructorsRun, 2);
    EXPECT_EQ(lua.run("assert(1 + 1 == 2)"), "");
}

// A __concat metamethod runs in the middle of a concatenation; when its own calls grow the
// Lua stack, the stack moves, and the concatenation must go on with the moved stack.
TEST(LuaBuild, ConcatMetamethodThatGrowsTheStack) {
    struct Case { const char* name; const char* metamethodBody; };
    const Case cases[] = {
        {"string.format", "return string.format('%s%s', a == self and 'T' or a, b == self and 'T' or b)"},
        {"deep recursion", "local function deep(k) if k == 0 then return 'T' end return deep(k - 1) end\n"
                           "if a == self then return deep(200) .. b end return a .. deep(200)"},
    };
    for (const auto& c : cases) {
        LuaState lua;
        std::string code = std::string(
            "local t = {}\n"
            "local self = t\n"
            "setmetatable(t, {__concat = function(a, b)\n") + c.metamethodBody + "\nend})\n"
            "local out = {}\n"
            "local ok, err = xpcall(function()\n"
            "  for i = 1, 100 do out[i] = 'x(' .. t .. ')' end\n"
            "end, debug.traceback)\n"
            "assert(ok, err)\n"
            "for i = 1, 100 do assert(out[i] == 'x(T)', tostring(out[i])) end\n";
        EXPECT_EQ(lua.run(code.c_str()), "") << c.name;
    }
}

TEST(LuaBuild, LuaFileSystemIsPartOfTheLibrary) {
    LuaState lua;
    luaL_requiref(lua.L, "lfs", luaopen_lfs, 1);
    lua_pop(lua.L, 1);
    EXPECT_EQ(lua.run("assert(type(lfs.currentdir()) == 'string'); assert(lfs.attributes('.', 'mode') == 'directory')"), "");
}

}  // namespace
