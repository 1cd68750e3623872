// Lua callbacks on a connection: busy and progress handlers, trace, update, commit and rollback
// hooks, user functions and collations. SQLite calls them from inside its own frames, so every
// call into Lua is protected and a Lua error becomes the SQLite-level answer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <climits>
#include <string>
#include <type_traits>

#include "connection_registry.h"
#include "function_calls.h"
#include "sqlite_objects.h"

namespace lsqlite3 {

namespace {

// db->hooks holds one slot per Hook value, indexed by the enum.
HookRefs& refsOf(Database* db, Hook hook) { return db->hooks[static_cast<int>(hook)]; }

// One call of a hook function: func(udata, extra...) with the first result's truthiness.
struct HookCall {
    Database* db;
    Hook hook;
    // When this is null, the Lua function receives only its user value.
    void (*pushExtra)(lua_State* L, const void* data) = nullptr;
    const void* extra = nullptr;
    bool truthy = false;
};

// Runs under lua_pcall from runHook. Lua errors raised here become a false result of runHook.
int hookTrampoline(lua_State* L) {
    auto* call = static_cast<HookCall*>(lua_touserdata(L, 1));
    const HookRefs& refs = refsOf(call->db, call->hook);
    lua_rawgeti(L, LUA_REGISTRYINDEX, refs.funcRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, refs.udataRef);
    const int before = lua_gettop(L);
    if (call->pushExtra)
        call->pushExtra(L, call->extra);
    // before is taken after the user value is pushed, so the count is 1 plus the extras. Example:
    // the update hook pushes 4 values, so 5 arguments are passed.
    lua_call(L, 1 + lua_gettop(L) - before, 1);
    call->truthy = lua_toboolean(L, -1);
    return 0;
}

// Runs the hook's Lua function protected; false when it raised (or could not be called).
bool runHook(HookCall& call) {
    // Returns false, with no call made, when there is no calling Lua state for db or no hook
    // function is set. The caller picks the SQLite answer for that case.
    lua_State* L = ActiveCall::callbackStateFor(call.db);
    if (!L || refsOf(call.db, call.hook).funcRef == LUA_NOREF || !lua_checkstack(L, 4))
        return false;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, guarded<hookTrampoline>);
    lua_pushlightuserdata(L, &call);
    const int status = lua_pcall(L, 1, 0, 0);
    // Drops the error message along with the pcall's leftovers. The stack of the calling state is
    // left as it was found.
    lua_settop(L, top);
    return status == LUA_OK;
}

void pushInteger(lua_State* L, const void* data) {
    lua_pushinteger(L, *static_cast<const lua_Integer*>(data));
}

void pushText(lua_State* L, const void* data) { lua_pushstring(L, static_cast<const char*>(data)); }

// Retry while the handler returns a true value; give up on false, nil or an error.
int busyCallback(void* data, int tries) {
    // tries is the number of earlier invocations for the same lock, passed to Lua as an integer.
    const lua_Integer count = tries;
    HookCall call{static_cast<Database*>(data), Hook::Busy, pushInteger, &count};
    return runHook(call) && call.truthy ? 1 : 0;
}

// A true value or an error interrupts the running statement.
int progressCallback(void* data) {
    HookCall call{static_cast<Database*>(data), Hook::Progress};
    // Unlike the other hooks, failing to run counts as a request to stop. An error or a missing
    // calling state also interrupts the statement.
    return !runHook(call) || call.truthy ? 1 : 0;
}

// Reports each statement as it starts, with its bound parameters written out as literals.
int traceCallback(unsigned, void* data, void* statement, void* text) {
    auto* sql = static_cast<const char*>(text);
    char* expanded = nullptr;
    // Text that starts with "--" is passed as it is. Other statements are expanded with their
    // bound values, and SQLite allocates that copy, which is freed below.
    if (sql && std::strncmp(sql, "--", 2) != 0)
        expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    HookCall call{static_cast<Database*>(data), Hook::Trace, pushText, expanded ? expanded : sql};
    runHook(call);
    sqlite3_free(expanded);
    return 0;
}

struct UpdateEvent {
    int operation;
    const char* database;
    const char* table;
    sqlite3_int64 rowid;
};

void pushUpdateEvent(lua_State* L, const void* data) {
    auto* event = static_cast<const UpdateEvent*>(data);
    lua_pushinteger(L, event->operation);
    lua_pushstring(L, event->database);
    lua_pushstring(L, event->table);
    lua_pushinteger(L, event->rowid);
}

void updateCallback(void* data, int operation, const char* database, const char* table,
                    sqlite3_int64 rowid) {
    // operation is SQLite's insert, delete or update code. It is passed to Lua unchanged, as an
    // integer.
    const UpdateEvent event{operation, database, table, rowid};
    HookCall call{static_cast<Database*>(data), Hook::Update, pushUpdateEvent, &event};
    runHook(call);
}

// A true value turns the commit into a rollback; an error lets the commit go on.
int commitCallback(void* data) {
    HookCall call{static_cast<Database*>(data), Hook::Commit};
    return runHook(call) && call.truthy ? 1 : 0;
}

void rollbackCallback(void* data) {
    HookCall call{static_cast<Database*>(data), Hook::Rollback};
    runHook(call);
}

// Switching off passes a null callback and a null user pointer. For the progress handler, 0 steps
// and a null callback remove it.
void installHook(Database* db, Hook hook, bool on, int progressSteps = 0) {
    sqlite3* h = db->handle;
    void* arg = on ? db : nullptr;
    switch (hook) {
    case Hook::Busy:
        sqlite3_busy_handler(h, on ? busyCallback : nullptr, arg);
        break;
    case Hook::Progress:
        sqlite3_progress_handler(h, on ? progressSteps : 0, on ? progressCallback : nullptr, arg);
        break;
    case Hook::Trace:
        sqlite3_trace_v2(h, on ? SQLITE_TRACE_STMT : 0, on ? traceCallback : nullptr, arg);
        break;
    case Hook::Update:
        sqlite3_update_hook(h, on ? updateCallback : nullptr, arg);
        break;
    case Hook::Commit:
        sqlite3_commit_hook(h, on ? commitCallback : nullptr, arg);
        break;
    case Hook::Rollback:
        sqlite3_rollback_hook(h, on ? rollbackCallback : nullptr, arg);
        break;
    case Hook::Count:
        break;
    }
}

// SQLite matches function and collation names without regard to ASCII case.
std::string lowerCase(const char* name) {
    // A null name becomes the empty string.
    std::string key = name ? name : "";
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

void recordOwner(Database* db, Installed::Kind kind, int number, const char* name, const void* owner) {
    ConnectionRegistry::instance().setOwner(db->handle, Installed{kind, number, lowerCase(name)}, owner);
}

// References that were never taken are LUA_NOREF, and luaL_unref ignores those. Scalars and
// aggregates can therefore share this.
void releaseFunction(lua_State* L, FunctionData& data) {
    releaseRef(L, data.funcRef);
    releaseRef(L, data.stepRef);
    releaseRef(L, data.finalRef);
    releaseRef(L, data.udataRef);
}

// Frees the data of earlier registrations under `key` that SQLite no longer calls.
template <class Data>
void dropReplaced(lua_State* L, std::vector<std::unique_ptr<Data>>& list, const std::string& key,
                  const Data* current) {
    // With current null, every entry under the key is dropped; removing a collation uses this.
    // erase returns the next element, so the loop does not step twice.
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->key == key && it->get() != current) {
            if constexpr (std::is_same_v<Data, FunctionData>)
                releaseFunction(L, **it);
            else
                releaseRef(L, (*it)->funcRef);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

// Sets (function at `funcIndex`, user value at funcIndex + 1) or removes (nil) a hook.
void setHook(lua_State* L, Database* db, Hook hook, int funcIndex, int progressSteps = 0) {
    // With nil in place of the function, the hook is removed rather than replaced.
    if (lua_isnoneornil(L, funcIndex)) {
        clearHook(L, db, hook);
        return;
    }
    luaL_checktype(L, funcIndex, LUA_TFUNCTION);
    HookRefs fresh;
    // The new references are taken before the old ones are released. The old hook stays intact
    // until the new one is ready.
    lua_pushvalue(L, funcIndex);
    fresh.funcRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, funcIndex + 1);
    fresh.udataRef = luaL_ref(L, LUA_REGISTRYINDEX);
    HookRefs& refs = refsOf(db, hook);
    releaseRef(L, refs.funcRef);
    releaseRef(L, refs.udataRef);
    refs = fresh;
    installHook(db, hook, true, progressSteps);
    // The hook index is the number, so each hook kind has one owner at a time.
    recordOwner(db, Installed::Kind::Hook, static_cast<int>(hook), nullptr, db);
}

// A collation: a Lua error or a result that is not a number compares as equal.
struct Comparison {
    CollationData* collation;
    const char* left;
    size_t leftLength;
    const char* right;
    size_t rightLength;
    // Stays 0 (equal) unless the Lua function returns a number.
    int result = 0;
};

int compareTrampoline(lua_State* L) {
    auto* cmp = static_cast<Comparison*>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, cmp->collation->funcRef);
    lua_pushlstring(L, cmp->left, cmp->leftLength);
    lua_pushlstring(L, cmp->right, cmp->rightLength);
    lua_call(L, 2, 1);
    if (lua_isinteger(L, -1)) {
        const lua_Integer n = lua_tointeger(L, -1);
        // Integers are clamped into the int range. Example: 5000000000 gives INT_MAX.
        cmp->result = n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : static_cast<int>(n);
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        // Floats are truncated toward zero, so -0.7 compares as equal (0). NaN fails both range
        // tests and n == n, so it also gives 0.
        const double n = std::trunc(lua_tonumber(L, -1));
        cmp->result = n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : n == n ? static_cast<int>(n) : 0;
    }
    return 0;
}

int compareCallback(void* data, int leftLength, const void* left, int rightLength, const void* right) {
    Comparison cmp{static_cast<CollationData*>(data), static_cast<const char*>(left),
                   static_cast<size_t>(leftLength), static_cast<const char*>(right),
                   static_cast<size_t>(rightLength)};
    lua_State* L = ActiveCall::callbackStateFor(cmp.collation->db);
    // With no calling Lua state, the strings compare as equal.
    if (!L || !lua_checkstack(L, 4))
        return 0;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, guarded<compareTrampoline>);
    lua_pushlightuserdata(L, &cmp);
    const int status = lua_pcall(L, 1, 0, 0);
    lua_settop(L, top);
    return status == LUA_OK ? cmp.result : 0;
}

