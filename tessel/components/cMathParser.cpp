/*
 * Evaluates calculator expressions in a private Lua state that holds only the base and math
 * libraries. The constructor opens that state and makes unknown globals fall through to math. If
 * any step fails, m_state stays null, and every method then fails with the not-initialized text or
 * returns 0. compile wraps an expression as a return chunk and keeps it in the registry, and
 * evaluate calls it by that reference and reads the number. Each call leaves the stack empty.
 */
#include "cMathParser.h"

#include "cLua.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <cstring>

namespace {

const char* const kNotInitialized = "LE library not initialized";

// Opens only the base and math libraries; runs protected because opening may fail for
// lack of memory.
int openCalculatorLibraries(lua_State* L) {
    // The final 1 also stores each library as a global, so _G and math exist; lua_settop then
    // drops the two module tables that requiref leaves on the stack.
    luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    lua_settop(L, 0);
    return 0;
}

// A host for the parser's own state, so that statements run and report like every other
// Tessel state (message handler, interrupt, trace channel, last error).
class CalculatorHost : public cLua {
public:
    explicit CalculatorHost(lua_State* L) : cLua(L) {}
};

}  // namespace

cMathParser::cMathParser() {
    lua_State* L = luaL_newstate();
    if (!L)
        return;
    lua_pushcfunction(L, openCalculatorLibraries);
    CalculatorHost host(L);
    // On failure the state is closed and m_state stays null.
    if (host.report(host.protectedCall(0, 0)) != LUA_OK) {
        lua_close(L);
        return;
    }
    m_state = L;
    // Unknown names are looked up in math, so "sqrt(2)" works as well as "math.sqrt(2)".
    runStatement("setmetatable(_ENV or _G, { __index = math })");
}

cMathParser::~cMathParser() {
    if (m_state)
        lua_close(m_state);
}

void cMathParser::setError(const char* text) {
    m_error = text ? text : "";
}

bool cMathParser::runStatement(const char* text) {
    if (!m_state || !text)
        return false;
    CalculatorHost host(m_state);
    bool ok = host.doString(text, 0);
    lua_settop(m_state, 0);
    return ok;
}

int cMathParser::compile(const char* expression) {
    if (!m_state) {
        setError(kNotInitialized);
        return kCompileFailed;
    }
    std::string source;
    try {
        source = std::string("return ") + (expression ? expression : "");
    } catch (const std::bad_alloc&) {
        setError("Insufficient memory");
        return kCompileFailed;
    }
    lua_State* L = m_state;
    // The chunk is named after its own text, so that messages quote the expression.
    if (luaL_loadbuffer(L, source.data(), source.size(), source.c_str()) != LUA_OK) {
        setError(lua_tostring(L, -1));
        lua_pop(L, 1);
        return kCompileFailed;
    }
    // luaL_ref pops the chunk and returns its registry reference, which is the value evaluate
    // takes.
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

double cMathParser::evaluate(int reference) {
    // These are reset first, so every early return leaves isInteger() false, integerValue() 0 and
    // evaluationFailed() true.
    m_integer = false;
    m_integerValue = 0;
    m_failed = true;
    if (!m_state) {
        setError(kNotInitialized);
        return 0;
    }
    lua_State* L = m_state;
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    CalculatorHost host(L);
    if (host.protectedCall(0, 1) != LUA_OK) {
        setError(lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)");
        lua_settop(L, 0);
        return 0;
    }
    m_failed = false;
    double value = 0;
    // Integers are checked first because they are numbers too; 2^53+1 stays exact in
    // m_integerValue, while the returned double rounds it.
    if (lua_isinteger(L, -1)) {
        m_integer = true;
        m_integerValue = static_cast<long long>(lua_tointeger(L, -1));
        value = static_cast<double>(m_integerValue);
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        value = static_cast<double>(lua_tonumber(L, -1));
    }
    lua_settop(L, 0);
    return value;
}

void cMathParser::setPrecision(double decimals) {
    if (!m_state)
        return;
    lua_pushnumber(m_state, static_cast<lua_Number>(decimals));
    lua_setglobal(m_state, "precision");
}

double cMathParser::precision() const {
    if (!m_state)
        return 0;
    lua_getglobal(m_state, "precision");
    // A precision that was never set, or that is no number, reads as 0.
    double value = lua_type(m_state, -1) == LUA_TNUMBER ? static_cast<double>(lua_tonumber(m_state, -1)) : 0;
    lua_pop(m_state, 1);
    return value;
}
