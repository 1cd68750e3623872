// math.atof and math.atoi: read numbers from texts the way the C library's atof/atoi do, or
// convert numbers. Texts are never taken as numbers implicitly elsewhere.
#include <string>

#include "LuaLibraries.h"
#include "NumberText.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

namespace {

// A text is cut to 31 characters and its first comma becomes a point (decimal commas).
int mathAtof(lua_State* L) {
    switch (lua_type(L, 1)) {
    case LUA_TSTRING: {
        size_t length = 0;
        const char* s = lua_tolstring(L, 1, &length);
        std::string text(s, length < 31 ? length : 31);
        if (auto comma = text.find(','); comma != std::string::npos)
            text[comma] = '.';
        lua_pushnumber(L, numtext::atof(text));
        return 1;
    }
    case LUA_TNUMBER:
        lua_pushnumber(L, lua_tonumber(L, 1));
        return 1;
    default:
        return luaL_typeerror(L, 1, "number");
    }
}

int mathAtoi(lua_State* L) {
    switch (lua_type(L, 1)) {
    case LUA_TSTRING: {
        size_t length = 0;
        const char* s = lua_tolstring(L, 1, &length);
        lua_pushinteger(L, numtext::atoi(std::string_view(s, length)));
        return 1;
    }
    case LUA_TNUMBER:
        if (lua_isinteger(L, 1))
            lua_pushinteger(L, static_cast<std::int32_t>(lua_tointeger(L, 1)));
        else
            lua_pushinteger(L, numtext::roundToInt32(lua_tonumber(L, 1)));
        return 1;
    default:
        return luaL_typeerror(L, 1, "number");
    }
}

}  // namespace

void openMathExtras(lua_State* L) {
    lua_getglobal(L, LUA_MATHLIBNAME);
    if (!lua_istable(L, -1))
        luaL_error(L, "global table 'math' not found.");
    lua_pushcfunction(L, mathAtof);
    lua_setfield(L, -2, "atof");
    lua_pushcfunction(L, mathAtoi);
    lua_setfield(L, -2, "atoi");
    lua_pop(L, 1);
}
