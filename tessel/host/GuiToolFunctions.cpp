/*
 * Fills the existing global "tool" table with Lua functions that show menus and message boxes,
 * start files through the shell, wait, open help, switch the theme and measure text in the
 * application font. Each function first reads and checks its Lua arguments, and most then call
 * needWindows before any step that needs a QApplication, so a run without windows raises a Lua
 * error. Script strings are converted from the code page to UTF-8 for Qt, and Qt's results are
 * converted back. Every entry is wrapped in guarded.
 */
#include "GuiToolFunctions.h"
#include "HelpFiles.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <thread>

#include "AppMetrics.h"
#include "CodePage.h"
#include "HostDialogs.h"
#include "LuaGuard.h"
#include "Paths.h"
#include "ShellStart.h"
#include "ToolStyles.h"
#include "cMainWnd.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

// Copies using the length Lua reports, so embedded zero bytes are kept; luaL_checklstring also
// accepts numbers, turning them into strings.
std::string checkText(lua_State* L, int index) {
    std::size_t n = 0;
    const char* s = luaL_checklstring(L, index, &n);
    return std::string(s, n);
}

// Only an absent or nil argument yields the fallback; any other value must pass checkText or
// raise.
std::string optText(lua_State* L, int index, const char* fallback) {
    return lua_isnoneornil(L, index) ? std::string(fallback) : checkText(L, index);
}

QString toQt(const std::string& bytes) { return QString::fromStdString(CodePage::toUtf8(bytes)); }

// A bare QCoreApplication, or no application at all, fails the cast; luaL_error does not return.
void needWindows(lua_State* L) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        luaL_error(L, "no main window (Tessel runs without windows)");
}

// The items end at the first nil, so {"a","b",nil,"c"} shows only "a" and "b"; the flags table is
// read up to lua_rawlen instead.
int t_menu(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    std::vector<std::string> items;
    for (lua_Integer i = 1;; ++i) {
        if (lua_rawgeti(L, 1, i) == LUA_TNIL) {
            lua_pop(L, 1);
            break;
        }
        if (lua_type(L, -1) != LUA_TSTRING)
            return luaL_argerror(L, 1, "table of strings expected");
        items.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    std::vector<std::int64_t> flags;
    if (!lua_isnoneornil(L, 2)) {
        luaL_checktype(L, 2, LUA_TTABLE);
        const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, 2));
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, 2, i);
            lua_Integer v = 0;
            // A float that fits the integer range is cast toward zero, so 2.7 gives 2; strings and
            // out-of-range floats raise.
            if (!lua_isinteger(L, -1) && !(lua_type(L, -1) == LUA_TNUMBER && lua_numbertointeger(lua_tonumber(L, -1), &v)))
                return luaL_argerror(L, 2, "table of integers expected");
            if (lua_isinteger(L, -1))
                v = lua_tointeger(L, -1);
            flags.push_back(v);
            lua_pop(L, 1);
        }
    }
    // Checked after the arguments, so bad arguments are reported even when there are no windows.
    needWindows(L);
    std::vector<MenuItem> menu = toolstyle::buildMenu(items, flags);
    for (MenuItem& item : menu)
        item.text = CodePage::toUtf8(item.text);
    // A menu that is empty or made only of separators is never shown, and the result is 0, as it
    // is when no presenter is set.
    const bool any = std::any_of(menu.begin(), menu.end(), [](const MenuItem& m) { return !m.separator; });
    int chosen = 0;
    if (any && hostdialogs::presenter().menu)
        chosen = hostdialogs::presenter().menu(cMainWnd::instance(), menu);
    lua_pushinteger(L, chosen);
    return 1;
}

void checkShellArguments(lua_State* L) {
    if (lua_gettop(L) < 2)
        luaL_error(L, "shellExecute ( strOper, strFile, strParam, strDir ) - Error parameters count");
}

// Returns 1 or 0 as an integer, while shellExecute1 returns a boolean and passes true as the last
// argument of shellstart::start.
int t_shellExecute(lua_State* L) {
    checkShellArguments(L);
    checkText(L, 1);  // the verb: every verb opens
    const std::string file = checkText(L, 2);
    const std::string parameters = optText(L, 3, "");
    const std::string folder = optText(L, 4, "");
    lua_pushinteger(L, shellstart::start(file, parameters, folder, false) ? 1 : 0);
    return 1;
}

int t_shellExecute1(lua_State* L) {
    checkShellArguments(L);
    checkText(L, 1);
    const std::string file = checkText(L, 2);
    const std::string parameters = optText(L, 3, "");
    const std::string folder = optText(L, 4, "");
    // Still type-checked, so a non-integer fifth argument raises.
    luaL_optinteger(L, 5, 1);  // show mode: programs start in their own windows
    lua_pushboolean(L, shellstart::start(file, parameters, folder, true));
    return 1;
}

int t_sendFile(lua_State* L) {
    lua_pushboolean(L, shellstart::mailFile(checkText(L, 1)));
    return 1;
}

// With no message box presenter, id 0 goes to buttonLetter.
int t_msgBox(lua_State* L) {
    MessageBoxRequest r;
    r.text = CodePage::toUtf8(optText(L, 1, "?"));
    r.caption = CodePage::toUtf8(optText(L, 2, ""));
    r.type = toolstyle::messageBoxType(optText(L, 3, "OK"));
    needWindows(L);
    int id = hostdialogs::presenter().messageBox ? hostdialogs::presenter().messageBox(hostdialogs::dialogOwner(), r) : 0;
    const std::string letter = toolstyle::buttonLetter(id);
    lua_pushlstring(L, letter.data(), letter.size());
    return 1;
}

