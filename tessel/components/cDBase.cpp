/*
 * Connects a sheet to a Lua interface table kept in the registry at interfaceRef, calling its
 * functions on the sheet's thread. Every callback except open and hasFunction goes through call,
 * which refuses once stopCalls has run, when the main state is gone or when there is no interface.
 * call runs the body directly on an idle thread and through runProtected otherwise. Callbacks
 * requested with a leading "?" are optional: when callFunction returns false for them, a bit in
 * m_missing makes later calls skip them. Failures of get and cell_status are reported only once
 * per callback and row through m_reported.
 */
#include "cDBase.h"

#include "lauxlib.h"
#include "lua.h"

namespace {

// Copies a string result of callFunction before anything can collect it.
void keep(std::string& buffer, const char* result) {
    // A null result leaves the buffer holding its previous text.
    if (result)
        buffer = result;
}

}  // namespace

cDBase::cDBase(lua_State* thread, int ref) : cSheet(thread) { interfaceRef = ref; }

bool cDBase::canCall() const {
    // The threads live in the main state: once it is closed no callback may run.
    return !m_stopped && m_state && mainLua().state() && interfaceRef != kNoInterface;
}

void cDBase::stopCalls() {
    // Keys are released only while calls are still possible; m_stopped is set in every case, so a
    // second stopCalls does nothing more.
    if (canCall())
        releaseCallKeys();
    m_stopped = true;
}

bool cDBase::guarded(const std::function<void(lua_State*)>& body) {
    return canCall() && runProtected(body);
}

template <typename Body>
bool cDBase::call(Body&& body) {
    lua_State* L = m_state;
    if (!canCall())
        return false;
    lua_Debug running;
    // An idle thread (no function running on it, nothing on its stack) has nothing that the
    // call's emptying of the stack could take away, and no error raised there can miss a
    // handler: callFunction reports it.
    if (lua_gettop(L) == 0 && !lua_getstack(L, 0, &running)) {
        try {
            body(L);
        } catch (...) {
            // Nothing may reach the window system.
        }
        // The stack is emptied after every direct call, including when the body threw.
        lua_settop(L, 0);
        return true;
    }
    // The result is runProtected's.
    return guarded([&](lua_State* S) { body(S); });
}

bool cDBase::callOptional(unsigned flag, const std::function<bool()>& callback) {
    // A known missing callback returns false without calling Lua. The flag is set only when the
    // call ran and the callback reported absence, so a call that could not run is tried again
    // later.
    if (m_missing & flag)
        return false;
    bool called = true;
    if (!call([&](lua_State*) { called = callback(); }))
        return false;
    if (!called)
        m_missing |= flag;
    return called;
}

std::int64_t cDBase::rowCount(std::int64_t previous) {
    long long rows = previous;
    call([&](lua_State*) { callFunction(interfaceRef, "row_count", ">l", &rows); });
    // previous is returned when no call can run.
    return rows;
}

int cDBase::colCount() {
    int columns = 0;
    call([&](lua_State*) { callFunction(interfaceRef, "col_count", ">i", &columns); });
    return columns;
}

template <typename Body>
bool cDBase::callReportingOnce(const char* callback, std::int64_t row, Body&& body) {
    bool succeeded = false;
    std::string error;
    // Quiet calls stay on only for this call; the error text is read inside the body, before
    // another call can replace it.
    setQuietCalls(true);
    const bool called = call([&](lua_State*) {
        succeeded = body();
        if (!succeeded)
            error = lastCallError();
    });
    setQuietCalls(false);
    if (!called || succeeded)
        return succeeded;
    // A failing callback fails again on the next paint: one report per callback and row.
    constexpr std::size_t kMaxRemembered = 100000;
    // At most 100000 pairs are kept, and beyond that nothing more is reported. emplace returns
    // false for a known pair, and canCall is checked again after the callback ran.
    if (m_reported.size() < kMaxRemembered && m_reported.emplace(callback, row).second && canCall())
        reportText(error);
    return false;
}

const std::string& cDBase::cellText(std::int64_t row, int column) {
    m_cellFailed = !callReportingOnce("get", row, [&] {
        const char* text = nullptr;
        callFunction(interfaceRef, "get", "li>s", static_cast<long long>(row), column, &text);
        if (lastCallFailed())
            return false;
        keep(m_cellText, text);
        return true;
    });
    // The result is empty when get failed or could not be called; the returned reference stays
    // valid until the next cellText call.
    if (m_cellFailed)
        m_cellText.clear();
    return m_cellText;
}

