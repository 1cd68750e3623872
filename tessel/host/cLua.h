// The Lua host: one Lua state (or a thread of one) with the operations the rest of Tessel
// uses to prepare it, run texts, files and modules, call interface-table functions by name
// and report errors to the trace channel.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct lua_State;

class cLua {
public:
    cLua() = default;
    // Wraps a state or thread owned elsewhere; it is never closed by this object.
    explicit cLua(lua_State* borrowedState) : m_state(borrowedState), m_borrowed(true) {}
    virtual ~cLua();
    cLua(const cLua&) = delete;
    cLua& operator=(const cLua&) = delete;

    lua_State* state() const { return m_state; }
    bool borrowed() const { return m_borrowed; }

    // Prepares a new owned state with Tessel's libraries; an existing owned state is closed
    // first. True when a state exists afterwards.
    bool open();
    void close();

    // Runs a text under the chunk name "(command line)"; the results stay on the stack.
    bool doString(const char* text, int results = 0);
    // Runs a file (see the .cpp for the extension rules); the arguments are passed to the
    // chunk as its "..." values.
    bool doFile(const char* path, const std::vector<std::string>& arguments = {});
    // Runs a module of the start directory; on success its first result is on the stack.
    bool doModule(const char* name);

    // lua_pcall with the message handler and the interrupt signal armed.
    int protectedCall(int arguments, int results);
    // Runs body in a protected call of its own above whatever the stack holds (a callback
    // may come while a script on this state is in the middle of a call), reports a failure
    // and restores the stack. False when the stack has no room for the call.
    bool runProtected(const std::function<void(lua_State*)>& body);
    // Reports a failed status to the trace channel and lastError; returns the status.
    int report(int status);

    // Calls the interface-table function name with the signature's arguments and results
    // (letters b, d, i, s, and l for a 64-bit integer (long long); ">" separates results).
    // False when an optional function ("?")
    // is absent; true when the function was called, also when it failed.
    bool callFunction(int interfaceRef, const char* name, const char* signature, ...);
    // How an error of the call operation itself leaves it (defined in the .cpp).
    enum class ErrorRoute;
    // Whether the last callFunction was made and failed (the callback raised, returned a
    // result of the wrong type, or could not be called).
    bool lastCallFailed() const { return m_callFailed; }
    // While quiet, a failing callFunction neither reports nor raises: it keeps the error text
    // (lastCallError) for the caller, who decides whether to report it. For callbacks that run
    // on every repaint, whose failure would otherwise flood the trace.
    void setQuietCalls(bool quiet) { m_quietCalls = quiet; }
    const std::string& lastCallError() const { return m_callError; }
    // Reports a text as a failed call would (trace lines, lastError).
    void reportText(const std::string& message);
    // Calls with arguments the caller has pushed; the results stay on the stack.
    bool callPushed(const char* name, int interfaceRef, int arguments, int results);

    // The callback names of callFunction as Lua strings, each held by a registry reference,
    // so that a call pushes its name with one registry read instead of hashing and interning
    // the text again. Only the name is kept: the function is read from the interface table on
    // every call, so a script may replace or remove it at any time. A slot is found by the
    // name's address and used only while the text there still equals its string.
    class CallKeys {
    public:
        // Pushes the string key (a cached one, or a new one that is kept while slots are free).
        void push(lua_State* L, const char* key);
        // Frees the references (the state must be alive); forget drops them with the state.
        void release(lua_State* L);
        void forget() { m_used = 0; }
        int used() const { return m_used; }

    private:
        static constexpr int kSlots = 8;
        struct Slot {
            const char* name;  // the caller's text
            const char* text;  // the Lua string's own bytes (the registry reference keeps them)
            int ref;
        };
        Slot m_slots[kSlots];
        int m_used = 0;
    };
    // Frees the registry references of callFunction's names while the state lives. A host
    // that borrows its state and made callFunction calls does so before the state goes (its
    // references are otherwise left to the state's end); an owned state takes them along.
    void releaseCallKeys();

    // The message handler of every protected call: appends a traceback.
    static int messageHandler(lua_State* L);

    // True while a host protected call runs on this object's state.
    bool callRunning() const;

    // While one lives, the call operations of this object never raise their own errors into
    // a protected call that runs on the state: its owner sits below an event loop (a window
    // event that came while a script waits in a nested loop, or was sent by a script), and no
    // Lua error may unwind through the window system's frames. The error is kept for the
    // innermost call running on the state instead; raisePendingError raises it when control is
    // back in Lua, and a call whose code never does so fails with it when it returns.
    class DeferredErrors {
    public:
        explicit DeferredErrors(cLua& host);
        ~DeferredErrors();
        DeferredErrors(const DeferredErrors&) = delete;
        DeferredErrors& operator=(const DeferredErrors&) = delete;

    private:
        cLua& m_host;
    };
    // Raises the error kept for the innermost call running on L, if any (functions that
    // scripts call do this on their return; see guarded in LuaGuard.h).
    static void raisePendingError(lua_State* L);
    // Called with the state whenever an error is kept for a call on it, so that a nested loop
    // can end early; returns the previous listener.
    static std::function<void(lua_State*)> setDeferredErrorListener(std::function<void(lua_State*)> listener);

protected:
    lua_State* m_state = nullptr;
    bool m_borrowed = false;
    int m_deferErrors = 0;  // DeferredErrors alive

private:
    // Raises, keeps or reports an error of callFunction/callPushed itself (see the .cpp); true.
    bool failCall(ErrorRoute route, const std::string& message);

    bool m_callFailed = false;
    bool m_quietCalls = false;
    std::string m_callError;
    CallKeys m_callKeys;

    bool loadAndCall(int loadStatus, int arguments, int results);
    // lua_pcall with the message handler already at handlerIndex, the interrupt armed.
    int pcallWithHandlerAt(int handlerIndex, int arguments, int results);
};

class cSheet : public cLua {
public:
    static constexpr int kNoInterface = -2;
    explicit cSheet(lua_State* thread) : cLua(thread) {}
    int interfaceRef = kNoInterface;
};

// The main state's host; it owns the main state.
cLua& mainLua();

// Text of the last reported error ("SOURCE", a newline and the message), at most 511
// characters. A host request's reply reads and clears it.
const char* lastError();
void clearLastError();

// Called when a script ends the process: states are then left to the system, not closed.
void markProcessExiting();

// True once the interrupt signal (Ctrl+C) has stopped a running call.
bool interruptSignalled();

// Runs a command text on the main state: "=expr" prints the expression's value.
void runCommand(const char* command);
