// Methods of list box and button objects beyond those of FormMethods: the list box's tab
// stops, horizontal extent, row selection state and redrawing, the texts of command links;
// and the placing of items added to a sorted list box.
#pragma once

#include <QString>

class QListWidget;
struct lua_State;

// Adds an item as addString does: a sorted list box places it by the first fields of its
// rows (a list grid's rows as the script gives them), any other at the end. Its index.
int addListBoxItem(QListWidget* list, const QString& text);

// Adds the methods to the metatables made by openWindowObjects.
void openControlMethods(lua_State* L);
