// The tool functions that need no windows: conversions, texts, numbers, timing, the message
// to the CAD program, network reading and the SQL keyword check.
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cmath>
#include <string>

#include "CodePage.h"
#include "HttpGet.h"
#include "LocalSocket.h"
#include "LuaGuard.h"
#include "LuaLibraries.h"
#include "NumberText.h"
#include "Paths.h"
#include "StringDistance.h"
#include "ToolText.h"
#include "TraceProtocol.h"
#include "lauxlib.h"
#include "lua.h"

#ifndef TESSEL_FILE_VERSION
// Used when the build does not define a version; t_version reports it.
#define TESSEL_FILE_VERSION "6.0.0"
#endif

namespace {

// Written as the first word of every frame that t_msg sends.
constexpr std::uint32_t kMessageToCad = 54321;
constexpr int kMessageTimeoutMs = 1000;
// A conversion whose result is longer than this many bytes gives an empty text instead.
constexpr std::size_t kConversionLimit = 4095;

void pushText(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

std::string checkText(lua_State* L, int index) {
    std::size_t n = 0;
    const char* s = luaL_checklstring(L, index, &n);
    return std::string(s, n);
}

// A text cut to 31 characters with its first comma turned into a point, read with atof.
double textToFloat(std::string text) {
    // Only the first 31 characters and the first comma count. "3,25" reads as 3.25, while
    // "1,234,5" becomes "1.234,5" before numtext::atof reads it.
    text = text.substr(0, 31);
    if (std::size_t comma = text.find(','); comma != std::string::npos)
        text[comma] = '.';
    return numtext::atof(text);
}

// Gives the value converted to the default's type, or the default when the value is nil or absent.
// A value already of the default's type is returned unchanged. For an integer default, texts go
// through numtext::atoi and numbers through roundToInt32. A float default turns texts with
// textToFloat. A boolean default takes Lua truth, so retype(0, false) gives true. Any other
// default with a different value type raises an error.
int t_retype(lua_State* L) {
    const int valueType = lua_type(L, 1);
    const int defaultType = lua_type(L, 2);
    if (valueType == LUA_TNIL || valueType == LUA_TNONE) {
        // Keeps only the two arguments, so the default on top becomes the result.
        lua_settop(L, 2);
        return 1;
    }
    if (valueType == defaultType) {
        lua_settop(L, 1);
        return 1;
    }
    // The integer check comes before the float case, so retype("12", 0) gives the integer 12 while
    // retype("12", 0.0) gives a float.
    if (defaultType == LUA_TNUMBER && lua_isinteger(L, 2)) {
        if (valueType == LUA_TSTRING)
            lua_pushinteger(L, numtext::atoi(lua_tostring(L, 1)));
        else if (valueType == LUA_TNUMBER)
            lua_pushinteger(L, numtext::roundToInt32(lua_tonumber(L, 1)));
        else
            return luaL_typeerror(L, 1, "number");
        return 1;
    }
    if (defaultType == LUA_TNUMBER) {
        if (valueType == LUA_TSTRING)
            lua_pushnumber(L, textToFloat(lua_tostring(L, 1)));
        else if (valueType == LUA_TNUMBER)
            lua_pushnumber(L, lua_tonumber(L, 1));
        else
            return luaL_typeerror(L, 1, "number");
        return 1;
    }
    if (defaultType == LUA_TBOOLEAN) {
        lua_pushboolean(L, lua_toboolean(L, 1));
        return 1;
    }
    return luaL_error(L, "tool.retype(value, default) error");
}

int t_u2a(lua_State* L) {
    std::string out = CodePage::fromUtf8(checkText(L, 1));
    pushText(L, out.size() > kConversionLimit ? std::string() : out);
    return 1;
}

int t_a2u(lua_State* L) {
    std::string out = CodePage::toUtf8(checkText(L, 1));
    pushText(L, out.size() > kConversionLimit ? std::string() : out);
    return 1;
}

// With exactly one argument, the path is resolved in the start folder. With none or several, the
// folder itself is returned.
int t_getStartDir(lua_State* L) {
    if (lua_gettop(L) == 1)
        pushText(L, paths::inStartDir(checkText(L, 1)));
    else
        pushText(L, paths::startDir());
    return 1;
}

// Low byte first: 0x01020304 is written as 04 03 02 01.
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Sends the text to the CAD host's socket. The frame is a 12-byte header (message code, process
// id, text length) followed by the text. Answers true only when the receiver then closes the
// connection.
int t_msg(lua_State* L) {
    const std::string path = trace::socketPath(trace::kBrevantHostName);
    trace::UniqueFd fd = path.empty() ? trace::UniqueFd() : trace::connectTo(path);
    if (!fd.valid()) {
        lua_pushboolean(L, 0);  // no CAD program: the argument is not looked at
        return 1;
    }
    const std::string text = checkText(L, 1);
    // This message's byte count has no terminating zero.
    std::string frame;
    putU32(frame, kMessageToCad);
    putU32(frame, static_cast<std::uint32_t>(getpid()));
    putU32(frame, static_cast<std::uint32_t>(text.size()));
    frame += text;
    bool ok = trace::writeAll(fd.get(), frame.data(), frame.size());
    if (ok) {
        // Delivered when the receiver closes the connection within the limit.
        char sink[64];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMessageTimeoutMs);
        ok = false;
        while (std::chrono::steady_clock::now() < deadline) {
            timeval tv{0, 20000};
            setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            // Each receive waits at most 20 ms, and anything received is discarded. Timeouts just
            // loop until the 1000 ms deadline.
            ssize_t n = recv(fd.get(), sink, sizeof sink, 0);
            if (n == 0) {
                ok = true;
                break;
            }
            // Any other receive error ends the wait with false.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                break;
        }
    }
    lua_pushboolean(L, ok);
    return 1;
}

int t_lohi(lua_State* L) {
    // The argument is cut to 32 bits before it is split.
    auto [lo, hi] = tooltext::lohi(static_cast<std::uint32_t>(luaL_checkinteger(L, 1)));
    lua_pushinteger(L, lo);
    lua_pushinteger(L, hi);
    return 2;
}

int t_getTextTotal(lua_State* L) {
    const std::string text = checkText(L, 1);
    // The divisor defaults to 1.
    const double divisor = luaL_optnumber(L, 2, 1);
    lua_pushnumber(L, tooltext::getTextTotal(text, divisor));
    return 1;
}

int t_readNetData(lua_State* L) {
    std::optional<std::string> body = httpGet(checkText(L, 1));
    if (body)
        pushText(L, *body);
    else
        lua_pushnil(L);
    return 1;
}

int t_incRefNum(lua_State* L) {
    pushText(L, tooltext::incRefNum(checkText(L, 1)));
    return 1;
}

int t_getTickCount(lua_State* L) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Cut to 32 bits, so the count wraps to 0 about every 49.7 days.
    lua_pushinteger(L, static_cast<lua_Integer>(static_cast<std::uint32_t>(ms)));
    return 1;
}

