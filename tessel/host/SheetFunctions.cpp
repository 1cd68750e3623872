/*
 * Provides the Lua functions in the table "tool" that load, count, select and query the main
 * window's sheets, plus tool.Dialog for modal forms. SheetList, a singleton, keeps each sheet
 * window and its cut tab text in tab-strip order, so a list index is also a tab index; scripts
 * count from 1. sheet_load builds a grid or form page and hands it to SheetList::add, which adds
 * the tab and makes it current through activate. openSheetFunctions needs the global table tool to
 * exist already.
 */
#include "SheetFunctions.h"

#include <QApplication>
#include <QTabBar>
#include <memory>

#include "AppMetrics.h"
#include "CodePage.h"
#include "FormTemplate.h"
#include "HandleRegistry.h"
#include "HostDialogs.h"
#include "LuaGuard.h"
#include "SheetThreads.h"
#include "cGridEdit.h"
#include "cLuaForm.h"
#include "cMainWnd.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

// Limits in bytes; CodePage::cutToBytes keeps whole characters.
constexpr size_t kTabTextLimit = 31;
constexpr size_t kNameReadLimit = 63;

// The 0-based index a designation means (first equal tab text, or a number 1..n), or -1.
int designatedSheet(lua_State* L) {
    // A string is compared case-sensitively with the stored tab texts, which were cut to 31 bytes.
    // A number n gives n - 1 when 1 <= n <= count, so 3 means index 2 and 0 gives -1. A numeric
    // string such as "2" counts as text.
    SheetList& sheets = SheetList::instance();
    if (lua_type(L, 1) == LUA_TSTRING) {
        const std::string text = lua_tostring(L, 1);
        for (int i = 0; i < sheets.count(); ++i)
            if (sheets.textAt(i) == text)
                return i;
        return -1;
    }
    const lua_Integer n = luaL_checkinteger(L, 1);
    return n >= 1 && n <= sheets.count() ? static_cast<int>(n - 1) : -1;
}

// Arguments are the module name, an optional tab text (the module name when nil) and an optional
// glyph (0 for no icon). Kind 1 becomes a cGridEdit page and kind 2 a cLuaForm page. The result is
// the sheet's interface table from the registry, or nil.
int sheet_load(lua_State* L) {
    const char* module = luaL_checkstring(L, 1);
    std::string text = module;
    if (!lua_isnoneornil(L, 2))
        text = luaL_checkstring(L, 2);
    const int glyph = lua_isnoneornil(L, 3) ? 0 : static_cast<int>(luaL_checkinteger(L, 3));

    LoadedSheet sheet = loadSheet(L, module);
    cMainWnd* main = cMainWnd::instance();
    // Any other kind, a missing thread or no main window releases the interface reference and
    // yields nil.
    if (!sheet.thread || (sheet.kind != 1 && sheet.kind != 2) || !main) {
        releaseSheet(sheet.interfaceRef);
        lua_pushnil(L);
        return 1;
    }
    QWidget* page = nullptr;
    if (sheet.kind == 1) {
        // The grid releases the sheet's references when it goes.
        auto grid = std::make_unique<cGridEdit>(sheet.thread, sheet.interfaceRef);
        grid->create(main, QString::fromStdString(CodePage::toUtf8(text)));
        page = grid.release();  // owned by the main window from now on
    } else {
        std::unique_ptr<cLuaForm> form = std::make_unique<cLuaForm>(sheet.thread, sheet.interfaceRef);
        form->buildTemplate(L, FormTemplate::kPageStyle);  // template errors reach the script
        form->setWindowTitle(QString::fromStdString(CodePage::toUtf8(text)));
        form->createPage(main);
        page = form.release();
    }
    // Adding makes the new sheet the current one.
    SheetList::instance().add(page, text, glyph);
    lua_rawgeti(L, LUA_REGISTRYINDEX, sheet.interfaceRef);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return 1;
}

int sheet_count(lua_State* L) {
    lua_pushinteger(L, SheetList::instance().count());
    return 1;
}

int sheet_getSelected(lua_State* L) {
    // Gives 0 when there is no main window or tab strip, since currentIndex is then -1.
    lua_pushinteger(L, SheetList::instance().currentIndex() + 1);
    return 1;
}

int sheet_select(lua_State* L) {
    const int index = designatedSheet(L);
    if (index < 0) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // Selecting the current sheet, or a slot whose window is gone, still returns true.
    if (index != SheetList::instance().currentIndex() && SheetList::instance().sheetAt(index))
        SheetList::instance().activate(index);
    lua_pushboolean(L, 1);
    return 1;
}

int sheet_interface(lua_State* L) {
    const int index = designatedSheet(L);
    QWidget* sheet = index < 0 ? nullptr : SheetList::instance().sheetAt(index);
    int32_t ref = kNoInterfaceRef;
    // The sheet window is asked to write its interface reference into ref. If it does not, ref
    // stays kNoInterfaceRef and the result is nil.
    if (sheet)
        sendMessage(HandleRegistry::instance().handleOf(sheet), cWin::kInterfaceQuery, 0,
                    reinterpret_cast<std::intptr_t>(&ref));
    if (ref == kNoInterfaceRef)
        lua_pushnil(L);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return 1;
}