const std::string& cDBase::columnTitle(int column) {
    bool present = false;
    call([&](lua_State*) {
        const char* text = nullptr;
        present = callFunction(interfaceRef, "?col_title", "i>s", column, &text);
        keep(m_columnTitle, text);
    });
    // An absent title, or one that could not be called, becomes the column number, e.g. column 3
    // gives "3".
    if (!present)
        m_columnTitle = std::to_string(column);
    return m_columnTitle;
}

std::string cDBase::cellStatus(std::int64_t row, int column) {
    if (m_missing & kNoCellStatus)
        return {};
    std::string status;
    bool absent = false;
    const bool ok = callReportingOnce("cell_status", row, [&] {
        const char* text = nullptr;
        absent = !callFunction(interfaceRef, "?cell_status", "li>s", static_cast<long long>(row), column, &text);
        // A missing function counts as success, so it is not reported; only a present function
        // that fails is reported.
        if (absent)
            return true;
        if (lastCallFailed())
            return false;
        keep(status, text);
        return true;
    });
    if (absent)
        m_missing |= kNoCellStatus;
    return ok ? status : std::string();
}

bool cDBase::accept(std::int64_t row, int column, const std::string& text) {
    // The answer is true when ?accept is absent or cannot run.
    bool answer = true;
    callOptional(kNoAccept, [&] { return callFunction(interfaceRef, "?accept", "lis>b", static_cast<long long>(row), column, text.c_str(), &answer); });
    return answer;
}

int cDBase::set(std::int64_t row, int column, const std::string& text, bool* failed) {
    int result = 0;
    bool succeeded = false;
    call([&](lua_State*) {
        callFunction(interfaceRef, "set", "lis>i", static_cast<long long>(row), column, text.c_str(), &result);
        succeeded = !lastCallFailed();
    });
    // A call that could not run is reported as failed too.
    if (failed)
        *failed = !succeeded;
    return result;
}

bool cDBase::edit(std::int64_t row, int column) {
    bool handled = false;
    callOptional(kNoEdit, [&] { return callFunction(interfaceRef, "?edit", "li>b", static_cast<long long>(row), column, &handled); });
    return handled;
}

bool cDBase::insert(std::int64_t row) {
    // The result is whether ?insert exists and was called; remove and swap follow the same rule.
    return callOptional(kNoInsert, [&] { return callFunction(interfaceRef, "?insert", "l", static_cast<long long>(row)); });
}

bool cDBase::remove(std::int64_t row) {
    return callOptional(kNoRemove, [&] { return callFunction(interfaceRef, "?remove", "l", static_cast<long long>(row)); });
}

bool cDBase::swap(std::int64_t row, std::int64_t other) {
    return callOptional(kNoSwap, [&] { return callFunction(interfaceRef, "?swap", "ll>", static_cast<long long>(row), static_cast<long long>(other)); });
}

bool cDBase::filter(int column, const std::string& text) {
    bool refresh = false;
    callOptional(kNoFilter, [&] { return callFunction(interfaceRef, "?filter", "is>b", column, text.c_str(), &refresh); });
    return refresh;
}

void cDBase::columnClick(int column) {
    call([&](lua_State*) { callFunction(interfaceRef, "?column_click", "i>", column); });
}

void cDBase::activate(bool active) {
    call([&](lua_State*) { callFunction(interfaceRef, "?activate", "b", active ? 1 : 0); });
}

void cDBase::close() {
    call([&](lua_State*) { callFunction(interfaceRef, "?close", ">"); });
}

void cDBase::open(const std::function<void(lua_State*)>& pushArgument) {
    // Always protected, even on an idle thread: one pushed argument is passed to the interface's
    // "open".
    guarded([&](lua_State* L) {
        pushArgument(L);
        callPushed("open", interfaceRef, 1, 0);
    });
}

bool cDBase::hasFunction(const char* key) {
    bool found = false;
    guarded([&](lua_State* L) {
        // The interface is read raw from the registry; the result is true only when it is a table
        // whose field is a function.
        lua_rawgeti(L, LUA_REGISTRYINDEX, interfaceRef);
        if (lua_istable(L, -1))
            found = lua_getfield(L, -1, key) == LUA_TFUNCTION;
    });
    return found;
}

int cDBase::statusBits(const std::string& status) {
    int bits = 0;
    // Each letter sets one bit wherever it stands: "r1" gives 3, "1" gives 2 and "" gives 0.
    if (status.find('r') != std::string::npos)
        bits |= 1;
    if (status.find('1') != std::string::npos)
        bits |= 2;
    return bits;
}
