/*
 * Turns a form's Lua "template" table into a dialog template plus per-control resize rules. build
 * reads the interface table from the registry, applies the template's own style letters and title
 * to the dialog, clears the earlier results, then hands each array element in order to
 * addFormControl. That splits the element's "class:letters" style string: the class word picks a
 * window class and a letter table, the letters are ORed into style bits, and the upper-case X, Y,
 * W and H numbers become the percentages that placeFor later applies. Controls get consecutive IDs
 * from kFirstId in element order, with reference names and check-box list IDs recorded beside
 * them. A bad element raises a Lua error, which does not return.
 */
#include "FormTemplate.h"

#include "lauxlib.h"
#include "lua.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

struct ClassWord {
    const char* word;
    const char* windowClass;
};

// The order here must match FormControlClass, because windowClassOf casts the matching index
// straight to that enum.
constexpr ClassWord kClasses[] = {
    {"button", "Button"},         {"edit", "Edit"},          {"static", "Static"},
    {"listbox", "ListBox"},       {"scrollbar", "ScrollBar"}, {"combobox", "ComboBox"},
    {"header", "SysHeader32"},    {"datetime", "SysDateTimePick32"},
    {"listview", "SysListView32"}, {"syslink", "SysLink"},
};

struct Letter {
    char letter;
    uint32_t bits;
};

// These letters apply to every class: the first table feeds the style, the second the extended
// style.
constexpr Letter kCommonLetters[] = {
    {'V', 0x10000000}, {'T', 0x00010000}, {'D', 0x08000000}, {'B', 0x00800000},
    {'|', 0x00200000}, {'_', 0x00100000},
};
constexpr Letter kCommonExLetters[] = {{'S', 0x00020000}, {'C', 0x00000200}};

// Lower-case letters mean different bits in each class. Values can overlap and are simply ORed, so
// button letters "ar" give 0x3 | 0x9 = 0xB.
constexpr Letter kButtonLetters[] = {{'d', 0x1}, {'a', 0x3}, {'r', 0x9}, {'g', 0x7}, {'l', 0x20}, {'c', 0xE}};
constexpr Letter kEditLetters[] = {{'c', 0x1},   {'r', 0x2},   {'u', 0x8},    {'m', 0x4},    {'l', 0x10},
                                   {'v', 0x40},  {'h', 0x80},  {'o', 0x800},  {'w', 0x1000}, {'n', 0x2000}};
constexpr Letter kStaticLetters[] = {{'s', 0xB}, {'r', 0x2},   {'c', 0x1},    {'b', 0x4},    {'g', 0x5},
                                     {'w', 0x6}, {'i', 0x200}, {'u', 0x1000}, {'e', 0x2000}, {'l', 0x4000}};
constexpr Letter kListBoxLetters[] = {{'s', 0xA00003}, {'n', 0x100}, {'e', 0x800}, {'m', 0x200},
                                      {'o', 0x20},     {'h', 0x40},  {'d', 0x1000}, {'t', 0x2},
                                      {'y', 0x1},      {'r', 0x4000}, {'a', 0x80}};
constexpr Letter kComboLetters[] = {{'s', 0x1}, {'n', 0x400}, {'d', 0x2}, {'l', 0x3}, {'t', 0x100}, {'u', 0x2000}};
constexpr Letter kHeaderLetters[] = {{'b', 0x2}, {'c', 0x400}, {'n', 0x800}};
constexpr Letter kDateTimeLetters[] = {{'n', 0x2}, {'s', 0x0}, {'c', 0xC}, {'l', 0x4}, {'t', 0x9}};
constexpr Letter kListViewLetters[] = {{'k', 0x800}};
constexpr Letter kSysLinkLetters[] = {{'r', 0x20}, {'t', 0x1}};

template <size_t N>
void addLetters(const Letter (&table)[N], const std::string& letters, uint32_t& bits) {
    // Each entry whose letter appears anywhere in the string is ORed in, so order and repeats do
    // not matter. Letters a table lacks are ignored, and matching is case-sensitive.
    for (const Letter& l : table)
        if (letters.find(l.letter) != std::string::npos)
            bits |= l.bits;
}

// atoi with the value kept inside int: optional blanks, sign, digits.
int leadingNumber(const char* text) {
    errno = 0;
    // strtol stops at the first non-digit and gives 0 when there are no digits, so "50H20" reads
    // 50. An overflowing value is clamped into int rather than wrapping.
    long value = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

const char* fieldString(lua_State* L, int table, const char* key, int element, const char* fallback) {
    lua_getfield(L, table, key);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return fallback;
    }
    // Only a real string is accepted: a number, which lua_tostring would convert, is still
    // rejected here.
    if (lua_type(L, -1) != LUA_TSTRING)
        luaL_error(L, "bad field '%s' of template element %d (string expected, got %s)", key, element,
                   luaL_typename(L, -1));
    const char* s = lua_tostring(L, -1);
    lua_pop(L, 1);  // the table still holds the string
    return s;
}

