// The application functions of the table "tool": the main window, its toolbar and status bar,
// file dialogs, the information box, the delay timer and small conveniences.
#pragma once

struct lua_State;

void openApplicationFunctions(lua_State* L);