// Registers `data` as a scalar or an aggregate function; true on success. A registration
// that replaces an earlier one of this object frees the earlier data.
bool registerFunction(lua_State* L, Database* db, const char* name, int nargs,
                      std::unique_ptr<FunctionData> data, bool aggregate) {
    // The key joins the lower-case name and the argument count. Example: "MyFn" with 2 gives
    // "myfn/2". A count of -1 gets its own key, just as SQLite keeps it as a separate function.
    data->key = lowerCase(name) + "/" + std::to_string(nargs);
    // Reserving first means push_back after a successful registration cannot throw. A throw there
    // would free the data that SQLite already holds.
    db->functions.reserve(db->functions.size() + 1);
    const int rc = aggregate
        ? sqlite3_create_function(db->handle, name, nargs, SQLITE_UTF8, data.get(), nullptr,
                                  aggregateStep, aggregateFinal)
        : sqlite3_create_function(db->handle, name, nargs, SQLITE_UTF8, data.get(), scalarFunction,
                                  nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // On failure the references are released here. The data itself goes with the unique_ptr.
        releaseFunction(L, *data);
        return false;
    }
    recordOwner(db, Installed::Kind::Function, nargs, name, db);
    // Copied out because data is moved into the list on the next line.
    const std::string key = data->key;
    db->functions.push_back(std::move(data));
    // SQLite replaced any earlier registration with the same key. Only the data just added is
    // kept.
    dropReplaced(L, db->functions, key, db->functions.back().get());
    return true;
}

