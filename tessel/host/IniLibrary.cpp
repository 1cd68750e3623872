// The script object Ini: a userdata holding a pointer to a cIni (file) or cIniLuaTable
// (table), with the registry metatable "Ini" holding the methods.
#include <cstring>
#include <string>

#include "IniTableText.h"
#include "LuaGuard.h"
#include "LuaLibraries.h"
#include "NumberText.h"
#include "cIni.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

constexpr const char* kMetaName = "Ini";

// luaL_checkudata raises a Lua error when argument 1 is not a userdata with the Ini metatable, so
// every method can call this first.
cIni*& slot(lua_State* L) { return *static_cast<cIni**>(luaL_checkudata(L, 1, kMetaName)); }

// The object of argument 1, bound to the running state when it works on a table.
cIni& object(lua_State* L) {
    cIni* ini = slot(L);
    if (!ini)
        luaL_argerror(L, 1, "Ini object is closed");
    if (ini->isTable())
        static_cast<cIniLuaTable*>(ini)->bindState(L);
    return *ini;
}

void pushString(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

int iniCreate(lua_State* L) {
    const char* fileName = nullptr;
    // A table argument makes a table-backed object, and nil or no argument makes a file object
    // with an empty name. Any other value must pass luaL_checkstring, which raises an error for
    // non-strings other than numbers.
    if (!lua_istable(L, 1) && !lua_isnoneornil(L, 1))
        fileName = luaL_checkstring(L, 1);
    auto** ud = static_cast<cIni**>(lua_newuserdatauv(L, sizeof(cIni*), 0));
    *ud = nullptr;  // set before the metatable, so that __gc finds a valid slot
    luaL_setmetatable(L, kMetaName);
    if (lua_istable(L, 1)) {
        lua_pushvalue(L, 1);
        *ud = new cIniLuaTable(L);  // takes the pushed table
    } else {
        *ud = new cIni(fileName ? fileName : "");
    }
    return 1;
}

int iniDestroy(lua_State* L) {
    cIni*& ini = slot(L);
    if (ini) {
        if (ini->isTable())
            static_cast<cIniLuaTable*>(ini)->bindState(L);
        // The slot is cleared before deleting, so whichever of close, __close and __gc runs first
        // deletes the object and the others find nullptr. Later method calls then fail with the
        // closed error.
        cIni* doomed = ini;
        ini = nullptr;
        delete doomed;
    }
    return 0;
}

int iniName(lua_State* L) {
    lua_pushliteral(L, "Ini object");
    return 1;
}

int iniSection(lua_State* L) {
    cIni& ini = object(L);
    ini.setSection(luaL_checkstring(L, 2));
    return 0;
}

int iniGetType(lua_State* L) {
    cIni& ini = object(L);
    lua_pushstring(L, ini.isTable() ? "table" : "file");
    return 1;
}

// Replaces the values of the default table (argument 3) by those of the table read from the
// INI text (at readIndex) where the types allow it.
void mergeIntoDefault(lua_State* L, int readIndex) {
    lua_pushnil(L);
    // Walks the default table, so only keys it already has are looked at and extra keys in the
    // read table are ignored. Lua allows assigning an existing field while lua_next traverses.
    while (lua_next(L, 3) != 0) {
        lua_pushvalue(L, -2);
        lua_gettable(L, readIndex);
        int defaultType = lua_type(L, -2);
        int readType = lua_type(L, -1);
        bool replace = false;
        // Example: default {size = 10, on = false} with read {size = "\"12", on = "true"} gives
        // size = 12 as an integer and on = true. A nil read value or any other type mismatch keeps
        // the default.
        if (readType == defaultType) {
            lua_pushvalue(L, -1);
            replace = true;
        } else if (readType == LUA_TSTRING && defaultType == LUA_TBOOLEAN) {
            // Only the exact text "true" gives true; "True" or "1" gives false.
            lua_pushboolean(L, std::strcmp(lua_tostring(L, -1), "true") == 0);
            replace = true;
        } else if (readType == LUA_TSTRING && defaultType == LUA_TNUMBER) {
            const char* text = lua_tostring(L, -1);
            if (*text == '"')
                ++text;
            if (lua_isinteger(L, -2))
                lua_pushinteger(L, numtext::atoi(text));
            else
                lua_pushnumber(L, numtext::atof(text));
            replace = true;
        }
        if (replace) {
            // Stack: key, default value, read value, new value.
            lua_pushvalue(L, -4);
            // lua_insert puts the copied key below the new value, as lua_settable needs.
            // lua_settable pops both, leaving key, default and read value, and the pop of two
            // keeps the key for lua_next.
            lua_insert(L, -2);
            lua_settable(L, 3);
        }
        lua_pop(L, 2);
    }
}

int iniGet(lua_State* L) {
    cIni& ini = object(L);
    // With only the object given, a table-backed object returns its root table, or the field named
    // by the section when one is set and the root is a table. The root then stays below on the
    // stack, but only the top is returned.
    if (ini.isTable() && lua_gettop(L) == 1) {
        static_cast<cIniLuaTable&>(ini).pushRoot();
        if (!ini.section().empty() && lua_istable(L, -1))
            lua_getfield(L, -1, ini.section().c_str());
        return 1;
    }
    if (lua_isnoneornil(L, 2)) {
        pushString(L, ini.read(nullptr, ""));
        return 1;
    }
    const char* key = luaL_checkstring(L, 2);
    switch (lua_type(L, 3)) {
    case LUA_TBOOLEAN:
        // The default goes in as "1" or "0", and the result is true when numtext::atoi of the
        // stored text is non-zero.
        lua_pushboolean(L, numtext::atoi(ini.read(key, lua_toboolean(L, 3) ? "1" : "0")) != 0);
        return 1;
    case LUA_TNUMBER:
        if (lua_isinteger(L, 3)) {
            // Integer defaults are cast to 32 bits before being written as text, as iniSet does
            // when storing, so both sides use the same text form.
            std::string def = std::to_string(static_cast<std::int32_t>(lua_tointeger(L, 3)));
            lua_pushinteger(L, numtext::atoi(ini.read(key, def.c_str())));
        } else {
            std::string def = numtext::formatG(lua_tonumber(L, 3));
            lua_pushnumber(L, numtext::atof(ini.read(key, def.c_str())));
        }
        return 1;
    case LUA_TSTRING:
        pushString(L, ini.read(key, lua_tostring(L, 3)));
        return 1;
    case LUA_TTABLE: {
        std::string text = ini.read(key, "");
        // Drops any extra arguments so the parsed table lands at index 4, which mergeIntoDefault
        // reads.
        lua_settop(L, 3);
        if (text.size() > 2 && text.find('{') != std::string::npos && text.find('}') != std::string::npos &&
            pushIniTable(L, text))
            mergeIntoDefault(L, 4);
        // The result is the caller's own default table, changed in place. When the stored text is
        // too short, lacks a brace or fails to parse, that table is returned unchanged.
        lua_settop(L, 3);
        return 1;
    }
    default:
        return luaL_error(L, "Bad type");
    }
}

int iniSet(lua_State* L) {
    cIni& ini = object(L);
    if (lua_isnoneornil(L, 2)) {
        // No key passes null for both key and value to cIni::write; a nil value passes null for
        // the value only.
        ini.write(nullptr, nullptr);
        return 0;
    }
    const char* key = luaL_checkstring(L, 2);
    switch (lua_type(L, 3)) {
    case LUA_TNONE:
    case LUA_TNIL: ini.write(key, nullptr); break;
    case LUA_TBOOLEAN: ini.write(key, lua_toboolean(L, 3) ? "1" : "0"); break;
    case LUA_TNUMBER:
        if (lua_isinteger(L, 3))
            ini.write(key, std::to_string(static_cast<std::int32_t>(lua_tointeger(L, 3))).c_str());
        else
            ini.write(key, numtext::formatG(lua_tonumber(L, 3)).c_str());
        break;
    case LUA_TSTRING: ini.write(key, lua_tostring(L, 3)); break;
    case LUA_TTABLE: ini.write(key, serializeIniTable(L, 3).c_str()); break;
    default: return luaL_error(L, "Bad type");
    }
    return 0;
}

int iniCount(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(object(L).count()));
    return 1;
}

