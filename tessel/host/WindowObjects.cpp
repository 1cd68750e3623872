/*
 * Binds window objects to scripts: each object is a full userdata holding one WindowHandle under
 * one of nine registry metatables. The control metatables take "Window" as their own metatable, so
 * a method missing from a control's table is found in Window's. Every method first checks that
 * argument 1 is a window object, then resolves the handle through HandleRegistry; with no live
 * widget, most methods do nothing or return an empty value. Text crosses between script bytes and
 * Qt through CodePage, and guarded wraps every registered C function.
 */
#include "WindowObjects.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>
#include <cstring>
#include <string>
#include <strings.h>

#include "AppMetrics.h"
#include "CodePage.h"
#include "ControlMethods.h"
#include "HostDialogs.h"
#include "LuaGuard.h"
#include "cIni.h"
#include "cMainWnd.h"
#include "cWin.h"
#include "FormMethods.h"
#include "GridMethods.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

// Window comes first: each later metatable looks up "Window" in the registry as its own metatable
// and would find nothing before it exists.
constexpr const char* kMetatables[] = {"Window", "Button", "Edit", "ListBox", "ComboBox", "ListView", "Header", "Datetime", "SysLink"};

struct ClassKind {
    const char* className;
    const char* metatable;
};
// metatableForClass matches these class names without regard to case; any other class gets
// "Window".
constexpr ClassKind kKinds[] = {
    {"listbox", "ListBox"},           {"edit", "Edit"},         {"button", "Button"},
    {"combobox", "ComboBox"},         {"SysListView32", "ListView"}, {"SysHeader32", "Header"},
    {"SysDateTimePick32", "Datetime"}, {"SysLink", "SysLink"},
};

// True when the value at index is a window object: its metatable is "Window" or a control
// metatable whose own metatable is "Window".
bool isWindowObject(lua_State* L, int index) {
    // The size test refuses userdata of any other size even when it carries a metatable; a value
    // with no metatable fails the last test.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) != sizeof(WindowHandle) || !lua_getmetatable(L, index))
        return false;
    luaL_getmetatable(L, "Window");
    bool found = lua_rawequal(L, -1, -2);
    // For a control object the metatable is, for example, "Button", whose own metatable is
    // "Window"; only that one level is followed.
    if (!found && lua_getmetatable(L, -2)) {
        found = lua_rawequal(L, -1, -2);
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return found;
}

WindowHandle* checkObject(lua_State* L) {
    // Methods are called with the object first (obj:method()); anything else, such as an
    // INI object, is refused rather than read as a window handle.
    if (!isWindowObject(L, 1))
        luaL_typeerror(L, 1, "Window");
    // luaL_typeerror does not return, so the cast only ever sees window objects.
    return static_cast<WindowHandle*>(lua_touserdata(L, 1));
}

// Gives null when the handle is 0 or no longer names a widget; every caller tests for that.
QWidget* widgetOf(lua_State* L) { return HandleRegistry::instance().widget(*checkObject(L)); }

// Script text is in CodePage's byte encoding; these two convert it to and from QString by way of
// UTF-8.
QString toQt(const std::string& bytes) { return QString::fromStdString(CodePage::toUtf8(bytes)); }
std::string fromQt(const QString& text) { return CodePage::fromUtf8(text.toStdString()); }

// The first matching type wins; a widget of none of these types reports its window title.
QString widgetText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return e->toPlainText();
    if (auto* e = qobject_cast<QTextEdit*>(w))
        return e->toPlainText();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return w->windowTitle();
}

// A combo box takes the text only when editable. Any widget not matched above, a read-only combo
// box included, gets the text as its window title.
void setWidgetText(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        e->setPlainText(text);
    else if (auto* e = qobject_cast<QTextEdit*>(w))
        e->setPlainText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable())
        c->setEditText(text);
    else
        w->setWindowTitle(text);
}

