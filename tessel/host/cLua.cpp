// The Lua host's operations. Every Lua call goes through protectedCall, which adds the
// traceback handler and arms the interrupt signal; failures are reported to the trace channel
// and kept in lastError; nothing here ends the program.
#include "cLua.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>

#include "CTracer.h"
#include "LuaLibraries.h"
#include "NumberText.h"
#include "Paths.h"
#include "lauxlib.h"
#include "lua.h"
#include "luahooks.h"

namespace {

char g_lastError[512];

// Number of host protected calls running on each state. A Lua error raised on a state with
// none running would have no handler to catch it (Lua would panic and abort).
std::unordered_map<lua_State*, int>& activeCalls() {
    static std::unordered_map<lua_State*, int> calls;
    return calls;
}

bool callActive(lua_State* L) {
    auto& calls = activeCalls();
    return !calls.empty() && calls.count(L) != 0;
}

// --- interrupt signal -------------------------------------------------------------------

std::atomic<lua_State*> g_interruptTarget{nullptr};
std::atomic<bool> g_handlerInstalled{false};

void interruptHook(lua_State* L, lua_Debug*) {
    lua_sethook(L, nullptr, 0, 0);
    luaL_error(L, "interrupted!");
}

// Resets itself to the default action, then stops the Lua code of the running call at its
// next instruction. With no call running the signal gets its default action.
void onInterrupt(int sig) {
    std::signal(sig, SIG_DFL);
    g_handlerInstalled.store(false);
    lua_State* L = g_interruptTarget.load();
    if (!L) {
        std::raise(sig);
        return;
    }
    lua_sethook(L, interruptHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

// Marks a protected call as running on a state for its duration: the state becomes the
// interrupt target and the interrupt handler is installed. The handler stays installed
// between calls (and then acts as the default), which spares two system calls per call.
class RunningCall {
public:
    explicit RunningCall(lua_State* L) : m_L(L), m_previousTarget(g_interruptTarget.exchange(L)) {
        ++activeCalls()[L];
        if (!g_handlerInstalled.load()) {
            g_handlerInstalled.store(true);
            std::signal(SIGINT, onInterrupt);
        }
    }
    ~RunningCall() {
        g_interruptTarget.store(m_previousTarget);
        auto& calls = activeCalls();
        auto it = calls.find(m_L);
        if (it != calls.end() && --it->second <= 0)
            calls.erase(it);
        // An interrupt that came after the Lua code finished must not stop the next call.
        if (lua_gethook(m_L) == interruptHook)
            lua_sethook(m_L, nullptr, 0, 0);
    }
    RunningCall(const RunningCall&) = delete;
    RunningCall& operator=(const RunningCall&) = delete;

private:
    lua_State* m_L;
    lua_State* m_previousTarget;
};

// --- library output ---------------------------------------------------------------------

void traceSink(const char* text, size_t length, int) {
    traceWrite(std::string_view(text, length));
}

// --- calls made with no Lua call running -------------------------------------------------

// Runs body inside lua_pcall so that the Lua errors it raises itself are caught. The
// arguments already pushed (count) are handed to the body's frame; whatever the body leaves
// in its frame is left on the stack afterwards.
template <typename Body>
int runProtected(cLua& host, int count, Body& body) {
    lua_State* L = host.state();
    lua_pushlightuserdata(L, &body);
    lua_pushcclosure(L, [](lua_State* inner) -> int {
        auto* b = static_cast<Body*>(lua_touserdata(inner, lua_upvalueindex(1)));
        std::string message;
        try {
            (*b)(inner);
            return lua_gettop(inner);
        } catch (const std::exception& e) {
            message = e.what();
        }
        return luaL_error(inner, "%s", message.c_str());
    }, 1);
    lua_insert(L, -(count + 1));
    return host.protectedCall(count, LUA_MULTRET);
}

const char* stripOptional(const char* name, bool& optional) {
    optional = name && name[0] == '?';
    return optional ? name + 1 : (name ? name : "");
}

void pushInterfaceTable(lua_State* L, int interfaceRef) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, interfaceRef);
    if (!lua_istable(L, -1))
        luaL_error(L, "Interface table not found");
}

}  // namespace

// --- process-wide host data ---------------------------------------------------------------

cLua& mainLua() {
    static cLua host;
    return host;
}

const char* lastError() { return g_lastError; }

void clearLastError() { g_lastError[0] = '\0'; }

// --- state ------------------------------------------------------------------------------

cLua::~cLua() { close(); }

void cLua::close() {
    if (m_state && !m_borrowed) {
        lua_State* L = m_state;
        m_state = nullptr;
        lua_close(L);
    }
    m_state = nullptr;
}