// Drops Escape key presses and close requests while tool.delay waits, and ends the wait.
class DelayInterrupt : public QObject {
public:
    explicit DelayInterrupt(QEventLoop& loop) : m_loop(loop) {}
    bool interrupted = false;

protected:
    // Installed on the application, so it sees events for every object; returning true swallows
    // Escape and any window's close request instead of delivering them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (escape || event->type() == QEvent::Close) {
            interrupted = true;
            m_loop.quit();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

// Returns true only when Escape or a close request ended the wait; it returns false when the timer
// runs out, and also when a deferred error for this state ended it.
int t_delay(lua_State* L) {
    const std::uint32_t limit = toolstyle::delayLimitMs(luaL_checkinteger(L, 1));
    // With no application, the thread simply sleeps the whole limit and nothing can interrupt it.
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(limit));
        lua_pushboolean(L, 0);
        return 1;
    }
    QEventLoop loop;
    DelayInterrupt filter(loop);
    QCoreApplication::instance()->installEventFilter(&filter);
    // The timer's context is the loop, so its quit call is dropped if the loop is already gone.
    QTimer::singleShot(static_cast<int>(limit), &loop, &QEventLoop::quit);
    // An error kept for this script's call (a toolbar command of an absent function, say) ends
    // the wait; guarded raises it.
    auto previousListener = cLua::setDeferredErrorListener([&loop, L](lua_State* state) {
        if (state == L)
            loop.quit();
    });
    loop.exec();
    // The listener captures the local loop by reference, so it must be replaced before the loop is
    // destroyed.
    cLua::setDeferredErrorListener(std::move(previousListener));
    QCoreApplication::instance()->removeEventFilter(&filter);
    lua_pushboolean(L, filter.interrupted);
    return 1;
}

// Without a file (nil or empty) the application's help opens, else Tessel's manual.
int t_help(lua_State* L) {
    checkText(L, 1);  // the title: the desktop's viewer names its own window
    const std::string file = optText(L, 2, "");
    needWindows(L);
    lua_pushboolean(L, helpfiles::openHelp(file));
    return 1;
}

int t_setTheme(lua_State* L) {
    const lua_Integer n = luaL_checkinteger(L, 1);
    needWindows(L);
    appmetrics::setTheme(static_cast<int>(n));
    if (cMainWnd* w = cMainWnd::instance()) {
        w->applyTheme();
        if (w->isVisible()) {
            // Hidden and shown again so that everything repaints with the new colours.
            w->hide();
            w->show();
        }
    }
    return 0;
}

// Returns appmetrics::charHeight() as an integer.
int t_fontHeight(lua_State* L) {
    needWindows(L);
    lua_pushinteger(L, appmetrics::charHeight());
    return 1;
}

int t_fontWidth(lua_State* L) {
    needWindows(L);
    lua_pushinteger(L, appmetrics::charWidth());
    return 1;
}

// Takes two integer arguments and needs no windows.
int t_setGridStep(lua_State* L) {
    appmetrics::setGridStep(static_cast<int>(luaL_checkinteger(L, 1)), static_cast<int>(luaL_checkinteger(L, 2)));
    return 0;
}

int t_pathEllipsis(lua_State* L) {
    const std::string path = checkText(L, 1);
    const double width = luaL_checknumber(L, 2);
    needWindows(L);
    // The width is rounded to the nearest pixel and a negative result becomes 0, so 119.6 gives
    // 120 and -3 gives an empty or fully elided text.
    const int pixels = static_cast<int>(std::lround(width));
    QFontMetrics fm(appmetrics::applicationFont());
    const std::string out = CodePage::fromUtf8(fm.elidedText(toQt(path), Qt::ElideMiddle, std::max(0, pixels)).toStdString());
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int t_textSize(lua_State* L) {
    const std::string text = checkText(L, 1);
    needWindows(L);
    QFontMetrics fm(appmetrics::applicationFont());
    // The 100000-pixel box is large enough not to limit the measured size; tabs are expanded, and
    // width and height are returned in pixels.
    const QRect r = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, toQt(text));
    lua_pushinteger(L, r.width());
    lua_pushinteger(L, r.height());
    return 2;
}

const luaL_Reg kFunctions[] = {
    {"menu", guarded<t_menu>},
    {"shellExecute", guarded<t_shellExecute>},
    {"shellExecute1", guarded<t_shellExecute1>},
    {"sendFile", guarded<t_sendFile>},
    {"msgBox", guarded<t_msgBox>},
    {"delay", guarded<t_delay>},
    {"help", guarded<t_help>},
    {"setTheme", guarded<t_setTheme>},
    {"fontHeight", guarded<t_fontHeight>},
    {"fontWidth", guarded<t_fontWidth>},
    {"setGridStep", guarded<t_setGridStep>},
    {"pathEllipsis", guarded<t_pathEllipsis>},
    {"textSize", guarded<t_textSize>},
    {nullptr, nullptr},
};

}  // namespace

// luaL_setfuncs needs the global "tool" to already be a table; the pop leaves the stack as it was.
void openGuiToolFunctions(lua_State* L) {
    lua_getglobal(L, "tool");
    luaL_setfuncs(L, kFunctions, 0);
    lua_pop(L, 1);
}
