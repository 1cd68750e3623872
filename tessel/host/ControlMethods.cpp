/*
 * Lua methods for the ListBox and Button metatables, plus the placing of items added to list
 * boxes. Each method takes its widget through widgetArg and casts it with qobject_cast, so a
 * widget of another kind becomes null. Every method checks that itself, except setTabStops, which
 * leaves it to listbox::setTabStops. openControlMethods registers the functions through method<>
 * and addMethods, and addListBoxItem asks a form's list grid for row texts when the list box has
 * one.
 */
#include "ControlMethods.h"

#include <QCommandLinkButton>
#include <QGroupBox>
#include <QListWidget>
#include <vector>

#include "CodePage.h"
#include "HandleRegistry.h"
#include "ListBoxRows.h"
#include "LuaGuard.h"
#include "ObjectMethods.h"
#include "WindowObjects.h"
#include "cLbGrid.h"
#include "cLuaForm.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

// --- list boxes -------------------------------------------------------------------------------

int l_setTabStops(lua_State* L) {
    auto* list = qobject_cast<QListWidget*>(widgetArg(L));
    // Every argument from the second on is a stop, clamped to ±100000 before narrowing to int, so
    // 200000 becomes 100000; with no further arguments the list is empty.
    std::vector<int> stops;
    for (int i = 2, top = lua_gettop(L); i <= top; ++i)
        stops.push_back(static_cast<int>(std::clamp<lua_Integer>(luaL_checkinteger(L, i), -100000, 100000)));
    lua_pushboolean(L, listbox::setTabStops(list, stops));
    return 1;
}

int l_setHorizontalExtent(lua_State* L) {
    auto* list = qobject_cast<QListWidget*>(widgetArg(L));
    // The width is checked before the null test, so a bad argument raises a Lua error even on a
    // widget of another kind; it is clamped to 0..1000000, so -5 becomes 0.
    const lua_Integer width = luaL_checkinteger(L, 2);
    if (list)
        listbox::setHorizontalExtent(list, static_cast<int>(std::clamp<lua_Integer>(width, 0, 1000000)));
    return 0;
}

int l_getHorizontalExtent(lua_State* L) {
    auto* list = qobject_cast<QListWidget*>(widgetArg(L));
    lua_pushinteger(L, list ? listbox::horizontalExtent(list) : 0);
    return 1;
}

int l_getSelected(lua_State* L) {
    auto* list = qobject_cast<QListWidget*>(widgetArg(L));
    const lua_Integer row = luaL_checkinteger(L, 2);
    // Rows are zero-based; an out-of-range row such as -1 or count() reads as not selected rather
    // than reaching a null item.
    lua_pushboolean(L, list && row >= 0 && row < list->count() && list->item(static_cast<int>(row))->isSelected());
    return 1;
}

int l_redrawItem(lua_State* L) {
    auto* list = qobject_cast<QListWidget*>(widgetArg(L));
    const lua_Integer row = luaL_checkinteger(L, 2);
    if (list && row >= 0 && row < list->count())
        list->viewport()->update(list->visualItemRect(list->item(static_cast<int>(row))));
    return 0;
}

// --- buttons ----------------------------------------------------------------------------------

int b_setCmdLinkText(lua_State* L) {
    QWidget* w = widgetArg(L);
    const QString text = qtText(L, 2);
    // Any button takes the text as its label and a group box takes it as its title; other widgets
    // ignore it.
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
    return 0;
}

int b_setCmdLinkNote(lua_State* L) {
    QWidget* w = widgetArg(L);
    const QString text = qtText(L, 2);
    // Only a command link has a note line.
    if (auto* link = qobject_cast<QCommandLinkButton*>(w))
        link->setDescription(text);
    return 0;
}

}  // namespace

int addListBoxItem(QListWidget* list, const QString& text) {
    // The form is found from the list box's parent and maps the 'controlId' property to a grid;
    // without a form or grid the plain addItem is used.
    cLuaForm* form = cLuaForm::formOf(list->parentWidget());
    cLbGrid* grid = form ? form->listGrid(list->property("controlId").toInt()) : nullptr;
    if (!grid)
        return listbox::addItem(list, text);
    // A grid's rows are the script's: their first fields are asked for as for drawing.
    return listbox::addItem(list, text, [grid](int row) {
        return QString::fromStdString(CodePage::toUtf8(grid->fetch(row).field(0)));
    });
}

void openControlMethods(lua_State* L) {
    // Each array ends with the {nullptr, nullptr} entry that marks the end of a luaL_Reg list.
    static const luaL_Reg listBox[] = {
        method<l_setTabStops>("setTabStops"), method<l_setHorizontalExtent>("setHorizontalExtent"),
        method<l_getHorizontalExtent>("getHorizontalExtent"), method<l_redrawItem>("redrawItem"),
        method<l_getSelected>("getSelected"), {nullptr, nullptr}};
    static const luaL_Reg button[] = {method<b_setCmdLinkText>("setCmdLinkText"),
                                      method<b_setCmdLinkNote>("setCmdLinkNote"), {nullptr, nullptr}};
    // The ListBox and Button metatables must already exist, so this runs after openWindowObjects.
    addMethods(L, "ListBox", listBox);
    addMethods(L, "Button", button);
}
