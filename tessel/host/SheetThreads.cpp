/*
 * Runs sheet modules on their own threads of the main Lua state. The registry references of those
 * threads are kept in a map keyed by the interface table's reference. loadSheet creates and
 * anchors the thread, runs the module, anchors the returned table and reads its kind with
 * sheetKindOf. releaseSheet drops the interface reference together with every thread recorded
 * under it. The map is shared by every sheet in the process.
 */
#include "SheetThreads.h"

#include "cLua.h"

#include "lauxlib.h"
#include "lua.h"

#include <map>
#include <strings.h>

namespace {

// Interface reference -> registry references of the sheet threads (several may share one).
std::multimap<int, int>& sheetThreads() {
    // Built on first use, so it exists whenever loadSheet or releaseSheet runs.
    static std::multimap<int, int> threads;
    return threads;
}

}  // namespace

int sheetKindOf(lua_State* L, bool numbersOnly) {
    lua_getfield(L, -1, "sheet_type");
    if (lua_type(L, -1) == LUA_TFUNCTION) {
        cSheet host(L);
        if (host.report(host.protectedCall(0, 1)) != LUA_OK)
            return -1;  // reported; nothing left on the stack for it
    }
    int kind = -1;
    if (lua_type(L, -1) == LUA_TSTRING && !numbersOnly) {
        const char* text = lua_tostring(L, -1);
        // The comparison ignores case: "Form" gives 2 and "TABLE" gives 1. Any other text gives 0,
        // which loadSheet turns into an empty result rather than an error.
        kind = strcasecmp(text, "form") == 0 ? 2 : strcasecmp(text, "table") == 0 ? 1 : 0;
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        lua_Number n = lua_tonumber(L, -1);
        // The cast truncates toward zero, so 2.9 gives 2. Numbers outside the int range, such as
        // 3e10, give 0.
        kind = n >= -2147483648.0 && n <= 2147483647.0 ? static_cast<int>(n) : 0;
    }
    lua_pop(L, 1);
    return kind;
}

LoadedSheet loadSheet(lua_State* caller, const char* moduleName) {
    lua_State* main = mainLua().state();
    if (!main)
        luaL_error(caller, "'Source Lua have to return interface table'");
    lua_State* thread = lua_newthread(main);
    // luaL_ref pops the new thread from the main stack and keeps it from being collected while the
    // sheet is loaded.
    const int threadRef = luaL_ref(main, LUA_REGISTRYINDEX);

    cSheet host(thread);
    lua_settop(thread, 0);
    host.doModule(moduleName);
    if (!lua_istable(thread, -1)) {
        lua_settop(thread, 0);
        luaL_unref(main, LUA_REGISTRYINDEX, threadRef);
        luaL_error(caller, "'Source Lua have to return interface table'");
    }
    // Pops the table from the thread. The threads share the main state's registry, which is why
    // releaseSheet can unref this on main.
    const int interfaceRef = luaL_ref(thread, LUA_REGISTRYINDEX);
    sheetThreads().emplace(interfaceRef, threadRef);

    lua_rawgeti(thread, LUA_REGISTRYINDEX, interfaceRef);
    if (!lua_istable(thread, -1)) {
        lua_settop(thread, 0);
        releaseSheet(interfaceRef);
        luaL_error(caller, "Interface table not found");
    }
    const int kind = sheetKindOf(thread);
    lua_settop(thread, 0);
    if (kind < 0) {
        releaseSheet(interfaceRef);
        luaL_error(caller, "sheet_type missing in interface table");
    }
    if (kind != 1 && kind != 2) {
        releaseSheet(interfaceRef);
        return {};
    }
    return {thread, interfaceRef, kind};
}

void releaseSheet(int interfaceRef) {
    if (interfaceRef == kNoInterfaceRef)
        return;
    lua_State* main = mainLua().state();
    auto range = sheetThreads().equal_range(interfaceRef);
    if (main) {
        luaL_unref(main, LUA_REGISTRYINDEX, interfaceRef);
        for (auto it = range.first; it != range.second; ++it)
            luaL_unref(main, LUA_REGISTRYINDEX, it->second);
    }
    sheetThreads().erase(range.first, range.second);
}

int sheetThreadCount(int interfaceRef) { return static_cast<int>(sheetThreads().count(interfaceRef)); }
