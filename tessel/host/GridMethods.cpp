#include "GridMethods.h"

#include <QHeaderView>
#include <algorithm>

#include "FormListView.h"
#include "HandleRegistry.h"
#include "ListViewLayout.h"
#include "LuaGuard.h"
#include "WindowObjects.h"
#include "GridModel.h"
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
    QWidget* widget = HandleRegistry::instance().widget(handle);
    if (auto* grid = dynamic_cast<cGrid*>(widget))
        return grid->horizontalHeader();
    auto* view = dynamic_cast<FormListView*>(widget);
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

cGrid* gridOf(lua_State* L) { return dynamic_cast<cGrid*>(HandleRegistry::instance().boundObject(windowObjectHandle(L, 1))); }

// Calls the form list views' own function, kept as upvalue 1, with the same arguments.
int formListMethod(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int v_getColumnCount(lua_State* L) {
    if (cGrid* grid = gridOf(L)) {
        lua_pushinteger(L, grid->model()->columnCount());
        return 1;
    }
    return formListMethod(L);
}

// The grid's item count; the flags (no invalidation, no scrolling) are what the grid does anyway.
int v_setItemCount(lua_State* L) {
    if (cGrid* grid = gridOf(L)) {
        const lua_Integer count = luaL_checkinteger(L, 2);
        grid->gridModel()->setRows(std::max<lua_Integer>(count, 0));
        return 0;
    }
    return formListMethod(L);
}

// The list index of the grid's current row, -1 when none.
int v_getCurSel(lua_State* L) {
    if (cGrid* grid = gridOf(L)) {
        lua_pushinteger(L, grid->currentRow());
        return 1;
    }
    return formListMethod(L);
}

// Makes the row with that list index the selected, current one (the editor and label follow);
// an index outside the rows leaves none.
int v_setCurSel(lua_State* L) {
    if (cGrid* grid = gridOf(L)) {
        grid->selectListRow(luaL_checkinteger(L, 2));
        return 0;
    }
    return formListMethod(L);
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
    // Methods of form list views that the grid answers in its own way.
    static const luaL_Reg wrapped[] = {
        {"getColumnCount", guarded<v_getColumnCount>},
        {"setItemCount", guarded<v_setItemCount>},
        {"getCurSel", guarded<v_getCurSel>},
        {"setCurSel", guarded<v_setCurSel>},
    };
    for (const luaL_Reg& method : wrapped) {
        lua_getfield(L, -1, method.name);
        lua_pushcclosure(L, method.func, 1);
        lua_setfield(L, -2, method.name);
    }
    lua_pop(L, 1);
}
