// The stored-table text of Tessel's INI objects ({[1]=5, ["name"]="a"}) with any text.
// Checks: a text that is read as a table is written back by serializeIniTable to a text that
// reads as the same table (writing that again gives the same text).
#include "FuzzSupport.h"
#include "IniTableText.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    lua_State* L = luaL_newstate();
    if (pushIniTable(L, text)) {
        FUZZ_CHECK(lua_istable(L, -1));
        std::string first;
        FUZZ_CHECK(serialized(L, first));
        lua_pop(L, 1);
        FUZZ_CHECK(pushIniTable(L, first));
        std::string second;
        FUZZ_CHECK(serialized(L, second));
        if (first != second) {
            std::fprintf(stderr, "first:  %s\nsecond: %s\n", first.c_str(), second.c_str());
            FUZZ_CHECK(first == second);
        }
    }
    lua_close(L);
    return 0;
}
