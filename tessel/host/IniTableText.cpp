/*
 * Converts a Lua table of simple keys and values to the brace text form and back.
 * serializeIniTable walks the table with lua_next and writes each pair as [key]=value, raising a
 * Lua error on unsupported types. pushIniTable first lets Reader, a cursor over a string_view,
 * parse the whole text into key/value variants. Only when that succeeds does it build and push the
 * table, so bad text leaves the Lua stack untouched. appendQuoted and Reader::readString use the
 * same backslash rule.
 */
#include "IniTableText.h"

#include <cstdint>
#include <cstdlib>
#include <variant>
#include <vector>

#include "NumberText.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

using Key = std::variant<std::int64_t, std::string>;
using Value = std::variant<bool, std::int64_t, double, std::string>;

// Reads the text form; any deviation makes the whole text invalid.
class Reader {
public:
    explicit Reader(std::string_view text) : m_s(text) {}

    // Appends pairs in text order, duplicates included, and a false return may leave some pairs
    // already appended. "{}" gives no pairs. A comma before the closing brace fails, because the
    // next round wants '['.
    bool read(std::vector<std::pair<Key, Value>>& entries) {
        skipBlanks();
        if (!take('{'))
            return false;
        skipBlanks();
        if (take('}'))
            return atEnd();
        for (;;) {
            Key key;
            Value value;
            skipBlanks();
            if (!take('[') || !readKey(key))
                return false;
            skipBlanks();
            if (!take(']'))
                return false;
            skipBlanks();
            if (!take('='))
                return false;
            skipBlanks();
            if (!readValue(value))
                return false;
            entries.emplace_back(std::move(key), std::move(value));
            skipBlanks();
            if (take('}'))
                return atEnd();
            if (!take(','))
                return false;
        }
    }

private:
    // Blanks may follow the closing brace; any other byte makes the text invalid.
    bool atEnd() {
        skipBlanks();
        return m_pos == m_s.size();
    }
    void skipBlanks() {
        while (m_pos < m_s.size() && (m_s[m_pos] == ' ' || m_s[m_pos] == '\t' || m_s[m_pos] == '\r' || m_s[m_pos] == '\n'))
            ++m_pos;
    }
    bool take(char c) {
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // An unterminated string, or a backslash as the last byte, fails.
    bool readString(std::string& out) {
        if (!take('"'))
            return false;
        while (m_pos < m_s.size()) {
            char c = m_s[m_pos++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (m_pos >= m_s.size())
                    return false;
                c = m_s[m_pos++];
            }
            out += c;
        }
        return false;
    }
    // Characters that may make up a number as "%d" or "%g" writes it (also inf and nan).
    std::string_view numberToken() {
        // Greedy and unchecked: the token ends only at a byte outside the set, so "12," yields
        // "12", and the callers decide whether it is a number.
        std::size_t start = m_pos;
        while (m_pos < m_s.size()) {
            char c = m_s[m_pos];
            if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
                c == 'i' || c == 'n' || c == 'f' || c == 'a')
                ++m_pos;
            else
                break;
        }
        return m_s.substr(start, m_pos - start);
    }
    // A key is a quoted string or a base-10 integer. "1.5" fails because strtoll stops at the
    // point and leaves *end on it.
    bool readKey(Key& key) {
        if (m_pos < m_s.size() && m_s[m_pos] == '"') {
            std::string s;
            if (!readString(s))
                return false;
            key = std::move(s);
            return true;
        }
        std::string token(numberToken());
        if (token.empty())
            return false;
        char* end = nullptr;
        long long v = std::strtoll(token.c_str(), &end, 10);
        if (*end != '\0')
            return false;
        key = static_cast<std::int64_t>(v);
        return true;
    }
    bool readValue(Value& value) {
        std::string_view rest = m_s.substr(m_pos);
        // true and false are matched as prefixes only: in "truex" the value true is taken, and the
        // x then fails in read.
        if (rest.substr(0, 4) == "true") {
            m_pos += 4;
            value = true;
            return true;
        }
        if (rest.substr(0, 5) == "false") {
            m_pos += 5;
            value = false;
            return true;
        }
        if (!rest.empty() && rest.front() == '"') {
            std::string s;
            if (!readString(s))
                return false;
            value = std::move(s);
            return true;
        }
        std::string token(numberToken());
        if (token.empty())
            return false;
        char* end = nullptr;
        // Tokens without '.', e, E, i or n become integers, so "-42" is the integer -42. "4.2",
        // "1e3" or "nan" go to numtext::parseWhole as doubles.
        if (token.find_first_of(".eEin") == std::string::npos) {
            long long v = std::strtoll(token.c_str(), &end, 10);
            if (*end != '\0')
                return false;
            value = static_cast<std::int64_t>(v);
            return true;
        }
        double d = 0;
        if (!numtext::parseWhole(token, d))
            return false;
        value = d;
        return true;
    }

