/*
 * Maps the names of notification and command codes to values with a binary search over a fixed,
 * sorted table. Scripts reach that lookup through tool.WinConst, so tool.WinConst.IDOK reads 1 and
 * an unknown name reads nil. Two compile-time checks guard the table: its entry count and its byte
 * order.
 */
#include "WinConst.h"

#include "LuaGuard.h"

#include "lauxlib.h"
#include "lua.h"

#include <algorithm>
#include <iterator>

namespace {

struct NamedConstant {
    std::string_view name;
    long long value;
};

// Sorted by the bytes of the names: looked up by binary search.
constexpr NamedConstant kConstants[] = {
    {"BN_CLICKED", 0},       {"BN_DBLCLK", 5},         {"BN_DISABLE", 4},        {"BN_DOUBLECLICKED", 5},
    {"BN_HILITE", 2},        {"BN_KILLFOCUS", 7},      {"BN_PAINT", 1},          {"BN_PUSHED", 2},
    {"BN_SETFOCUS", 6},      {"BN_UNHILITE", 3},       {"BN_UNPUSHED", 3},       {"CBN_CLOSEUP", 8},
    {"CBN_DBLCLK", 2},       {"CBN_DROPDOWN", 7},      {"CBN_EDITCHANGE", 5},    {"CBN_EDITUPDATE", 6},
    {"CBN_ERRSPACE", -1},    {"CBN_KILLFOCUS", 4},     {"CBN_SELCHANGE", 1},     {"CBN_SELENDCANCEL", 10},
    {"CBN_SELENDOK", 9},     {"CBN_SETFOCUS", 3},      {"EN_AFTER_PASTE", 0x801}, {"EN_BEFORE_PASTE", 0x800},
    {"EN_CHANGE", 0x300},    {"EN_ERRSPACE", 0x500},   {"EN_HSCROLL", 0x601},    {"EN_KILLFOCUS", 0x200},
    {"EN_MAXTEXT", 0x501},   {"EN_SETFOCUS", 0x100},   {"EN_UPDATE", 0x400},     {"EN_VSCROLL", 0x602},
    {"IDCANCEL", 2},         {"IDHELP", 9},            {"IDOK", 1},              {"LBNU_CHECK", 1029},
    {"LBNU_DELETE", 1031},   {"LBNU_DROP", 1027},      {"LBNU_GET", 1025},       {"LBNU_INSERT", 1030},
    {"LBNU_MENU", 1028},     {"LBNU_VKEY", 1026},      {"LBN_DBLCLK", 2},        {"LBN_ERRSPACE", -2},
    {"LBN_KILLFOCUS", 5},    {"LBN_SELCANCEL", 3},     {"LBN_SELCHANGE", 1},     {"LBN_SETFOCUS", 4},
    {"STN_CLICKED", 0},      {"STN_DBLCLK", 1},        {"STN_DISABLE", 3},       {"STN_ENABLE", 2},
};
// Adding or removing an entry fails to compile until this count is changed too.
static_assert(std::size(kConstants) == 52);

// Requires strict order between neighbours with string_view's byte comparison, so a duplicate name
// fails as well as a misplaced one; lower_bound relies on that same comparison.
constexpr bool sortedByName() {
    for (size_t i = 1; i < std::size(kConstants); ++i)
        if (!(kConstants[i - 1].name < kConstants[i].name))
            return false;
    return true;
}
static_assert(sortedByName(), "the binary search needs the names in byte order");

// As __index, the function gets the table at 1 and the key at 2. A non-string key such as
// tool.WinConst[1] raises a type error instead of giving nil.
int winConstIndex(lua_State* L) {
    luaL_checktype(L, 2, LUA_TSTRING);
    size_t length = 0;
    // The length goes into the string_view, so the whole key is compared, even past a zero byte.
    const char* name = lua_tolstring(L, 2, &length);
    if (auto value = winConstValue(std::string_view(name, length)))
        lua_pushinteger(L, static_cast<lua_Integer>(*value));
    else
        lua_pushnil(L);
    return 1;
}

}  // namespace

std::optional<long long> winConstValue(std::string_view name) {
    // lower_bound gives the first entry not less than the name. The equality test turns that
    // insertion point into a miss, so "IDOKX" and "idok" both give nothing.
    auto it = std::lower_bound(std::begin(kConstants), std::end(kConstants), name,
                               [](const NamedConstant& c, std::string_view n) { return c.name < n; });
    if (it != std::end(kConstants) && it->name == name)
        return it->value;
    return std::nullopt;
}

void openWinConst(lua_State* L) {
    lua_getglobal(L, "tool");
    // The stack is now tool, then the new table. Serving as its own metatable, the table sends
    // every key it lacks to __index; the key "__index" itself is a raw field and reads back the
    // function.
    lua_newtable(L);
    lua_pushcfunction(L, guarded<winConstIndex>);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -2);  // the table is its own metatable
    lua_setfield(L, -2, "WinConst");
    // Pops tool, leaving the stack as it was on entry.
    lua_pop(L, 1);
}
