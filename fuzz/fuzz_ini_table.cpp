// The stored-table text of Tessel's INI objects ({[1]=5, ["name"]="a"}) with any text.
// Checks: a text that is read as a table is written back by serializeIniTable to a text that
// reads as the same table: the same keys with the same values and types (floats to the six
// significant digits the format keeps), and that table written and read again is unchanged.
#include "FuzzSupport.h"
#include "IniTableText.h"
#include "NumberText.h"

#include <cstdint>

#include "lauxlib.h"
#include "lua.h"

namespace {

int serialize(lua_State* L) {
    std::string* out = static_cast<std::string*>(lua_touserdata(L, 2));
    *out = serializeIniTable(L, 1);
    return 0;
}

// The table's text, or false when writing it raised an error.
bool serialized(lua_State* L, std::string& out) {
    lua_pushcfunction(L, serialize);
    lua_pushvalue(L, -2);
    lua_pushlightuserdata(L, &out);
    return lua_pcall(L, 2, 0, 0) == LUA_OK;
}

// The tables at a and b hold the same keys with raw-equal values of the same type.
bool sameTable(lua_State* L, int a, int b) {
    a = lua_absindex(L, a);
    b = lua_absindex(L, b);
    for (int pass = 0; pass < 2; ++pass) {
        const int from = pass == 0 ? a : b, other = pass == 0 ? b : a;
        lua_pushnil(L);
        while (lua_next(L, from)) {
            lua_pushvalue(L, -2);
            lua_rawget(L, other);
            // Numbers compare as the format keeps them: floats are written with "%g" (six
            // significant digits), and a float with an integral value is written without a
            // fraction and read back as an integer.
            bool same = lua_type(L, -1) == lua_type(L, -2) && lua_rawequal(L, -1, -2);
            if (!same && lua_type(L, -1) == LUA_TNUMBER && lua_type(L, -2) == LUA_TNUMBER)
                same = numtext::formatG(lua_tonumber(L, -1)) == numtext::formatG(lua_tonumber(L, -2));
            lua_pop(L, 2);
            if (!same) {
                lua_pop(L, 1);
                return false;
            }
        }
    }
    return true;
}

// Integers are stored cut to 32 bits, as the format always did: tables with wider ones are
// not compared.
bool integersFit(lua_State* L, int t) {
    t = lua_absindex(L, t);
    bool fit = true;
    lua_pushnil(L);
    while (lua_next(L, t)) {
        for (int i : {-1, -2})
            if (lua_isinteger(L, i) && (lua_tointeger(L, i) < INT32_MIN || lua_tointeger(L, i) > INT32_MAX))
                fit = false;
        lua_pop(L, 1);
    }
    return fit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    lua_State* L = luaL_newstate();
    if (pushIniTable(L, text)) {
        FUZZ_CHECK(lua_istable(L, -1));
        if (!integersFit(L, -1)) {
            lua_close(L);
            return 0;
        }
        std::string first;
        FUZZ_CHECK(serialized(L, first));
        FUZZ_CHECK(pushIniTable(L, first));
        if (!sameTable(L, -2, -1)) {
            std::fprintf(stderr, "text:    %.*s\nwritten: %s\n", int(text.size()), text.data(), first.c_str());
            FUZZ_CHECK(false);
        }
        std::string second;
        FUZZ_CHECK(serialized(L, second));
        FUZZ_CHECK(pushIniTable(L, second));
        FUZZ_CHECK(sameTable(L, -2, -1));
    }
    lua_close(L);
    return 0;
}