int16_t fieldCoordinate(lua_State* L, int table, const char* key, int element) {
    lua_getfield(L, table, key);
    int isInteger = 0;
    lua_Integer value = lua_tointegerx(L, -1, &isInteger);
    // The type check rejects numeric strings that lua_tointegerx would convert, and a missing
    // field (nil) fails as well.
    if (!isInteger || lua_type(L, -1) != LUA_TNUMBER)
        luaL_error(L, "bad field '%s' of template element %d (number has no integer representation or is missing, got %s)",
                   key, element, luaL_typename(L, -1));
    lua_pop(L, 1);
    // Only the low 16 bits are kept, as a signed value: 70000 becomes 4464, and -1 stays -1.
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

}  // namespace

// The product is taken in long long, so two full-range ints cannot overflow it. Rounding adds half
// of |c| to |p| before dividing: mulDiv(7, 50, 100) gives (350 + 50) / 100 = 4, and mulDiv(-7, 50,
// 100) gives -4. A zero divisor returns -1.
int mulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    long long p = static_cast<long long>(a) * b;
    long long half = (c < 0 ? -static_cast<long long>(c) : c) / 2;
    bool negative = (p < 0) != (c < 0);
    long long q = ((p < 0 ? -p : p) + half) / (c < 0 ? -static_cast<long long>(c) : c);
    return static_cast<int>(negative ? -q : q);
}

const char* FormTemplate::windowClassOf(const std::string& classWord, FormControlClass* kind) {
    // A linear, case-insensitive search. On a match, kind receives the table index.
    for (size_t i = 0; i < std::size(kClasses); ++i)
        if (strcasecmp(classWord.c_str(), kClasses[i].word) == 0) {
            if (kind)
                *kind = static_cast<FormControlClass>(i);
            return kClasses[i].windowClass;
        }
    return nullptr;
}

void FormTemplate::styleOf(FormControlClass kind, const std::string& letters, uint32_t& style, uint32_t& exStyle) {
    // This base bit is set for every control before any letters are added. ScrollBar takes only
    // the common letters, while ListView and SysLink get fixed bits before their own.
    style = 0x40000000;
    exStyle = 0;
    addLetters(kCommonLetters, letters, style);
    addLetters(kCommonExLetters, letters, exStyle);
    switch (kind) {
        case FormControlClass::Button: addLetters(kButtonLetters, letters, style); break;
        case FormControlClass::Edit: addLetters(kEditLetters, letters, style); break;
        case FormControlClass::Static: addLetters(kStaticLetters, letters, style); break;
        case FormControlClass::ListBox: addLetters(kListBoxLetters, letters, style); break;
        case FormControlClass::ScrollBar: break;
        case FormControlClass::ComboBox: addLetters(kComboLetters, letters, style); break;
        case FormControlClass::Header: addLetters(kHeaderLetters, letters, style); break;
        case FormControlClass::DateTime: addLetters(kDateTimeLetters, letters, style); break;
        case FormControlClass::ListView:
            style |= 0x900D;
            addLetters(kListViewLetters, letters, style);
            break;
        case FormControlClass::SysLink:
            style |= 0xA;
            addLetters(kSysLinkLetters, letters, style);
            break;
    }
}

void FormTemplate::resizeOf(const std::string& letters, int& x, int& y, int& w, int& h) {
    int* targets[] = {&x, &y, &w, &h};
    const char names[] = {'X', 'Y', 'W', 'H'};
    // Each upper-case name uses its first occurrence and the number right after it. An absent name
    // gives 0, so "W100H50" yields x = y = 0, w = 100, h = 50.
    for (int i = 0; i < 4; ++i) {
        size_t pos = letters.find(names[i]);
        *targets[i] = pos == std::string::npos ? 0 : leadingNumber(letters.c_str() + pos + 1);
    }
}

FormRect FormTemplate::placeFor(const ControlLayout& l, int w, int h, int initialW, int initialH) {
    // Growth is clamped at zero, so a client area smaller than the captured one leaves the initial
    // rectangle. With initialW 400, w 500 and x = w = 50, dw is 100: the control moves 50 right
    // and its right edge gains another 50.
    const int dw = std::max(w, initialW) - initialW;
    const int dh = std::max(h, initialH) - initialH;
    FormRect r = l.initial;
    const int moveX = mulDiv(dw, l.x, 100), moveY = mulDiv(dh, l.y, 100);
    r.left += moveX;
    r.right += moveX;
    r.top += moveY;
    r.bottom += moveY;
    r.right += mulDiv(dw, l.w, 100);
    r.bottom += mulDiv(dh, l.h, 100);
    return r;
}

std::string FormTemplate::controlName(int id) const {
    // Linear search that returns the first match.
    for (const ControlRef& ref : m_refs)
        if (ref.id == id)
            return ref.name;
    return {};
}