bool cLua::open() {
    close();
    m_borrowed = false;
    lua_State* L = luaL_newstate();
    if (!L)
        return false;
    m_state = L;
    luaSetTextSink(traceSink);
    lua_warning(L, "@on", 0);  // warnings are on from the start
    lua_pushcfunction(L, prepareTesselState);
    if (report(protectedCall(0, 0)) != LUA_OK) {
        close();
        return false;
    }
    lua_settop(L, 0);
    return true;
}

// --- running code -------------------------------------------------------------------------

int cLua::messageHandler(lua_State* L) {
    const char* msg = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    if (!msg) {
        if (lua_isnoneornil(L, 1))
            return 1;  // returned unchanged
        if (luaL_callmeta(L, 1, "__tostring"))
            return 1;  // whatever it gives; a non-string is reported as such
        msg = lua_pushliteral(L, "(no error message)");
    }
    luaL_traceback(L, L, msg, 1);
    return 1;
}

int cLua::protectedCall(int arguments, int results) {
    lua_State* L = m_state;
    int base = lua_gettop(L) - arguments;
    lua_pushcfunction(L, messageHandler);
    lua_insert(L, base);
    int status;
    {
        RunningCall running(L);
        status = lua_pcall(L, arguments, results, base);
    }
    lua_remove(L, base);
    return status;
}

int cLua::report(int status) {
    lua_State* L = m_state;
    if (status == LUA_OK || !L || lua_gettop(L) == 0)
        return status;
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);  // nothing to tell, but callers expect the stack without it
        return status;
    }
    const char* msg = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
    tracePrintf("%s: \n", "SOURCE");
    traceWrite(msg);
    traceWrite("\n");
    std::snprintf(g_lastError, sizeof g_lastError, "SOURCE\n%s", msg);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT);
    return status;
}

bool cLua::loadAndCall(int loadStatus, int arguments, int results) {
    int status = loadStatus;
    if (status == LUA_OK)
        status = protectedCall(arguments, results);
    else
        lua_pop(m_state, arguments);  // the arguments sit above the loader's message
    return report(status) == LUA_OK;
}

bool cLua::doString(const char* text, int results) {
    if (!m_state || !text)
        return false;
    return loadAndCall(luaL_loadbuffer(m_state, text, std::strlen(text), "=(command line)"), 0, results);
}

// A path of fewer than five characters, or one whose fourth character from the end is ".",
// is loaded as given. Otherwise path.LUA is run, and when that fails path.OUT; each attempt
// that fails is reported.
bool cLua::doFile(const char* path, const std::vector<std::string>& arguments) {
    if (!m_state || !path)
        return false;
    lua_State* L = m_state;
    std::string name = paths::withSlashes(path);
    auto attempt = [&](const std::string& file) {
        int status = luaL_loadfilex(L, file.c_str(), nullptr);
        if (status == LUA_OK) {
            if (!lua_checkstack(L, static_cast<int>(arguments.size()) + 1)) {
                lua_pop(L, 1);
                lua_pushliteral(L, "stack overflow (too many arguments)");
                return loadAndCall(LUA_ERRRUN, 0, 0);
            }
            for (const std::string& a : arguments)
                lua_pushlstring(L, a.data(), a.size());
            return loadAndCall(status, static_cast<int>(arguments.size()), 0);
        }
        return loadAndCall(status, 0, 0);
    };
    if (name.size() < 5 || name[name.size() - 4] == '.')
        return attempt(name);
    if (attempt(paths::withExtension(name, ".LUA")))
        return true;
    return attempt(paths::withExtension(name, ".OUT"));
}

// The module is looked for in the start directory: name.OUT as a precompiled chunk, else
// name.LUA as source (a .OUT that holds source is refused). A name with a "." is loaded as
// given. On success the chunk's first result is on the stack.
bool cLua::doModule(const char* name) {
    if (!m_state || !name || !*name)
        return false;
    lua_State* L = m_state;
    std::string full = paths::inStartDir(name);
    int status;
    if (std::strchr(name, '.')) {
        status = luaL_loadfilex(L, full.c_str(), nullptr);
    } else {
        status = luaL_loadfilex(L, paths::withExtension(full, ".OUT").c_str(), "b");
        if (status != LUA_OK) {
            lua_pop(L, 1);
            status = luaL_loadfilex(L, paths::withExtension(full, ".LUA").c_str(), "t");
        }
    }
    return loadAndCall(status, 0, 1);
}

// --- interface-table calls ----------------------------------------------------------------