// Only the first byte of the text is used. An absent, nil or empty argument gives the fallback.
char firstCharOr(lua_State* L, int index, char fallback) {
    if (lua_isnoneornil(L, index))
        return fallback;
    std::string s = checkText(L, index);
    return s.empty() ? fallback : s[0];
}

int t_quoted(lua_State* L) {
    const std::string text = checkText(L, 1);
    pushText(L, tooltext::quoted(text, firstCharOr(L, 2, '\''), firstCharOr(L, 3, '\'')));
    return 1;
}

int t_stringDistance(lua_State* L) {
    lua_pushinteger(L, stringDistance(checkText(L, 1), checkText(L, 2)));
    return 1;
}

int t_keywordCheck(lua_State* L) {
    const std::string word = checkText(L, 1);
    // Texts shorter than two bytes always give 0. Longer texts give 1 when SQLite reports them as
    // a keyword.
    lua_pushinteger(L, word.size() >= 2 && sqlite3_keyword_check(word.data(), static_cast<int>(word.size())) ? 1 : 0);
    return 1;
}

int t_version(lua_State* L) {
    std::string value = TESSEL_FILE_VERSION;
    // At most 29 characters of the version, between a leading blank and a newline, as in "
    // 6.0.0\n".
    pushText(L, " " + value.substr(0, 29) + "\n");
    return 1;
}

const luaL_Reg kFunctions[] = {
    {"retype", guarded<t_retype>},
    {"u2a", guarded<t_u2a>},
    {"a2u", guarded<t_a2u>},
    {"getStartDir", guarded<t_getStartDir>},
    {"msg", guarded<t_msg>},
    {"lohi", guarded<t_lohi>},
    {"getTextTotal", guarded<t_getTextTotal>},
    {"readNetData", guarded<t_readNetData>},
    {"incRefNum", guarded<t_incRefNum>},
    {"getTickCount", guarded<t_getTickCount>},
    {"quoted", guarded<t_quoted>},
    {"stringDistance", guarded<t_stringDistance>},
    {"sqlite3_keyword_check", guarded<t_keywordCheck>},
    {"version", guarded<t_version>},
    {nullptr, nullptr},
};

}  // namespace

void openToolFunctions(lua_State* L) {
    // The functions go into the existing global tool table, which must already be a table.
    lua_getglobal(L, "tool");
    luaL_setfuncs(L, kFunctions, 0);
    lua_pop(L, 1);
}