int refValue(lua_State* L, int index) {
    lua_pushvalue(L, index);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace

// Resetting to LUA_NOREF makes a second release of the same reference do nothing.
void releaseRef(lua_State* L, int& ref) {
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
}

void clearHook(lua_State* L, Database* db, Hook hook) {
    HookRefs& refs = refsOf(db, hook);
    // SQLite is told to uninstall only when this wrapper has a hook set.
    if (refs.funcRef != LUA_NOREF)
        installHook(db, hook, false);
    releaseRef(L, refs.funcRef);
    releaseRef(L, refs.udataRef);
}

void removeCallbacks(Database* db, bool connectionClosing) {
    // Called in both cases, so the registry forgets this wrapper's items even when the connection
    // is closing.
    const auto owned = ConnectionRegistry::instance().takeOwned(db->handle, db);
    // On close, only the hooks that are set are switched off, because their user pointer is db,
    // which closeDatabase deletes next. Functions and collations go with sqlite3_close_v2.
    if (connectionClosing) {
        for (int i = 0; i < static_cast<int>(Hook::Count); ++i)
            if (db->hooks[i].funcRef != LUA_NOREF)
                installHook(db, static_cast<Hook>(i), false);
        return;
    }
    // Other wrappers keep the connection: remove only what this wrapper still has installed.
    for (const Installed& item : owned) {
        switch (item.kind) {
        case Installed::Kind::Hook:
            installHook(db, static_cast<Hook>(item.number), false);
            break;
        case Installed::Kind::Function:
            // Registering with every callback null deletes the function with this name and
            // argument count.
            sqlite3_create_function(db->handle, item.name.c_str(), item.number, SQLITE_UTF8, nullptr,
                                    nullptr, nullptr, nullptr);
            break;
        case Installed::Kind::Collation:
            sqlite3_create_collation(db->handle, item.name.c_str(), SQLITE_UTF8, nullptr, nullptr);
            break;
        }
    }
}

void releaseCallbackData(lua_State* L, Database* db) {
    for (HookRefs& refs : db->hooks) {
        releaseRef(L, refs.funcRef);
        releaseRef(L, refs.udataRef);
    }
    for (auto& function : db->functions)
        releaseFunction(L, *function);
    db->functions.clear();
    for (auto& collation : db->collations)
        releaseRef(L, collation->funcRef);
    db->collations.clear();
}

// sqlite3_busy_timeout replaces any busy handler, so the Lua handler's references are dropped. The
// owner is recorded as null, so no wrapper's close removes the timeout.
int dbBusyTimeout(lua_State* L) {
    Database* db = checkDatabase(L, 1);
    const lua_Integer ms = luaL_checkinteger(L, 2);
    HookRefs& refs = refsOf(db, Hook::Busy);
    releaseRef(L, refs.funcRef);
    releaseRef(L, refs.udataRef);
    recordOwner(db, Installed::Kind::Hook, static_cast<int>(Hook::Busy), nullptr, nullptr);
    // Clamped into the int range. Example: -5 becomes 0, which passes SQLite a zero timeout, and
    // 2^40 becomes INT_MAX.
    sqlite3_busy_timeout(db->handle, ms > INT_MAX ? INT_MAX : ms < 0 ? 0 : static_cast<int>(ms));
    return 0;
}

int dbSetHook(lua_State* L, Hook hook) {
    // The function is argument 2 and its user value argument 3.
    setHook(L, checkDatabase(L, 1), hook, 2);
    return 0;
}

// Arguments are the step count, then the function at 3, then its user value at 4. A nil step count
// removes the handler.
int dbProgressHandler(lua_State* L) {
    Database* db = checkDatabase(L, 1);
    if (lua_isnoneornil(L, 2)) {
        clearHook(L, db, Hook::Progress);
        return 0;
    }
    const lua_Integer steps = luaL_checkinteger(L, 2);
    luaL_checktype(L, 3, LUA_TFUNCTION);
    // Only values above INT_MAX are clamped.
    setHook(L, db, Hook::Progress, 3, steps > INT_MAX ? INT_MAX : static_cast<int>(steps));
    return 0;
}

// db:create_function(name, nargs, func [, udata]) and
// db:create_aggregate(name, nargs, step, final [, udata]).
int dbCreateFunction(lua_State* L, bool aggregate) {
    Database* db = checkDatabase(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const lua_Integer nargs = luaL_checkinteger(L, 3);
    luaL_checktype(L, 4, LUA_TFUNCTION);
    if (aggregate)
        luaL_checktype(L, 5, LUA_TFUNCTION);
    auto data = std::make_unique<FunctionData>();
    data->db = db;
    (aggregate ? data->stepRef : data->funcRef) = refValue(L, 4);
    if (aggregate)
        data->finalRef = refValue(L, 5);
    // The user value follows the last function argument. When it is absent, a reference to nil is
    // stored.
    data->udataRef = refValue(L, aggregate ? 6 : 5);
    // SQLite refuses counts outside -1..127 itself; keep out-of-range values out of range.
    const int count = nargs < -1 || nargs > INT_MAX ? INT_MAX : static_cast<int>(nargs);
    lua_pushboolean(L, registerFunction(L, db, name, count, std::move(data), aggregate));
    return 1;
}

// With nil, an existing collation is removed, its owner is cleared and all of its stored data
// under the name is freed. Nothing is returned in any case.
int dbCreateCollation(lua_State* L) {
    Database* db = checkDatabase(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const std::string key = lowerCase(name);
    if (lua_isnoneornil(L, 3)) {
        if (sqlite3_create_collation(db->handle, name, SQLITE_UTF8, nullptr, nullptr) == SQLITE_OK) {
            recordOwner(db, Installed::Kind::Collation, 0, name, nullptr);
            dropReplaced<CollationData>(L, db->collations, key, nullptr);
        }
        return 0;
    }
    if (lua_type(L, 3) != LUA_TFUNCTION)
        return luaL_error(L, "create_collation: function or nil expected");
    auto data = std::make_unique<CollationData>();
    data->db = db;
    data->key = key;
    data->funcRef = refValue(L, 3);
    // As in registerFunction, reserving first keeps push_back from throwing after SQLite holds
    // data.get().
    db->collations.reserve(db->collations.size() + 1);
    if (sqlite3_create_collation(db->handle, name, SQLITE_UTF8, data.get(), compareCallback) != SQLITE_OK) {
        releaseRef(L, data->funcRef);
        return 0;
    }
    recordOwner(db, Installed::Kind::Collation, 0, name, db);
    db->collations.push_back(std::move(data));
    // Only the newest data is kept under this lower-case name.
    dropReplaced(L, db->collations, key, db->collations.back().get());
    return 0;
}

}  // namespace lsqlite3