namespace {

bool callFunctionBody(cLua& host, int interfaceRef, const char* name, const char* signature, va_list args) {
    lua_State* L = host.state();
    bool optional = false;
    const char* key = stripOptional(name, optional);
    pushInterfaceTable(L, interfaceRef);
    lua_getfield(L, -1, key);
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1)) {
        if (optional) {
            lua_pop(L, 1);
            return false;
        }
        luaL_error(L, "function %s - not found", key);
    }
    const char* p = signature ? signature : "";
    int arguments = 0;
    for (; *p && *p != '>'; ++p, ++arguments) {
        luaL_checkstack(L, 1, "too many arguments");
        switch (*p) {
        case 'b': lua_pushboolean(L, (va_arg(args, int) & 0xFF) != 0); break;
        case 'd': lua_pushnumber(L, va_arg(args, double)); break;
        case 'i': lua_pushinteger(L, va_arg(args, int)); break;
        case 's': {
            const char* s = va_arg(args, const char*);
            if (s)
                lua_pushstring(L, s);
            else
                lua_pushnil(L);
            break;
        }
        default: luaL_error(L, "invalid option (%c)", *p);
        }
    }
    const char* resultLetters = *p == '>' ? p + 1 : p;
    int results = static_cast<int>(std::strlen(resultLetters));
    int status = host.protectedCall(arguments, results);
    if (status != LUA_OK) {
        host.report(status);  // the caller's output variables keep their values
    } else {
        // Every result is checked before any is stored, so a wrong one changes nothing.
        int first = lua_gettop(L) - results + 1;
        for (int i = 0; i < results; ++i) {
            int idx = first + i;
            switch (resultLetters[i]) {
            case 'b': if (!lua_isboolean(L, idx)) luaL_error(L, "wrong result type"); break;
            case 'd':
            case 'i': if (lua_type(L, idx) != LUA_TNUMBER) luaL_error(L, "wrong result type"); break;
            case 's': if (lua_type(L, idx) != LUA_TSTRING) luaL_error(L, "wrong result type"); break;
            default: luaL_error(L, "invalid option (%c)", resultLetters[i]);
            }
        }
        for (int i = 0; i < results; ++i) {
            int idx = first + i;
            switch (resultLetters[i]) {
            case 'b': *va_arg(args, bool*) = lua_toboolean(L, idx) != 0; break;
            case 'd': *va_arg(args, double*) = lua_tonumber(L, idx); break;
            case 'i': *va_arg(args, int*) = static_cast<int>(lua_tointegerx(L, idx, nullptr)); break;
            case 's': *va_arg(args, const char**) = lua_tostring(L, idx); break;
            }
        }
    }
    lua_settop(L, 0);
    return true;
}

bool callPushedBody(cLua& host, const char* name, int interfaceRef, int arguments, int results) {
    lua_State* L = host.state();
    bool optional = false;
    const char* key = stripOptional(name, optional);
    pushInterfaceTable(L, interfaceRef);
    if (int index = numtext::atoi(key))
        lua_geti(L, -1, index);
    else
        lua_getfield(L, -1, key);
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1)) {
        if (optional) {
            lua_pop(L, 1 + arguments);
            return false;
        }
        luaL_error(L, "function %s - not found", key);
    }
    lua_insert(L, -(arguments + 1));
    host.report(host.protectedCall(arguments, results));
    return true;
}

}  // namespace

bool cLua::callFunction(int interfaceRef, const char* name, const char* signature, ...) {
    if (!m_state)
        return false;
    va_list args;
    va_start(args, signature);
    bool called = false;
    if (callActive(m_state)) {
        // Inside a running call: the operation's own errors go to the enclosing handler.
        called = callFunctionBody(*this, interfaceRef, name, signature, args);
    } else {
        auto body = [&](lua_State*) { called = callFunctionBody(*this, interfaceRef, name, signature, args); };
        if (report(runProtected(*this, 0, body)) != LUA_OK)
            called = true;  // an error of the call operation itself counts as a failed call
        lua_settop(m_state, 0);
    }
    va_end(args);
    return called;
}

bool cLua::callPushed(const char* name, int interfaceRef, int arguments, int results) {
    if (!m_state)
        return false;
    if (callActive(m_state))
        return callPushedBody(*this, name, interfaceRef, arguments, results);
    bool called = false;
    auto body = [&](lua_State*) { called = callPushedBody(*this, name, interfaceRef, arguments, results); };
    int status = runProtected(*this, arguments, body);
    if (status != LUA_OK) {
        report(status);
        return true;  // an error of the call operation itself counts as a failed call
    }
    return called;
}

// --- host requests --------------------------------------------------------------------------

void runCommand(const char* command) {
    if (!command || !*command || !mainLua().state())
        return;
    try {
        std::string text = command[0] == '=' ? "print(" + std::string(command + 1) + ")" : std::string(command);
        mainLua().doString(text.c_str(), 0);
    } catch (...) {
        traceWrite("Lua error");
    }
}
