// The Lua host's operations. Every Lua call goes through protectedCall, which adds the
// traceback handler and arms the interrupt signal; failures are reported to the trace channel
// and kept in lastError; nothing here ends the program.
#include "cLua.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <semaphore.h>
#include <unistd.h>

#include "CTracer.h"
#include "LuaLibraries.h"
#include "NumberText.h"
#include "Paths.h"
#include "lauxlib.h"
#include "lua.h"
#include "luahooks.h"
#ifdef TESSEL_HAVE_LSQLITE3
#include "lsqlite3.h"
#endif

namespace {

char g_lastError[512];
bool g_processExiting = false;

// One host protected call that is running, with the error that a call operation below an
// event loop kept for it (see cLua::DeferredErrors).
struct RunningEntry {
    lua_State* state = nullptr;
    bool hasPendingError = false;
    // Made only when an error is kept: starting and ending a call then touches no string.
    std::unique_ptr<std::string> pendingError;
};

// The host protected calls that are running, innermost last. A Lua error raised on a state
// with none running would have no handler to catch it (Lua would panic and abort). Calls nest
// strictly, so entries are pushed and popped at the back.
std::vector<RunningEntry> g_runningStates = [] {
    std::vector<RunningEntry> states;
    states.reserve(64);  // so that starting a call does not allocate
    return states;
}();
int g_pendingErrors = 0;  // entries with a pending error, so that the usual check is one test
std::function<void(lua_State*)> g_deferredErrorListener;

RunningEntry* innermostCall(lua_State* L) {
    for (std::size_t i = g_runningStates.size(); i-- > 0;)
        if (g_runningStates[i].state == L)
            return &g_runningStates[i];
    return nullptr;
}

bool callActive(lua_State* L) { return innermostCall(L) != nullptr; }

// Keeps the error for the innermost call running on L; a first error is kept, later ones
// (of the same event loop) are dropped.
void deferError(lua_State* L, const std::string& message) {
    RunningEntry* entry = innermostCall(L);
    if (!entry || entry->hasPendingError)
        return;
    entry->hasPendingError = true;
    entry->pendingError = std::make_unique<std::string>(message);
    ++g_pendingErrors;
    if (g_deferredErrorListener)
        g_deferredErrorListener(L);
}

// Takes the pending error of the entry, if any.
bool takePendingError(RunningEntry& entry, std::string& message) {
    if (!entry.hasPendingError)
        return false;
    entry.hasPendingError = false;
    message = entry.pendingError ? std::move(*entry.pendingError) : std::string();
    entry.pendingError.reset();
    --g_pendingErrors;
    return true;
}

// --- interrupt signal -------------------------------------------------------------------

// Plain (relaxed) loads and stores suffice: the signal handler runs on this same thread (the
// interrupt repeater below reads two of them from its own thread).
std::atomic<lua_State*> g_interruptTarget{nullptr};
std::atomic<bool> g_handlerInstalled{false};
std::atomic<bool> g_interrupted{false};  // the handler ran since the last check

std::atomic<bool> g_interruptDelivered{false};  // the hook raised the error of the last signal

void interruptHook(lua_State* L, lua_Debug*) {
    lua_sethook(L, nullptr, 0, 0);
    g_interruptDelivered.store(true);
    luaL_error(L, "interrupted!");
}

#ifdef TESSEL_HAVE_LSQLITE3
// sqlite3_interrupt reaches only statements that are already running: a signal that lands
// while a binding function is about to start its statement would be lost, and the statement
// would run on. So after a signal a helper thread repeats the interrupt until the hook has
// raised the error (it does as soon as the statement gives control back to Lua). The handler
// wakes the thread with sem_post, which is safe in a signal handler.
sem_t g_interruptWake;
std::atomic<bool> g_repeaterStarted{false};

void startInterruptRepeater() {
    if (g_repeaterStarted.exchange(true))
        return;
    sem_init(&g_interruptWake, 0, 0);
    std::thread([] {
        for (;;) {
            while (sem_wait(&g_interruptWake) != 0) {
            }
            while (g_interrupted.load() && !g_interruptDelivered.load()) {
                lsqlite3_interrupt_all();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }).detach();
}
#endif

std::atomic<bool> g_interruptSignalled{false};  // sticky: the signal stopped a script once

void writeToStderr(const char* text) {
    // write(2) is safe in a signal handler; stdio is not.
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Ends the process with the signal's default action.
void endBySignal(int sig) {
    std::signal(sig, SIG_DFL);
    g_handlerInstalled.store(false, std::memory_order_relaxed);
    std::raise(sig);
}

// The first interrupt stops the running call: its Lua code at the next instruction, and the
// statements running on the SQLite connections, which the hook never reaches while SQLite
// works. A second one while that call still runs (the script went on: it caught the error,
// or it waits in a C function) ends the process, saying so. With no call running the signal
// gets its default action.
void onInterrupt(int sig) {
    lua_State* L = g_interruptTarget.load(std::memory_order_relaxed);
    if (!L) {
        endBySignal(sig);
        return;
    }
    if (g_interrupted.load(std::memory_order_relaxed)) {
        writeToStderr("\ntessel: interrupted again: ending the program\n");
        endBySignal(sig);
        return;
    }
    g_interruptDelivered.store(false);
    g_interrupted.store(true, std::memory_order_relaxed);
    g_interruptSignalled.store(true, std::memory_order_relaxed);
    lua_sethook(L, interruptHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
#ifdef TESSEL_HAVE_LSQLITE3
    lsqlite3_interrupt_all();
    sem_post(&g_interruptWake);
#endif
    writeToStderr("\ntessel: interrupted: stopping the running script (interrupt again to end the program)\n");
}

// Marks a protected call as running on a state for its duration: the state becomes the
// interrupt target and the interrupt handler is installed. The handler stays installed
// between calls (and then acts as the default), which spares two system calls per call.
class RunningCall {
public:
    explicit RunningCall(lua_State* L) : m_L(L), m_previousTarget(g_interruptTarget.load(std::memory_order_relaxed)) {
        g_interruptTarget.store(L, std::memory_order_relaxed);
        g_runningStates.push_back(RunningEntry{L, false, nullptr});
        if (!g_handlerInstalled.load(std::memory_order_relaxed)) {
            g_handlerInstalled.store(true, std::memory_order_relaxed);
#ifdef TESSEL_HAVE_LSQLITE3
            startInterruptRepeater();
#endif
            std::signal(SIGINT, onInterrupt);
        }
    }
    ~RunningCall() {
        g_interruptTarget.store(m_previousTarget, std::memory_order_relaxed);
        if (g_pendingErrors > 0) {
            std::string dropped;
            takePendingError(g_runningStates.back(), dropped);
        }
        g_runningStates.pop_back();
        // An interrupt that came after the Lua code finished must not stop the next call.
        if (g_interrupted.load(std::memory_order_relaxed) && lua_gethook(m_L) == interruptHook)
            lua_sethook(m_L, nullptr, 0, 0);
        if (g_runningStates.empty())
            g_interrupted.store(false, std::memory_order_relaxed);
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

}  // namespace

// --- process-wide host data ---------------------------------------------------------------

void markProcessExiting() { g_processExiting = true; }

bool interruptSignalled() { return g_interruptSignalled.load(std::memory_order_relaxed); }

cLua& mainLua() {
    static cLua host;
    return host;
}

const char* lastError() { return g_lastError; }

void clearLastError() { g_lastError[0] = '\0'; }

// --- state ------------------------------------------------------------------------------

cLua::~cLua() { close(); }

void cLua::close() {
    // The names' references go with an owned state; those in a borrowed state are left to it
    // (see releaseCallKeys).
    m_callKeys.forget();
    // When a script ends the process (os.exit), the state may already be closed by Lua or be
    // in the middle of a call: closing it again from a destructor at exit would crash.
    if (m_state && !m_borrowed && !g_processExiting) {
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

namespace {

struct ProtectedBody {
    const std::function<void(lua_State*)>* body;
};

int runProtectedBody(lua_State* L) {
    auto* job = static_cast<ProtectedBody*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    (*job->body)(L);
    return 0;
}

}  // namespace

bool cLua::runProtected(const std::function<void(lua_State*)>& body) {
    lua_State* L = m_state;
    if (!L || !lua_checkstack(L, 8))
        return false;
    const int top = lua_gettop(L);
    ProtectedBody job{&body};
    lua_pushcfunction(L, runProtectedBody);
    lua_pushlightuserdata(L, &job);
    try {
        report(protectedCall(1, 0));
    } catch (...) {
        // Nothing of a failed callback may reach the caller (often the window system).
    }
    lua_settop(L, top);
    return true;
}

int cLua::protectedCall(int arguments, int results) {
    lua_State* L = m_state;
    int base = lua_gettop(L) - arguments;
    lua_pushcfunction(L, messageHandler);
    lua_insert(L, base);
    int status = pcallWithHandlerAt(base, arguments, results);
    lua_remove(L, base);
    return status;
}

int cLua::pcallWithHandlerAt(int handlerIndex, int arguments, int results) {
    lua_State* L = m_state;
    const int base = lua_gettop(L) - arguments - 1;  // below the function
    RunningCall running(L);
    int status = lua_pcall(L, arguments, results, handlerIndex);
    // An error kept for this call that no function of Tessel raised on its return (the event
    // loop ran in code that does not check) makes the call fail now.
    if (g_pendingErrors > 0) {
        std::string message;
        if (takePendingError(g_runningStates.back(), message) && status == LUA_OK) {
            lua_settop(L, base);
            lua_pushlstring(L, message.data(), message.size());
            status = LUA_ERRRUN;
        }
    }
    return status;
}

// --- errors kept for a running call ---------------------------------------------------------

cLua::DeferredErrors::DeferredErrors(cLua& host) : m_host(host) { ++m_host.m_deferErrors; }

cLua::DeferredErrors::~DeferredErrors() { --m_host.m_deferErrors; }

bool cLua::callRunning() const { return m_state && callActive(m_state); }

void cLua::raisePendingError(lua_State* L) {
    if (g_pendingErrors == 0)
        return;
    RunningEntry* entry = innermostCall(L);
    std::string message;
    if (!entry || !takePendingError(*entry, message))
        return;
    lua_pushlstring(L, message.data(), message.size());
    lua_error(L);
}

std::function<void(lua_State*)> cLua::setDeferredErrorListener(std::function<void(lua_State*)> listener) {
    std::swap(listener, g_deferredErrorListener);
    return listener;
}

void cLua::reportText(const std::string& message) {
    lua_State* L = m_state;
    if (!L || !lua_checkstack(L, 1))
        return;
    lua_pushlstring(L, message.data(), message.size());
    report(LUA_ERRRUN);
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
//
// The errors of the call operations themselves (no interface table, absent required
// function, bad signature letter, no stack space, wrong result type) are raised as Lua errors
// when a host call is running on the state, so that the enclosing protected call gets them;
// below an event loop (DeferredErrors) they are kept for that call instead and raised when
// control is back in Lua. With no call running nothing could catch a Lua error (Lua would
// abort), so the operation then reports the error like a failed call. Everything is checked
// without raising; only the callback itself runs under a protected call.

// How an operation error leaves the call operation.
enum class cLua::ErrorRoute {
    Report,  // no call running on the state: reported like a failed call
    Raise,   // raised into the running call
    Defer,   // kept for the running call (the caller sits below an event loop)
};

namespace {

using ErrorRoute = cLua::ErrorRoute;

const char* stripOptional(const char* name, bool& optional) {
    optional = name && name[0] == '?';
    return optional ? name + 1 : (name ? name : "");
}

ErrorRoute errorRoute(lua_State* L, bool deferring) {
    if (!callActive(L))
        return ErrorRoute::Report;
    return deferring ? ErrorRoute::Defer : ErrorRoute::Raise;
}

// Raises, keeps or reports the message. Returns true: the call counts as made and failed.
bool operationError(cLua& host, ErrorRoute route, const std::string& message) {
    lua_State* L = host.state();
    switch (route) {
    case ErrorRoute::Raise: luaL_error(L, "%s", message.c_str()); break;
    case ErrorRoute::Defer: deferError(L, message); break;
    case ErrorRoute::Report: host.reportText(message); break;
    }
    return true;
}

const char* typeExpected(char letter) {
    switch (letter) {
    case 'b': return "a boolean";
    case 'd':
    case 'i':
    case 'l': return "a number";
    default: return "a string";
    }
}

// "name(arguments)" as the signature's argument letters read them, for error texts that tell
// which call went wrong (a grid's "get" names its row and column).
std::string describeCall(const char* name, const char* arguments, const char* arrow, va_list args) {
    std::string text = std::string(name) + "(";
    for (const char* p = arguments; p < arrow; ++p) {
        if (p != arguments)
            text += ", ";
        switch (*p) {
        case 'b': text += (va_arg(args, int) & 0xFF) ? "true" : "false"; break;
        case 'd': text += std::to_string(va_arg(args, double)); break;
        case 'i': text += std::to_string(va_arg(args, int)); break;
        case 'l': text += std::to_string(va_arg(args, long long)); break;
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s) {
                text += "nil";
                break;
            }
            std::string shown(s);
            if (shown.size() > 40)
                shown = shown.substr(0, 40) + "...";
            text += "\"" + shown + "\"";
            break;
        }
        default: return text + ")";
        }
    }
    return text + ")";
}

enum class Lookup { Found, NoTable, Absent, Failed };

int protectedGet(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

}  // namespace

void cLua::CallKeys::push(lua_State* L, const char* key) {
    for (int i = 0; i < m_used; ++i) {
        Slot& slot = m_slots[i];
        if (slot.name != key)
            continue;
        if (std::strcmp(slot.text, key) == 0) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, slot.ref);
            return;
        }
        // Another text at the same address (a caller's buffer): the slot takes the new one.
        slot.text = lua_pushstring(L, key);
        lua_pushvalue(L, -1);
        lua_rawseti(L, LUA_REGISTRYINDEX, slot.ref);
        return;
    }
    // pushlstring interns through the string table; pushstring's address-keyed cache costs
    // more here, as the key's address rarely repeats in its slot.
    const char* text = lua_pushlstring(L, key, std::strlen(key));
    if (m_used < kSlots) {
        lua_pushvalue(L, -1);
        m_slots[m_used++] = Slot{key, text, luaL_ref(L, LUA_REGISTRYINDEX)};
    }
}

void cLua::CallKeys::release(lua_State* L) {
    for (int i = 0; i < m_used; ++i)
        luaL_unref(L, LUA_REGISTRYINDEX, m_slots[i].ref);
    m_used = 0;
}

void cLua::releaseCallKeys() {
    if (m_state)
        m_callKeys.release(m_state);
    else
        m_callKeys.forget();
}

namespace {

// Pushes the interface table's function (Found) or nothing. The raw field is read first: a
// table consults __index only for an absent field, so that read gives the same value in the
// usual case without the metamethod machinery. An absent field of a table with a metatable
// is then looked up in full; unless errors may be raised into a running call that lookup is
// protected, since __index may run Lua code that fails (its failure is reported: Failed).
// keepTable leaves the table below the function, for callers that empty the stack afterwards
// anyway. keys, when given, pushes the name.
Lookup pushCallback(cLua& host, bool mayRaise, int interfaceRef, const char* key, lua_Integer index,
                    bool keepTable, cLua::CallKeys* keys = nullptr) {
    lua_State* L = host.state();
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, interfaceRef) != LUA_TTABLE) {
        lua_pop(L, 1);
        return Lookup::NoTable;
    }
    int type;
    if (index) {
        type = lua_rawgeti(L, -1, index);
    } else {
        if (keys)
            keys->push(L, key);
        else
            lua_pushlstring(L, key, std::strlen(key));
        type = lua_rawget(L, -2);
    }
    if (type == LUA_TNIL && lua_getmetatable(L, -2)) {
        lua_pop(L, 2);  // the metatable and the raw nil
        if (mayRaise) {
            type = index ? lua_geti(L, -1, index) : lua_getfield(L, -1, key);
        } else {
            lua_pushcfunction(L, protectedGet);
            lua_insert(L, -2);
            if (index)
                lua_pushinteger(L, index);
            else
                lua_pushstring(L, key);
            if (host.report(host.protectedCall(2, 1)) != LUA_OK)
                return Lookup::Failed;
            type = lua_type(L, -1);
            lua_pushnil(L);  // stands in for the consumed table, removed below
            lua_insert(L, -2);
        }
    }
    if (!keepTable)
        lua_remove(L, -2);
    if (type != LUA_TFUNCTION) {
        lua_pop(L, 1);
        return Lookup::Absent;
    }
    return Lookup::Found;
}

std::string invalidOption(char letter) { return std::string("invalid option (") + letter + ")"; }

}  // namespace

bool cLua::failCall(ErrorRoute route, const std::string& message) {
    m_callFailed = true;
    if (m_quietCalls) {
        m_callError = message;
        return true;
    }
    return operationError(*this, route, message);
}

bool cLua::callFunction(int interfaceRef, const char* name, const char* signature, ...) {
    lua_State* L = m_state;
    if (!L)
        return false;
    m_callFailed = false;
    const ErrorRoute route = errorRoute(L, m_deferErrors > 0);
    bool optional = false;
    const char* key = stripOptional(name, optional);
    const char* arguments = signature ? signature : "";
    const char* arrow = arguments;
    while (*arrow && *arrow != '>')
        ++arrow;
    const int argumentCount = static_cast<int>(arrow - arguments);
    const char* results = *arrow ? arrow + 1 : arrow;
    int resultCount = 0;
    while (results[resultCount])
        ++resultCount;

    // Room for the handler, the table, the function (or its name and a copy of the name while
    // it is looked up) and the arguments.
    if (!lua_checkstack(L, argumentCount + 4))
        return failCall(route, "stack overflow (too many arguments)");
    // The message handler goes first, below the function: the stack is emptied at the end
    // anyway, so nothing has to be moved.
    const int handler = lua_gettop(L) + 1;
    lua_pushcfunction(L, messageHandler);
    switch (pushCallback(*this, route == ErrorRoute::Raise, interfaceRef, key, 0, true, &m_callKeys)) {
    case Lookup::Found: break;
    case Lookup::NoTable: failCall(route, "Interface table not found"); lua_settop(L, 0); return true;
    case Lookup::Failed: m_callFailed = true; lua_settop(L, 0); return true;
    case Lookup::Absent:
        if (optional) {
            lua_settop(L, handler - 1);
            return false;
        }
        failCall(route, std::string("function ") + key + " - not found");
        lua_settop(L, 0);
        return true;
    }

    va_list args;
    va_start(args, signature);
    char badLetter = 0;
    bool wrongType = false;
    int wrongResult = 0, wrongResultType = LUA_TNONE;  // which result had the wrong type (from 1)
    for (const char* p = arguments; p < arrow && !badLetter; ++p) {
        switch (*p) {
        case 'b': lua_pushboolean(L, (va_arg(args, int) & 0xFF) != 0); break;
        case 'd': lua_pushnumber(L, va_arg(args, double)); break;
        case 'i': lua_pushinteger(L, va_arg(args, int)); break;
        case 'l': lua_pushinteger(L, static_cast<lua_Integer>(va_arg(args, long long))); break;
        case 's':
            if (const char* s = va_arg(args, const char*))
                lua_pushstring(L, s);
            else
                lua_pushnil(L);
            break;
        default: badLetter = *p;
        }
    }
    if (!badLetter) {
        // The callback may call into Tessel, which may make calls of its own on this object:
        // they are not quiet, and what they leave in the failure flag is not this call's.
        const bool quiet = std::exchange(m_quietCalls, false);
        int status = pcallWithHandlerAt(handler, argumentCount, resultCount);
        m_quietCalls = quiet;
        m_callFailed = false;
        if (status != LUA_OK) {
            // The caller's output variables keep their values.
            m_callFailed = true;
            if (m_quietCalls) {
                m_callError = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
                lua_pop(L, 1);
            } else {
                report(status);
            }
        } else {
            // Every result is checked before any is stored, so a wrong one changes nothing.
            const int first = lua_gettop(L) - resultCount + 1;
            for (int i = 0; i < resultCount && !badLetter && !wrongType; ++i) {
                const int type = lua_type(L, first + i);
                switch (results[i]) {
                case 'b': wrongType = type != LUA_TBOOLEAN; break;
                case 'd':
                case 'i':
                case 'l': wrongType = type != LUA_TNUMBER; break;
                case 's': wrongType = type != LUA_TSTRING; break;
                default: badLetter = results[i];
                }
                if (wrongType) {
                    wrongResult = i + 1;
                    wrongResultType = type;
                }
            }
            for (int i = 0; i < resultCount && !badLetter && !wrongType; ++i) {
                const int idx = first + i;
                switch (results[i]) {
                case 'b': *va_arg(args, bool*) = lua_toboolean(L, idx) != 0; break;
                case 'd': *va_arg(args, double*) = lua_tonumber(L, idx); break;
                case 'i': *va_arg(args, int*) = static_cast<int>(lua_tointegerx(L, idx, nullptr)); break;
                case 'l': *va_arg(args, long long*) = static_cast<long long>(lua_tointegerx(L, idx, nullptr)); break;
                case 's': *va_arg(args, const char**) = lua_tostring(L, idx); break;
                }
            }
        }
    }
    va_end(args);
    if (badLetter) {
        failCall(route, invalidOption(badLetter));
    } else if (wrongType) {
        // The arguments are read again only to name the call in the error text.
        va_start(args, signature);
        const std::string called = describeCall(key, arguments, arrow, args);
        va_end(args);
        failCall(route, "wrong result type: " + called + " returned " + lua_typename(L, wrongResultType) +
                            " as result " + std::to_string(wrongResult) + ", " +
                            typeExpected(results[wrongResult - 1]) + " expected");
    }
    lua_settop(L, 0);
    return true;
}

bool cLua::callPushed(const char* name, int interfaceRef, int arguments, int results) {
    if (!m_state)
        return false;
    lua_State* L = m_state;
    const ErrorRoute route = errorRoute(L, m_deferErrors > 0);
    bool optional = false;
    const char* key = stripOptional(name, optional);
    // A name that reads as a non-zero number ("?8") selects an integer key.
    const lua_Integer index = numtext::atoi(key);
    std::string error;
    switch (pushCallback(*this, route == ErrorRoute::Raise, interfaceRef, key, index, false)) {
    case Lookup::Found:
        lua_insert(L, -(arguments + 1));
        report(protectedCall(arguments, results));
        return true;
    case Lookup::Failed: lua_pop(L, arguments); return true;
    case Lookup::NoTable: error = "Interface table not found"; break;
    case Lookup::Absent:
        if (optional) {
            lua_pop(L, arguments);
            return false;
        }
        error = std::string("function ") + key + " - not found";
        break;
    }
    // Like a failed call, the error consumes the arguments.
    if (route != ErrorRoute::Raise)
        lua_pop(L, arguments);
    return operationError(*this, route, error);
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
