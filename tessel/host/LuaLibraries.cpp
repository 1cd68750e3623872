// The order in which a state is prepared. Later parts of the program add their libraries at
// the marked places; the order of the steps is fixed.
#include "LuaLibraries.h"

#include "LuaGuard.h"
#include "PdfLibrary.h"
#include "WinConst.h"
#include "cLua.h"
#include "lauxlib.h"
#include "lfs.h"
#include "lua.h"
#include "lualib.h"

#ifdef TESSEL_HAVE_LSQLITE3
#include "lsqlite3.h"
#endif

namespace {

WindowLibraries g_windowLibraries;

void runStep(LibraryStep step, lua_State* L) {
    if (step)
        step(L);
}

void requireGlobal(lua_State* L, const char* name, lua_CFunction open) {
    luaL_requiref(L, name, open, 1);
    lua_pop(L, 1);
}

// os.exit through the host: the host learns that the process ends inside a Lua call (and
// maybe after Lua closed the state), so that nothing closes the state again at exit.
int exitThroughHost(lua_State* L) {
    markProcessExiting();
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

void routeExitThroughHost(lua_State* L) {
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_getfield(L, -1, "exit");
    if (lua_tocfunction(L, -1)) {
        lua_pushcclosure(L, exitThroughHost, 1);
        lua_setfield(L, -2, "exit");
    } else {
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void checkToolTable(lua_State* L) {
    if (lua_getglobal(L, "tool") != LUA_TTABLE)
        luaL_error(L, "global table 'tool' not found.");
    lua_pop(L, 1);
}

int prepare(lua_State* L) {
    // Standard libraries, each under its global name.
    static const luaL_Reg standard[] = {
        {LUA_GNAME, luaopen_base},        {LUA_LOADLIBNAME, luaopen_package},
        {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, luaopen_io},      {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},
        {LUA_UTF8LIBNAME, luaopen_utf8},  {LUA_DBLIBNAME, luaopen_debug},
    };
    for (const luaL_Reg& lib : standard)
        requireGlobal(L, lib.name, lib.func);
    routeExitThroughHost(L);

    openMathExtras(L);

#ifdef TESSEL_HAVE_LSQLITE3
    requireGlobal(L, "sqlite3", luaopen_lsqlite3);
#endif

    // The global table of tool functions; the tool functions themselves are registered here
    // by the module that provides them.
    lua_newtable(L);
    lua_setglobal(L, "tool");
    openToolFunctions(L);
    runStep(g_windowLibraries.toolFunctions, L);

    // The global table "pdf" (report writer).
    openPdfLibrary(L);

    openIniLibrary(L);

    // Place of the application functions (main window, toolbar, sheets, files, dialogs),
    // which go into the table "tool".
    checkToolTable(L);
    runStep(g_windowLibraries.applicationFunctions, L);

    // Place of tool.Dialog, tool.WinConst and tool.DbDialog.
    checkToolTable(L);
    openWinConst(L);
    runStep(g_windowLibraries.formFunctions, L);

    // The window object metatables and the global constructor Window.
    runStep(g_windowLibraries.windowObjects, L);

    requireGlobal(L, "lfs", luaopen_lfs);

    lua_settop(L, 0);
    return 0;
}

}  // namespace

int prepareTesselState(lua_State* L) { return guarded<prepare>(L); }

void installWindowLibraries(const WindowLibraries& libraries) { g_windowLibraries = libraries; }
