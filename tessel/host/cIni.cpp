/*
 * Reads and writes keys of the section setSection last chose. cIni goes through the profile file
 * functions; cIniLuaTable uses a Lua table of section tables held by a registry reference. Values
 * are stored with each CR LF turned into backslash-n and turned back on reading. Rectangles and
 * the recent-files list, under keys "0", "1" and so on, are built on read and write.
 */
#include "cIni.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "ProfileFiles.h"
#include "lauxlib.h"
#include "lua.h"

namespace {
// Used when the constructor is given an empty name.
const char* kAppIniName = "Tessel.ini";

// Backslash followed by "n" becomes CR LF.
std::string expandLineBreaks(std::string_view s) {
    // The characters a, backslash, n give a, CR, LF; a final backslash, or one before any other
    // character, is copied unchanged.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

// --- cIni ---------------------------------------------------------------------------------

cIni::cIni(std::string fileName) : m_fileName(fileName.empty() ? kAppIniName : std::move(fileName)) {}

// Runs for the static appIni at program exit too.
cIni::~cIni() { profile::flush(); }

std::size_t cIni::readString(const char* section, const char* key, const char* defaultValue,
                             char* buffer, std::size_t size) {
    return profile::getString(section, key, defaultValue, buffer, size, m_fileName);
}

void cIni::writeString(const char* section, const char* key, const char* value) {
    profile::writeString(section, key, value, m_fileName);
}

void cIni::flush() {
    // When isTable is false, a write with null section, key and value goes to the profile
    // functions.
    if (!isTable())
        writeString(nullptr, nullptr, nullptr);
}

std::string cIni::encodeValue(std::string_view value) {
    // The value is cut to kMaxWrittenValue characters first. Each CR LF becomes backslash-n in
    // place, at the same length; a lone CR or LF becomes a space.
    std::string out(value.substr(0, kMaxWrittenValue));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
            out[i] = '\\';
            out[++i] = 'n';
        } else if (out[i] == '\r' || out[i] == '\n') {
            out[i] = ' ';
        }
    }
    return out;
}

std::string cIni::decodeValue(std::string_view stored) { return expandLineBreaks(stored); }

std::string cIni::read(const char* key, const char* defaultValue) {
    // A null default reads as empty; m_readLength keeps the length returned.
    m_readLength = readString(m_section.c_str(), key, defaultValue ? defaultValue : "", m_buffer, kBufferSize);
    if (key)
        return decodeValue(std::string_view(m_buffer, m_readLength));
    // Key names: zero-separated list, joined here with CR LF.
    std::string names;
    // With a null key the buffer holds names separated by zero bytes, and an empty name ends the
    // list.
    for (const char* p = m_buffer; *p && p < m_buffer + kBufferSize; p += std::strlen(p) + 1) {
        if (!names.empty())
            names += "\r\n";
        names += p;
    }
    return names;
}

void cIni::write(const char* key, const char* value) {
    // A null or empty key goes on as null, and a null value goes on unencoded as null; the table
    // version treats these as removing the section and the key.
    if (!key || !*key) {
        writeString(m_section.c_str(), nullptr, nullptr);
        return;
    }
    if (!value) {
        writeString(m_section.c_str(), key, nullptr);
        return;
    }
    writeString(m_section.c_str(), key, encodeValue(value).c_str());
}

bool cIni::readRect(const char* key, int rect[4]) {
    std::string text = read(key, "");
    // Texts of 7 characters or fewer return false and leave rect untouched.
    if (text.size() <= 7)
        return false;
    const char* p = text.c_str();
    // Reads up to four comma-separated integers, with blanks allowed before each comma. It stops
    // at the first missing number or comma, and unparsed slots keep the caller's values: "10, 20,
    // 30x" sets three. Any longer text returns true, even when nothing parsed.
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        rect[i] = static_cast<int>(v);
        p = end;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p != ',')
            break;
        ++p;
    }
    return true;
}

void cIni::writeRect(const char* key, const int rect[4]) {
    char text[64];
    // Writes the layout readRect parses, such as "0, 0, 800, 600".
    std::snprintf(text, sizeof text, "%d, %d, %d, %d", rect[0], rect[1], rect[2], rect[3]);
    write(key, text);
}

std::vector<std::string> cIni::mruFiles() {
    std::vector<std::string> files;
    // Reads keys "0" to kMruSize - 1 and skips empty entries, so after a gap the list positions
    // differ from the key numbers.
    for (int k = 0; k < kMruSize; ++k) {
        std::string value = read(std::to_string(k).c_str(), "");
        if (!value.empty())
            files.push_back(std::move(value));
    }
    return files;
}

