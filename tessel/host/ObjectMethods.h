// What the files that add methods to the window-object metatables share: reading the object's
// widget and text arguments, and registering guarded methods in a metatable.
#pragma once

#include <QString>
#include <string_view>

#include "CodePage.h"
#include "HandleRegistry.h"
#include "LuaGuard.h"
#include "WindowObjects.h"
#include "lauxlib.h"
#include "lua.h"

class QWidget;

// The widget of the window object at argument 1 (null for a dead window); a value that is no
// window object raises Lua's type error.
inline QWidget* widgetArg(lua_State* L) {
    const WindowHandle h = windowObjectHandle(L, 1);
    if (!h)
        luaL_typeerror(L, 1, "Window");
    return HandleRegistry::instance().widget(h);
}

// A string argument in Tessel's code page, for a widget.
inline QString qtText(lua_State* L, int index) {
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, index, &length);
    return QString::fromStdString(CodePage::toUtf8(std::string_view(bytes, length)));
}

template <lua_CFunction F>
constexpr luaL_Reg method(const char* name) {
    return {name, guarded<F>};
}

// Adds the methods (a list ending with a null entry) to the registry metatable.
inline void addMethods(lua_State* L, const char* metatable, const luaL_Reg* methods) {
    luaL_getmetatable(L, metatable);
    luaL_setfuncs(L, methods, 0);
    lua_pop(L, 1);
}
