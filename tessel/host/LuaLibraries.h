// The libraries Tessel gives its Lua states.
#pragma once

struct lua_State;

// Opens Tessel's libraries on a new state in their fixed order (a lua_CFunction, run under
// a protected call by cLua::open).
int prepareTesselState(lua_State* L);

// math.atof and math.atoi.
void openMathExtras(lua_State* L);

// The registry metatable "Ini" and the global constructor Ini.
void openIniLibrary(lua_State* L);
