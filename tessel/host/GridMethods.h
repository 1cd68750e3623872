// Methods of list-view objects that work on the column layout of any list view (a form's
// list view or a table sheet's grid), and the find dialog of a table sheet's grid.
#pragma once

struct lua_State;

// Adds saveLayout, restoreLayout and showFindDlg to the "ListView" metatable, and lets
// getColumnCount and setItemCount work on grids as well (after openFormMethods).
void openGridMethods(lua_State* L);