    std::string_view m_s;
    std::size_t m_pos = 0;
};

}  // namespace

std::string serializeIniTable(lua_State* L, int idx) {
    // Made absolute because lua_next pushes a key and a value, which would shift a negative index.
    idx = lua_absindex(L, idx);
    std::string out = "{";
    bool first = true;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
        if (!first)
            out += ", ";
        first = false;
        // lua_isinteger is true only for Lua integers, so a string key such as "5" stays a quoted
        // string. Key text is read with lua_tolstring only when the key already is a string, since
        // converting a number key in place would disturb lua_next.
        if (lua_isinteger(L, -2)) {
            out += '[';
            out += std::to_string(static_cast<std::int32_t>(lua_tointeger(L, -2)));
            out += ']';
        } else if (lua_type(L, -2) == LUA_TSTRING) {
            size_t length = 0;
            const char* k = lua_tolstring(L, -2, &length);
            out += "[";
            appendQuoted(out, std::string_view(k, length));
            out += "]";
        } else {
            // Any other key type, a float key included, raises an argument error naming idx.
            luaL_argerror(L, idx, "table key");
        }
        out += "=";
        switch (lua_type(L, -1)) {
        case LUA_TBOOLEAN: out += lua_toboolean(L, -1) ? "true" : "false"; break;
        case LUA_TNUMBER:
            if (lua_isinteger(L, -1))
                out += std::to_string(static_cast<std::int32_t>(lua_tointeger(L, -1)));
            else
                out += numtext::formatG(lua_tonumber(L, -1));
            break;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* v = lua_tolstring(L, -1, &length);
            appendQuoted(out, std::string_view(v, length));
            break;
        }
        default: luaL_error(L, "ini:set table - Bad table member type (string, number, boolean)");
        }
        // Pops only the value; the key must stay for the next lua_next call.
        lua_pop(L, 1);
    }
    out += "}";
    return out;
}

// Parses fully before pushing anything, so false means the stack is unchanged.
bool pushIniTable(lua_State* L, std::string_view text) {
    std::vector<std::pair<Key, Value>> entries;
    if (!Reader(text).read(entries))
        return false;
    lua_createtable(L, 0, static_cast<int>(entries.size()));
    for (const auto& [key, value] : entries) {
        if (const auto* i = std::get_if<std::int64_t>(&key))
            lua_pushinteger(L, *i);
        else
            lua_pushlstring(L, std::get<std::string>(key).data(), std::get<std::string>(key).size());
        std::visit([L](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                lua_pushboolean(L, v);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                lua_pushinteger(L, v);
            else if constexpr (std::is_same_v<T, double>)
                lua_pushnumber(L, v);
            else
                lua_pushlstring(L, v.data(), v.size());
        }, value);
        // Key and value sit at -2 and -1 above the new table; a later duplicate key overwrites an
        // earlier one.
        lua_settable(L, -3);
    }
    return true;
}