int w_getText(lua_State* L) {
    QWidget* w = widgetOf(L);
    std::string text = w ? fromQt(widgetText(w)) : std::string();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int w_getTextLength(lua_State* L) {
    QWidget* w = widgetOf(L);
    // Counts bytes after conversion back to the script's encoding, so the count equals the length
    // of getText's result.
    lua_pushinteger(L, w ? static_cast<lua_Integer>(fromQt(widgetText(w)).size()) : 0);
    return 1;
}

int w_setText(lua_State* L) {
    // The receiver is checked before the argument, so a bad receiver is reported first.
    checkObject(L);
    std::string text;
    switch (lua_type(L, 2)) {
    // A missing second argument reports type -1, the value of LUA_TNONE; nil sets an empty text.
    case LUA_TNONE: return luaL_error(L, "ctrl:setText - bad parameter type (%d)", -1);
    case LUA_TNIL: break;
    case LUA_TBOOLEAN: text = lua_toboolean(L, 2) ? "true" : "false"; break;
    case LUA_TNUMBER: {
        // Argument 3 gives the decimals, default 2, clamped to 0..100. setText(3.14159) gives
        // "3.14", setText(5, 0) gives "5", and integers also get decimals: 5 becomes "5.00".
        // snprintf cuts anything past 511 characters.
        const int precision = static_cast<int>(luaL_optinteger(L, 3, 2));
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(precision, 0, 100), lua_tonumber(L, 2));
        text = buffer;
        break;
    }
    case LUA_TSTRING: {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, 2, &n);
        text.assign(s, n);
        break;
    }
    // Tables, functions and the other types raise with their type number.
    default: return luaL_error(L, "ctrl:setText - bad parameter type (%d)", lua_type(L, 2));
    }
    if (QWidget* w = widgetOf(L))
        setWidgetText(w, toQt(text));
    return 0;
}

int w_enableWindow(lua_State* L) {
    // Follows Lua truth: a missing argument or nil disables, while enableWindow(0) enables, since
    // 0 is true in Lua.
    if (QWidget* w = widgetOf(L))
        w->setEnabled(lua_toboolean(L, 2) != 0);
    return 0;
}

int w_setFont(lua_State* L) {
    QWidget* w = widgetOf(L);
    const char* options = luaL_optstring(L, 2, "");
    // An 'f' anywhere in the options selects the fixed font; any other string, or none, restores
    // the application font.
    if (w)
        w->setFont(std::strchr(options, 'f') ? appmetrics::fixedFont() : appmetrics::applicationFont());
    return 0;
}

int w_redraw(lua_State* L) {
    if (QWidget* w = widgetOf(L)) {
        w->update();
        // The rows of a list or grid are painted by its viewport, which an update of the
        // scroll area itself leaves as it is.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            area->viewport()->update();
    }
    return 0;
}

int w_setFocus(lua_State* L) {
    if (QWidget* w = widgetOf(L))
        w->setFocus(Qt::OtherFocusReason);
    return 0;
}

int w_refresh(lua_State* L) {
    // The grid refresh message goes to the handle whatever kind of window it is, without looking
    // up a widget.
    sendMessage(*checkObject(L), cWin::kGridRefresh, 0, 0);
    return 0;
}

int w_sendMsg(lua_State* L) {
    WindowHandle h = *checkObject(L);
    // The pointer passed last points into the Lua string at argument 2, which stays on the stack
    // for the whole call. Argument 3 defaults to 0, and the reply comes back as an integer.
    const char* text = luaL_checkstring(L, 2);
    const lua_Integer argument = luaL_optinteger(L, 3, 0);
    lua_pushinteger(L, static_cast<lua_Integer>(sendMessage(h, cWin::kGridCommand, static_cast<std::uintptr_t>(argument),
                                                            reinterpret_cast<std::intptr_t>(text))));
    return 1;
}

int w_equal(lua_State* L) {
    WindowHandle a = *checkObject(L);
    WindowHandle b = windowObjectHandle(L, 2);
    // Two objects without a window are never equal. A second argument that is not a window object
    // counts as handle 0.
    lua_pushboolean(L, a != 0 && a == b);
    return 1;
}

