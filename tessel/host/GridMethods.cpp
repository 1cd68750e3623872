#include "GridMethods.h"

#include <QHeaderView>
#include <QTableView>

#include "HandleRegistry.h"
#include "ListViewLayout.h"
#include "LuaGuard.h"
#include "WindowObjects.h"
#include "cGrid.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

WindowHandle checkListView(lua_State* L) {
    const WindowHandle handle = windowObjectHandle(L, 1);
    if (!handle)
        luaL_typeerror(L, 1, "Window");
    return handle;
}

QHeaderView* headerOf(WindowHandle handle) {
    auto* view = qobject_cast<QTableView*>(HandleRegistry::instance().widget(handle));
    return view ? view->horizontalHeader() : nullptr;
}

// Writes the layout record of the list view's columns under the key; true.
int v_saveLayout(lua_State* L) {
    const WindowHandle handle = checkListView(L);
    const char* key = luaL_checkstring(L, 2);
    if (QHeaderView* header = headerOf(handle))
        listlayout::save(*header, key);
    lua_pushboolean(L, 1);
    return 1;
}

// Applies the record stored under the key; whether it fitted the columns.
int v_restoreLayout(lua_State* L) {
    const WindowHandle handle = checkListView(L);
    const char* key = luaL_checkstring(L, 2);
    QHeaderView* header = headerOf(handle);
    lua_pushboolean(L, header && listlayout::restore(*header, key));
    return 1;
}

int v_showFindDlg(lua_State* L) {
    auto* grid = dynamic_cast<cGrid*>(HandleRegistry::instance().boundObject(checkListView(L)));
    if (!grid)
        return luaL_error(L, "Unknow object [showFindDlg");
    grid->openFindDialog();
    return 0;
}

}  // namespace

void openGridMethods(lua_State* L) {
    static const luaL_Reg methods[] = {
        {"saveLayout", guarded<v_saveLayout>},
        {"restoreLayout", guarded<v_restoreLayout>},
        {"showFindDlg", guarded<v_showFindDlg>},
        {nullptr, nullptr},
    };
    luaL_getmetatable(L, "ListView");
    luaL_setfuncs(L, methods, 0);
    lua_pop(L, 1);
}