int iniFlush(lua_State* L) {
    object(L).flush();
    return 0;
}

int iniMruGetFiles(lua_State* L) {
    std::vector<std::string> files = object(L).mruFiles();
    // Paths go in as a sequence starting at index 1, in the order mruFiles returns them.
    lua_createtable(L, static_cast<int>(files.size()), 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        pushString(L, files[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

int iniMruPush(lua_State* L) {
    cIni& ini = object(L);
    ini.mruPush(luaL_checkstring(L, 2));
    return 0;
}

}  // namespace

void openIniLibrary(lua_State* L) {
    static const luaL_Reg methods[] = {
        {"section", guarded<iniSection>},   {"getType", guarded<iniGetType>},
        {"get", guarded<iniGet>},           {"set", guarded<iniSet>},
        {"count", guarded<iniCount>},       {"flush", guarded<iniFlush>},
        {"mru_getFiles", guarded<iniMruGetFiles>}, {"mru_push", guarded<iniMruPush>},
        {"close", guarded<iniDestroy>},     {"__close", guarded<iniDestroy>},
        {"__gc", guarded<iniDestroy>},      {"__name", iniName},
        {"__tostring", iniName},            {nullptr, nullptr},
    };
    luaL_newmetatable(L, kMetaName);
    luaL_setfuncs(L, methods, 0);
    // The metatable is its own __index, so obj:get(...) and the other methods are found through
    // it.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    // The global Ini is the constructor, taking a file name, a table or nothing.
    lua_pushcfunction(L, guarded<iniCreate>);
    lua_setglobal(L, "Ini");
}
