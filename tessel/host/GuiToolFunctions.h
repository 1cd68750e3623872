// The tool functions that need the window system: menus, message boxes, delay, starting
// programs and documents, help, theme, fonts and text measuring.
#pragma once

struct lua_State;

void openGuiToolFunctions(lua_State* L);