int FormTemplate::controlId(const std::string& name) const {
    // 0 means "unknown". Real IDs start at kFirstId, so they can never be 0.
    for (const ControlRef& ref : m_refs)
        if (ref.name == name)
            return ref.id;
    return 0;
}

bool FormTemplate::hasCheckBoxes(int id) const {
    return std::find(m_checkBoxLists.begin(), m_checkBoxLists.end(), id) != m_checkBoxLists.end();
}

int FormTemplate::build(lua_State* L, int interfaceRef, uint32_t dialogStyle, const std::string& faceName) {
    // The stack is restored to this height at the end, which drops the interface and template
    // tables.
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, interfaceRef);
    if (!lua_istable(L, -1))
        luaL_error(L, "Interface table not found");
    lua_getfield(L, -1, "template");
    if (!lua_istable(L, -1))
        luaL_error(L, "Template table not found");
    const int templateIndex = lua_gettop(L);

    lua_getfield(L, templateIndex, "style");
    // A missing or non-string dialog style is treated as empty rather than as an error.
    std::string style = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    m_plain = false;
    if (style.find('s') != std::string::npos)
        dialogStyle |= 0x00040000;
    if (style.find('p') != std::string::npos) {
        m_plain = true;
        // The 'p' letter marks the form plain and clears these bits, even when 's' has just set
        // its own bit.
        dialogStyle &= ~0x00CC0000u;
    }
    lua_getfield(L, templateIndex, "title");
    std::string title = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "Form";
    lua_pop(L, 1);

    // Everything is cleared, and beginDialog restarts the template, so a second build starts
    // afresh.
    m_layouts.clear();
    m_refs.clear();
    m_checkBoxLists.clear();
    m_template.beginDialog(dialogStyle, title, 0, 0, 800, 600, 9, faceName);
    // lua_rawlen counts the array part without metamethods. A hole in it fails below with "table
    // expected".
    const int count = static_cast<int>(lua_rawlen(L, templateIndex));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, templateIndex, i);
        if (!lua_istable(L, -1))
            luaL_error(L, "bad template element %d (table expected, got %s)", i, luaL_typename(L, -1));
        addFormControl(L, i);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return count;
}

void FormTemplate::addFormControl(lua_State* L, int element) {
    const int table = lua_gettop(L);
    // Each control adds exactly one layout, so IDs follow element order: element 1 gets 100,
    // element 2 gets 101.
    const int id = kFirstId + static_cast<int>(m_layouts.size());

    std::string ref = fieldString(L, table, "ref", element, "");
    if (!ref.empty()) {
        // Duplicate reference names raise an error, so each name maps to a single ID.
        if (controlId(ref) != 0)
            luaL_error(L, "Already used control reference (%s) in form definition.", ref.c_str());
        m_refs.push_back({ref, static_cast<uint16_t>(id)});
    }

    lua_getfield(L, table, "style");
    if (lua_type(L, -1) != LUA_TSTRING)
        luaL_error(L, "bad field 'style' of template element %d (string expected, got %s)", element,
                   luaL_typename(L, -1));
    const std::string styleText = lua_tostring(L, -1);
    lua_pop(L, 1);
    // Without a colon, the whole string serves as both the class word and the letters.
    const size_t colon = styleText.find(':');
    const std::string classWord = colon == std::string::npos ? styleText : styleText.substr(0, colon);
    const std::string letters = colon == std::string::npos ? styleText : styleText.substr(colon + 1);

    FormControlClass kind = FormControlClass::Button;
    const char* windowClass = windowClassOf(classWord, &kind);
    if (!windowClass)
        luaL_error(L, "Unknow control class: %s", styleText.c_str());

    uint32_t style = 0, exStyle = 0;
    styleOf(kind, letters, style, exStyle);
    // The 'x' letter is no style bit: it only records this list box's ID for hasCheckBoxes.
    if (kind == FormControlClass::ListBox && letters.find('x') != std::string::npos)
        m_checkBoxLists.push_back(id);

    std::string text = fieldString(L, table, "text", element, "");
    // All four coordinates are required integers. Each is cut to 16 bits.
    const int16_t x = fieldCoordinate(L, table, "x", element);
    const int16_t y = fieldCoordinate(L, table, "y", element);
    const int16_t cx = fieldCoordinate(L, table, "cx", element);
    const int16_t cy = fieldCoordinate(L, table, "cy", element);
    m_template.addItem(style, exStyle, text, windowClass, x, y, cx, cy, static_cast<uint16_t>(id));

    ControlLayout layout;
    layout.id = static_cast<uint32_t>(id);
    // The initial rectangle keeps its zero default here; only the resize percentages are filled
    // in.
    resizeOf(letters, layout.x, layout.y, layout.w, layout.h);
    m_layouts.push_back(layout);
}