void cIni::mruPush(const std::string& path) {
    if (path.empty())
        return;
    std::vector<std::string> files = mruFiles();
    auto found = std::find_if(files.begin(), files.end(), [&](const std::string& f) {
        // Matching ignores case, so a path that differs only in case moves the stored entry to the
        // front in the new spelling.
        return ::strcasecmp(f.c_str(), path.c_str()) == 0;
    });
    if (found != files.end()) {
        auto i = static_cast<int>(found - files.begin());
        if (i == 0)
            return;
        // Entries 0..i-1 move down one key over entry i, and the path goes to key 0: [A, B, C]
        // with C pushed becomes [C, A, B].
        for (int k = i; k >= 1; --k)
            write(std::to_string(k).c_str(), files[static_cast<std::size_t>(k - 1)].c_str());
        write("0", path.c_str());
        return;
    }
    write("0", path.c_str());
    const int n = static_cast<int>(files.size());
    // The old entries move down one key, and keys past the old count are removed; a full list
    // drops its last old entry.
    for (int k = 1; k < kMruSize; ++k) {
        if (k <= n)
            write(std::to_string(k).c_str(), files[static_cast<std::size_t>(k - 1)].c_str());
        else
            write(std::to_string(k).c_str(), nullptr);
    }
}

cIni& appIni() {
    // Built on first use with the default file name and kept until program exit.
    static cIni ini;
    return ini;
}

// --- cIniLuaTable -----------------------------------------------------------------------

cIniLuaTable::cIniLuaTable(lua_State* L) : cIni(), m_L(L), m_ref(luaL_ref(L, LUA_REGISTRYINDEX)) {}

cIniLuaTable::~cIniLuaTable() {
    // Releases the reference the constructor took; luaL_ref there popped the table from the top of
    // the stack.
    if (m_L)
        luaL_unref(m_L, LUA_REGISTRYINDEX, m_ref);
}

void cIniLuaTable::pushRoot() const { lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_ref); }

void cIniLuaTable::pushCheckedRoot() const {
    pushRoot();
    if (!lua_istable(m_L, -1))
        luaL_error(m_L, "Interface table not found");
}

std::size_t cIniLuaTable::readString(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size) {
    lua_State* L = m_L;
    pushCheckedRoot();
    // An empty section, or an empty key under an existing section, raises, since reading a whole
    // table as text is not supported.
    if (!section || !*section)
        luaL_error(L, "(null string section : Read full table as string not supported");
    std::string_view result = defaultValue ? defaultValue : "";
    // A missing or non-table section gives the default, and so does a key whose value is not a
    // string, a number included.
    if (lua_getfield(L, -1, section) == LUA_TTABLE) {
        if (!key || !*key)
            luaL_error(L, "(null string entry : Read full section table as string not supported");
        if (lua_getfield(L, -1, key) == LUA_TSTRING) {
            size_t length = 0;
            const char* s = lua_tolstring(L, -1, &length);
            result = std::string_view(s, length);
        }
        // The copy comes before the pop because result may point into the Lua string on the stack;
        // the pop then removes root, section and value.
        std::size_t n = profile::copyText(result, buffer, size);
        lua_pop(L, 3);
        return n;
    }
    std::size_t n = profile::copyText(result, buffer, size);
    lua_pop(L, 2);
    return n;
}

void cIniLuaTable::writeString(const char* section, const char* key, const char* value) {
    lua_State* L = m_L;
    pushCheckedRoot();
    // Without a section nothing is written, so flush's all-null call does nothing here.
    if (!section || !*section) {
        lua_pop(L, 1);
        return;
    }
    int type = lua_getfield(L, -1, section);
    if (type != LUA_TTABLE && type != LUA_TNIL)
        luaL_error(L, "Section [%s] is not a table - bad INI structure", section);
    if (type == LUA_TNIL) {
        lua_pop(L, 1);
        // Removing from a missing section changes nothing. Otherwise a new section table is stored
        // in root and left on the stack in the nil's place.
        if (!key || !value) {
            lua_pop(L, 1);
            return;
        }
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, section);
    }
    // A null key removes the whole section: root sits at -3, under the section and the pushed nil.
    if (!key) {
        lua_pushnil(L);
        lua_setfield(L, -3, section);
    } else if (!value) {
        lua_pushnil(L);
        lua_setfield(L, -2, key);
    } else {
        // The table keeps real CR LF: a value encoded by write has its backslash-n expanded again
        // here.
        std::string stored = expandLineBreaks(value);
        lua_pushlstring(L, stored.data(), stored.size());
        lua_setfield(L, -2, key);
    }
    // Pops the section and root, leaving the stack as it was on entry.
    lua_pop(L, 2);
}
