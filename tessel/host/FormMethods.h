// Methods of window objects that work on forms and their controls: ctrl, endDialog,
// getFocus, nextDlgCtrl, Edit's recalc and subClassMath, the list view's columns and items,
// list box and combo box strings.
#pragma once

struct lua_State;

// Adds the methods to the metatables made by openWindowObjects.
void openFormMethods(lua_State* L);