int sheet_getName(lua_State* L) {
    const int index = designatedSheet(L);
    if (index < 0)
        return luaL_error(L, "seet_getName(i) ... Sheet index out of range (1..%d)", SheetList::instance().count());
    const std::string& text = SheetList::instance().textAt(index);
    // The name is cut to 63 bytes at a character boundary.
    const std::string name = CodePage::cutToBytes(text, kNameReadLimit);
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int tool_Dialog(lua_State* L) {
    if (!lua_istable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, 1);
    // The reference holds the table for the form; every path that builds no form releases it
    // again.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, 1);
    const int kind = sheetKindOf(L, true);
    lua_pop(L, 1);
    // A negative kind raises an error; any other kind but 2 gives nil.
    if (kind != 2) {
        releaseSheet(ref);
        if (kind < 0)
            return luaL_error(L, "sheet_type missing in interface table");
        lua_pushnil(L);
        return 1;
    }
    if (!cMainWnd::instance()) {
        // Batch runs have no window system to show a dialog with.
        releaseSheet(ref);
        return luaL_error(L, "no main window (Tessel runs without windows)");
    }
    std::unique_ptr<cLuaForm> form = std::make_unique<cLuaForm>(L, ref);
    form->buildTemplate(L, FormTemplate::kModalStyle);
    QWidget* parent = hostdialogs::dialogOwner();
    const int result = form->runModal(parent);
    // The form is destroyed before its result is pushed.
    form.reset();
    lua_pushinteger(L, result);
    return 1;
}

}  // namespace

SheetList& SheetList::instance() {
    static SheetList list;
    return list;
}

QWidget* SheetList::sheetAt(int index) const {
    // An index outside 0..count-1 gives null.
    return index >= 0 && index < count() ? m_sheets[static_cast<size_t>(index)].window.data() : nullptr;
}

int SheetList::currentIndex() const {
    cMainWnd* main = cMainWnd::instance();
    // Read from the tab strip, not from m_current; -1 without a main window or tab strip.
    return main && main->tabStrip() ? main->tabStrip()->currentIndex() : -1;
}

int SheetList::add(QWidget* sheet, const std::string& text, int glyph) {
    // Needs the main window; sheet_load checks for it before calling.
    cMainWnd* main = cMainWnd::instance();
    // Cut at a character boundary: half a character would be invalid text for the tab and
    // for sheet_getName.
    const std::string tabText = CodePage::cutToBytes(text, kTabTextLimit);
    // Connected only for the first sheet, so the list is emptied once, when the main window is
    // destroyed.
    if (m_sheets.empty())
        QObject::connect(main, &QObject::destroyed, [] { SheetList::instance().clear(); });
    m_sheets.push_back({sheet, tabText});
    QTabBar* tabs = main->tabStrip();
    // Tab clicks and the next/previous sheet keys change the tab: the sheet follows.
    main->setTabActivated([](int index) { SheetList::instance().activate(index); });
    const QString label = QString::fromStdString(CodePage::toUtf8(tabText));
    const int index = glyph ? tabs->addTab(main->tabImages().icon(main->tabImages().add(glyph, false)), label)
                            : tabs->addTab(label);
    // setCurrentIndex may call activate through the tab callback. The activate that follows then
    // returns at once, because the sheet is already current.
    tabs->setCurrentIndex(index);
    activate(index);
    return index;
}

void SheetList::activate(int index) {
    QWidget* sheet = sheetAt(index);
    cMainWnd* main = cMainWnd::instance();
    if (!sheet || !main || sheet == m_current)
        return;
    if (main->tabStrip()->currentIndex() != index)
        main->tabStrip()->setCurrentIndex(index);  // comes back here through the tab strip
    // The nested call through the tab strip may already have switched to this sheet; then nothing
    // is left to do.
    if (sheet == m_current)
        return;
    // The previous sheet gets kActivate with 0 and is hidden only after the new one is current and
    // raised. The new one then gets 1, and the layout is redone.
    QPointer<QWidget> previous = m_current;
    m_current = sheet;
    main->setCurrentSheet(sheet);
    sheet->raise();
    sheet->setFocus();
    if (previous) {
        sendMessage(HandleRegistry::instance().handleOf(previous), cWin::kActivate, 0, 0);
        previous->hide();
    }
    sendMessage(HandleRegistry::instance().handleOf(sheet), cWin::kActivate, 0, 1);
    main->layoutChildren();
}

void SheetList::clear() {
    // Run when the main window is destroyed.
    m_sheets.clear();
    m_current = nullptr;
}

void openSheetFunctions(lua_State* L) {
    // Each function goes through guarded, so C++ exceptions become Lua errors; Dialog is reached
    // as tool.Dialog.
    static const luaL_Reg functions[] = {
        {"sheet_load", guarded<sheet_load>},
        {"sheet_count", guarded<sheet_count>},
        {"sheet_getSelected", guarded<sheet_getSelected>},
        {"sheet_select", guarded<sheet_select>},
        {"sheet_interface", guarded<sheet_interface>},
        {"sheet_getName", guarded<sheet_getName>},
        {"Dialog", guarded<tool_Dialog>},
        {nullptr, nullptr},
    };
    // Expects tool to be a table already.
    lua_getglobal(L, "tool");
    luaL_setfuncs(L, functions, 0);
    lua_pop(L, 1);
}
