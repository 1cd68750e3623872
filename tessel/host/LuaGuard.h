// C functions registered with Lua must not let a C++ exception escape: it would unwind
// through Lua's frames as if it were a Lua error and break the state's status. guarded<F>
// turns a standard exception into a Lua error; Lua's own errors pass through untouched.
// On return it raises the error that a call operation kept for the running call while F ran
// an event loop (cLua::DeferredErrors), so that the script gets it from this function.
#pragma once

#include <exception>
#include <string>

#include "cLua.h"
#include "lauxlib.h"
#include "lua.h"

template <lua_CFunction F>
int guarded(lua_State* L) {
    std::string message;
    try {
        const int results = F(L);
        cLua::raisePendingError(L);
        return results;
    } catch (const std::exception& e) {
        message = e.what();
    }
    // Raised outside the handler, so that the C++ exception is finished first.
    return luaL_error(L, "%s", message.c_str());
}