int w_getClassName(lua_State* L) {
    // At most 31 characters of the registered class name.
    std::string name = HandleRegistry::instance().className(*checkObject(L)).substr(0, 31);
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int w_tostring(lua_State* L) {
    // The reference name of the window in its parent form; forms give names to their
    // controls, other windows have none.
    QWidget* w = widgetOf(L);
    // An unset "tesselName" property or a dead handle gives an empty string.
    std::string name = w ? w->property("tesselName").toString().toStdString() : std::string();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int w_saveLayout(lua_State* L) {
    QWidget* w = widgetOf(L);
    const char* key = luaL_checkstring(L, 2);
    if (w) {
        // The rectangle is stored as left, top, right, bottom in global coordinates. A window at
        // (100, 50) sized 300 x 200 is written as "100, 50, 400, 250".
        const QRect g = w->geometry();
        const QPoint topLeft = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
        const int rect[4] = {topLeft.x(), topLeft.y(), topLeft.x() + g.width(), topLeft.y() + g.height()};
        appIni().setSection("app");
        appIni().writeRect(key, rect);
    }
    // Answers true whether or not a widget was found.
    lua_pushboolean(L, 1);
    return 1;
}

int w_restoreLayout(lua_State* L) {
    QWidget* w = widgetOf(L);
    const char* key = luaL_checkstring(L, 2);
    appIni().setSection("app");
    // INT32_MIN marks left as unread. readRect leaves the array alone when the key is missing or
    // its text is too short, and sets only the values it parses.
    const int none = INT32_MIN;
    int rect[4] = {none, 0, 0, 0};
    appIni().readRect(key, rect);
    if (rect[0] != none) {
        if (w) {
            w->move(rect[0], rect[1]);
            // Width and height come from the stored corners: right 400 minus left 100 gives 300.
            w->resize(rect[2] - rect[0], rect[3] - rect[1]);
            w->update();
        }
        lua_pushboolean(L, 1);
        return 1;
    }
    // Without a stored layout the window is centred over its parent and the result is false.
    if (w)
        hostdialogs::centreOverParent(w, w->parentWidget());
    lua_pushboolean(L, 0);
    return 1;
}

int w_endDialog(lua_State* L) {
    // Only modal forms end with a code; other windows answer false.
    checkObject(L);
    // The code must still be an integer, though nothing uses it.
    luaL_checkinteger(L, 2);
    lua_pushboolean(L, 0);
    return 1;
}

int w_formOnly(lua_State* L) {
    // Form operations: windows that are not forms have no controls.
    checkObject(L);
    // Gives nil whatever control name is asked for; argument 2 is not read.
    lua_pushnil(L);
    return 1;
}

int w_nothing(lua_State* L) {
    checkObject(L);
    return 0;
}

// Moves w so that its top left corner is at the global point, kept on its screen.
void moveToGlobal(QWidget* w, QPoint target) {
    // A top-level window is clamped to the available area of its screen. std::max keeps the upper
    // bound from falling below the lower one when the window is larger than that area. On a
    // 1920-wide screen starting at x 0, a 400-wide window asked for x 1800 lands at 1919 - 400 =
    // 1519.
    if (w->isWindow()) {
        if (QScreen* s = w->screen()) {
            const QRect screen = s->availableGeometry();
            target.setX(std::clamp(target.x(), screen.left(), std::max(screen.left(), screen.right() - w->width())));
            target.setY(std::clamp(target.y(), screen.top(), std::max(screen.top(), screen.bottom() - w->height())));
        }
        w->move(target);
    } else {
        // A child moves in its parent's coordinates, so the global point is mapped into the
        // parent, with no clamping.
        w->move(w->parentWidget()->mapFromGlobal(target));
    }
}

int w_moveNearCtrl(lua_State* L) {
    QWidget* self = widgetOf(L);
    // Argument 2 may be any value; a non-window value gives handle 0 and no widget, so nothing
    // moves.
    QWidget* other = HandleRegistry::instance().widget(windowObjectHandle(L, 2));
    bool moved = false;
    if (self && other) {
        if (auto* list = qobject_cast<QListWidget*>(other)) {
            // Centred under the selected item of a list box (list views and grids are other
            // kinds of control: nothing moves for them).
            const QModelIndex current = list->currentIndex();
            // Only a current item that is also selected counts; with no selection the result stays
            // false.
            if (current.isValid() && list->selectionModel() && list->selectionModel()->isSelected(current)) {
                const QRect item = list->visualRect(current);
                const QPoint itemTopLeft = list->viewport()->mapToGlobal(item.topLeft());
                // Centred on the item and placed just below it: an item 200 wide and a window 100
                // wide give an offset of 50 from the item's left edge.
                moveToGlobal(self, QPoint(itemTopLeft.x() + (item.width() - self->width()) / 2, itemTopLeft.y() + item.height()));
                moved = true;
            }
        } else if (qobject_cast<QAbstractButton*>(other)) {
            moveToGlobal(self, other->mapToGlobal(QPoint(0, other->height())));
            moved = true;
        }
    }
    // True only when one of the two branches moved the window.
    lua_pushboolean(L, moved);
    return 1;
}

int w_getFocus(lua_State* L) {
    checkObject(L);
    lua_pushliteral(L, "");
    return 1;
}

int sysLinkInitialize(lua_State* L) {
    checkObject(L);
    return 0;
}

int windowConstructor(lua_State* L) {
    // Window() with no arguments gives an object for the main window, or one holding 0 when there
    // is no main window.
    if (lua_gettop(L) == 0) {
        cMainWnd* main = cMainWnd::instance();
        pushPlainWindowObject(L, main ? main->handle() : 0);
        return 1;
    }
    // A light userdata is taken as the handle itself, unchecked.
    if (lua_islightuserdata(L, 1)) {
        pushPlainWindowObject(L, reinterpret_cast<WindowHandle>(lua_touserdata(L, 1)));
        return 1;
    }
    if (lua_isnil(L, 1)) {
        pushPlainWindowObject(L, 0);
        return 1;
    }
    // Another window object: a new plain object for the same window.
    if (WindowHandle h = windowObjectHandle(L, 1)) {
        pushPlainWindowObject(L, h);
        return 1;
    }
    return luaL_argerror(L, 1, "nil, a window handle or a window object expected");
}

template <lua_CFunction F>
constexpr luaL_Reg method(const char* name) {
    return {name, guarded<F>};
}

// redraw and redrawWindow share one function. __tostring lands in the Window metatable itself,
// which is where Lua looks for the metamethods of Window objects.
const luaL_Reg kWindowMethods[] = {
    method<w_enableWindow>("enableWindow"), method<w_getText>("getText"),
    method<w_getTextLength>("getTextLength"), method<w_setText>("setText"),
    method<w_setFont>("setFont"),           method<w_redraw>("redraw"),
    method<w_redraw>("redrawWindow"),       method<w_setFocus>("setFocus"),
    method<w_getFocus>("getFocus"),         method<w_nothing>("nextDlgCtrl"),
    method<w_refresh>("refresh"),           method<w_endDialog>("endDialog"),
    method<w_formOnly>("ctrl"),             method<w_equal>("equal"),
    method<w_tostring>("__tostring"),       method<w_moveNearCtrl>("moveNearCtrl"),
    method<w_saveLayout>("saveLayout"),     method<w_restoreLayout>("restoreLayout"),
    method<w_sendMsg>("sendMsg"),           method<w_getClassName>("getClassName"),
    {nullptr, nullptr},
};

// Only SysLink objects get initialize; all their other methods come from Window.
const luaL_Reg kSysLinkMethods[] = {{"initialize", guarded<sysLinkInitialize>}, {nullptr, nullptr}};

}  // namespace

const char* metatableForClass(const char* className) {
    // Linear search without regard to case: "LISTBOX" and "listbox" both give "ListBox".
    for (const ClassKind& k : kKinds)
        if (strcasecmp(k.className, className) == 0)
            return k.metatable;
    return "Window";
}

void pushPlainWindowObject(lua_State* L, WindowHandle handle) {
    // One user value slot is reserved, and the handle is stored unchecked, so 0 is allowed.
    auto* p = static_cast<WindowHandle*>(lua_newuserdatauv(L, sizeof(WindowHandle), 1));
    *p = handle;
    luaL_setmetatable(L, "Window");
}

void pushWindowObject(lua_State* L, WindowHandle handle) {
    // luaL_error does not return, so no userdata is made for a dead handle.
    if (!HandleRegistry::instance().widget(handle))
        luaL_error(L, "Not a Window handle / unsupported ctrl class");
    const std::string cls = HandleRegistry::instance().className(handle);
    auto* p = static_cast<WindowHandle*>(lua_newuserdatauv(L, sizeof(WindowHandle), 1));
    *p = handle;
    // An "edit" window thus gets the Edit metatable, and through it the Window methods as well.
    luaL_setmetatable(L, metatableForClass(cls.c_str()));
}

WindowHandle windowObjectHandle(lua_State* L, int index) {
    // Any non-window value gives 0 instead of an error.
    return isWindowObject(L, index) ? *static_cast<WindowHandle*>(lua_touserdata(L, index)) : 0;
}

void openWindowObjects(lua_State* L) {
    for (const char* name : kMetatables) {
        // Each metatable is its own __index, so its fields act as the methods of its objects.
        luaL_newmetatable(L, name);
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        if (std::strcmp(name, "Window") == 0) {
            luaL_setfuncs(L, kWindowMethods, 0);
            lua_pushcfunction(L, guarded<windowConstructor>);
            lua_setglobal(L, "Window");
        } else {
            if (std::strcmp(name, "SysLink") == 0)
                luaL_setfuncs(L, kSysLinkMethods, 0);
            // Control objects find their own methods first, then those of "Window".
            luaL_setmetatable(L, "Window");
        }
        lua_pop(L, 1);
    }
    // These run last, once all nine metatables exist in the registry.
    openFormMethods(L);
    openGridMethods(L);
    openControlMethods(L);
}
