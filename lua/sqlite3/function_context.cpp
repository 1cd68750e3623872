// User functions and aggregates written in Lua, and their context object (":sqlite3:ctx").
// A scalar call gets a fresh context; an aggregate group keeps one context from its first step
// to its final call. A context answers only while its callback runs.
#include "function_calls.h"
#include "sqlite_objects.h"

namespace lsqlite3 {

namespace {

// Per-group state that SQLite keeps for an aggregate (zeroed on first use).
struct AggregateState {
    // sqlite3_aggregate_context zero-fills its block on first use, so this is false before a
    // group's first step.
    bool created;
    // A registry reference keeping the group's context object alive between steps.
    int contextRef;
};

Context* toContext(lua_State* L, int index) {
    return static_cast<Context*>(luaL_checkudata(L, index, kContextMeta));
}

// sqlite is null outside the callback that owns the context. A context kept by Lua code is then
// rejected here.
Context* checkContext(lua_State* L, int index) {
    Context* ctx = toContext(L, index);
    if (!ctx->sqlite)
        luaL_argerror(L, index, "invalid sqlite context");
    return ctx;
}

// The aggregate-only methods raise an error on scalar contexts.
Context* checkAggregateContext(lua_State* L, int index) {
    Context* ctx = checkContext(L, index);
    if (!ctx->aggregate)
        luaL_error(L, "attempt to call aggregate method from scalar function");
    return ctx;
}

// Pushes a new context object; its one user value holds the aggregate data.
Context* pushNewContext(lua_State* L, FunctionData* function, bool aggregate) {
    // Placement new zero-initializes the fields. The single user value starts as nil and holds the
    // aggregate data.
    auto* ctx = static_cast<Context*>(lua_newuserdatauv(L, sizeof(Context), 1));
    new (ctx) Context{};
    ctx->function = function;
    ctx->aggregate = aggregate;
    luaL_setmetatable(L, kContextMeta);
    return ctx;
}

// One call from SQLite into Lua.
struct FunctionCall {
    sqlite3_context* sqlite;
    int argc;
    sqlite3_value** argv;
    enum class Kind { Scalar, Step, Final } kind;
};

// Closes the context when the callback ends, also when it ends by a Lua error.
class ContextInUse {
public:
    // The context answers only for the lifetime of this object.
    ContextInUse(Context* ctx, sqlite3_context* sqlite) : ctx_(ctx) { ctx_->sqlite = sqlite; }
    ~ContextInUse() { ctx_->sqlite = nullptr; }
    ContextInUse(const ContextInUse&) = delete;
    ContextInUse& operator=(const ContextInUse&) = delete;

private:
    Context* ctx_;
};

// Releases an aggregate group's context reference after its final call, also on error.
class GroupEnd {
public:
    // Declared before ContextInUse in the final branch, so the context is closed before its
    // reference is released.
    GroupEnd(lua_State* L, AggregateState* state) : L_(L), state_(state) {}
    ~GroupEnd() {
        luaL_unref(L_, LUA_REGISTRYINDEX, state_->contextRef);
        state_->created = false;
    }
    GroupEnd(const GroupEnd&) = delete;
    GroupEnd& operator=(const GroupEnd&) = delete;

private:
    lua_State* L_;
    AggregateState* state_;
};

int callTrampoline(lua_State* L) {
    auto* call = static_cast<FunctionCall*>(lua_touserdata(L, 1));
    auto* function = static_cast<FunctionData*>(sqlite3_user_data(call->sqlite));
    // Reserves room for the argument values plus the function, the context and temporaries.
    luaL_checkstack(L, call->argc + 4, "too many arguments");
    if (call->kind == FunctionCall::Kind::Scalar) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function->funcRef);
        // Each scalar call gets a new context. Its sqlite pointer is cleared when the call ends.
        Context* ctx = pushNewContext(L, function, false);
        ContextInUse inUse(ctx, call->sqlite);
        for (int i = 0; i < call->argc; ++i)
            pushSqlValue(L, call->argv[i]);
        // The context is the first argument, followed by the SQL arguments.
        lua_call(L, call->argc + 1, 0);
        return 0;
    }
    auto* state = static_cast<AggregateState*>(sqlite3_aggregate_context(call->sqlite, sizeof(AggregateState)));
    // A null block means SQLite could not allocate. This becomes the SQL function's error.
    if (!state)
        return luaL_error(L, "not enough memory");
    // Also true when the final call comes to an empty group with no steps. The final function then
    // gets a new context whose stepCount is 0.
    if (!state->created) {
        pushNewContext(L, function, true);
        state->contextRef = luaL_ref(L, LUA_REGISTRYINDEX);
        state->created = true;
    }
    const bool final = call->kind == FunctionCall::Kind::Final;
    lua_rawgeti(L, LUA_REGISTRYINDEX, final ? function->finalRef : function->stepRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->contextRef);
    auto* ctx = static_cast<Context*>(lua_touserdata(L, -1));
    // The final call gets only the context. Afterwards the group's reference is released and
    // created is reset.
    if (final) {
        GroupEnd end(L, state);
        ContextInUse inUse(ctx, call->sqlite);
        lua_call(L, 1, 0);
        return 0;
    }
    ContextInUse inUse(ctx, call->sqlite);
    // Counted before the arguments are pushed, so aggregate_count includes the current step.
    ++ctx->stepCount;
    for (int i = 0; i < call->argc; ++i)
        pushSqlValue(L, call->argv[i]);
    lua_call(L, call->argc + 1, 0);
    return 0;
}

// Runs the Lua side protected; a Lua error becomes the SQL function's error.
void runFunction(FunctionCall call) {
    auto* function = static_cast<FunctionData*>(sqlite3_user_data(call.sqlite));
    lua_State* L = ActiveCall::callbackStateFor(function->db);
    // Without a calling Lua state, SQLite gets an error result and Lua is not entered.
    if (!L || !lua_checkstack(L, 4)) {
        sqlite3_result_error(call.sqlite, "the Lua function cannot run: its Lua state is not calling", -1);
        return;
    }
    const int top = lua_gettop(L);
    lua_pushcfunction(L, guarded<callTrampoline>);
    lua_pushlightuserdata(L, &call);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        // A string error becomes the SQL error text, with its length. Any other error object gets
        // a fixed message.
        if (lua_type(L, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* message = lua_tolstring(L, -1, &length);
            sqlite3_result_error(call.sqlite, message, static_cast<int>(length));
        } else {
            sqlite3_result_error(call.sqlite, "(error object is not a string)", -1);
        }
    }
    lua_settop(L, top);
}

int ctxToString(lua_State* L) {
    Context* ctx = toContext(L, 1);
    if (ctx->sqlite)
        lua_pushfstring(L, "sqlite function context (%p)", static_cast<void*>(ctx));
    else
        lua_pushliteral(L, "sqlite function context (closed)");
    return 1;
}

int ctxUserData(lua_State* L) {
    // The user value given at create_function or create_aggregate. It is shared by every call of
    // that function.
    lua_rawgeti(L, LUA_REGISTRYINDEX, checkContext(L, 1)->function->udataRef);
    return 1;
}

int ctxAggregateCount(lua_State* L) {
    lua_pushinteger(L, checkAggregateContext(L, 1)->stepCount);
    return 1;
}

int ctxGetAggregateData(lua_State* L) {
    checkAggregateContext(L, 1);
    // Returns nil until set_aggregate_data stores a value.
    lua_getiuservalue(L, 1, 1);
    return 1;
}

int ctxSetAggregateData(lua_State* L) {
    checkAggregateContext(L, 1);
    // A missing second argument stores nil.
    lua_settop(L, 2);
    lua_setiuservalue(L, 1, 1);
    return 0;
}

int ctxResult(lua_State* L) {
    Context* ctx = checkContext(L, 1);
    // Lua integers become 64-bit integers and floats become doubles. Strings are copied by SQLite
    // (SQLITE_TRANSIENT). Booleans, tables and other types raise an error.
    switch (lua_type(L, 2)) {
    case LUA_TNONE:
    case LUA_TNIL:
        sqlite3_result_null(ctx->sqlite);
        break;
    case LUA_TNUMBER:
        if (lua_isinteger(L, 2))
            sqlite3_result_int64(ctx->sqlite, lua_tointeger(L, 2));
        else
            sqlite3_result_double(ctx->sqlite, lua_tonumber(L, 2));
        break;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, 2, &length);
        sqlite3_result_text64(ctx->sqlite, text, length, SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    default:
        return luaL_error(L, "invalid result type %s", luaL_typename(L, 2));
    }
    return 0;
}

int ctxResultNull(lua_State* L) {
    sqlite3_result_null(checkContext(L, 1)->sqlite);
    return 0;
}

int ctxResultNumber(lua_State* L) {
    Context* ctx = checkContext(L, 1);
    sqlite3_result_double(ctx->sqlite, luaL_checknumber(L, 2));
    return 0;
}

// A 32-bit result: larger values keep their low 32 bits, as C's int conversion does.
int ctxResultInt(lua_State* L) {
    Context* ctx = checkContext(L, 1);
    const lua_Integer value = luaL_checkinteger(L, 2);
    // Example: 4294967301 keeps its low 32 bits and gives 5.
    sqlite3_result_int(ctx->sqlite, static_cast<int>(static_cast<unsigned int>(value)));
    return 0;
}

int ctxResultText(lua_State* L) {
    Context* ctx = checkContext(L, 1);
    size_t length = 0;
    const char* text = checkTextOrNumber(L, 2, &length);
    sqlite3_result_text64(ctx->sqlite, text, length, SQLITE_TRANSIENT, SQLITE_UTF8);
    return 0;
}

int ctxResultBlob(lua_State* L) {
    Context* ctx = checkContext(L, 1);
    size_t length = 0;
    const char* bytes = checkTextOrNumber(L, 2, &length);
    // The bytes are copied by SQLite (SQLITE_TRANSIENT), so the Lua string may be collected
    // afterwards.
    sqlite3_result_blob64(ctx->sqlite, bytes, length, SQLITE_TRANSIENT);
    return 0;
}

int ctxResultError(lua_State* L) {
    Context* ctx = checkContext(L, 1);
    size_t length = 0;
    const char* message = checkTextOrNumber(L, 2, &length);
    // The explicit length keeps the whole message, including any zero bytes.
    sqlite3_result_error(ctx->sqlite, message, static_cast<int>(length));
    return 0;
}

const luaL_Reg kContextMethods[] = {
    {"user_data", guarded<ctxUserData>},
    {"aggregate_count", guarded<ctxAggregateCount>},
    {"get_aggregate_data", guarded<ctxGetAggregateData>},
    {"set_aggregate_data", guarded<ctxSetAggregateData>},
    {"result", guarded<ctxResult>},
    {"result_null", guarded<ctxResultNull>},
    {"result_number", guarded<ctxResultNumber>},
    {"result_double", guarded<ctxResultNumber>},
    {"result_int", guarded<ctxResultInt>},
    {"result_text", guarded<ctxResultText>},
    {"result_blob", guarded<ctxResultBlob>},
    {"result_error", guarded<ctxResultError>},
    {"__tostring", guarded<ctxToString>},
    {nullptr, nullptr},
};

}  // namespace

// Each SQLite entry point packs its arguments into a FunctionCall for runFunction. The final call
// carries no arguments.
void scalarFunction(sqlite3_context* sqlite, int argc, sqlite3_value** argv) {
    runFunction({sqlite, argc, argv, FunctionCall::Kind::Scalar});
}

void aggregateStep(sqlite3_context* sqlite, int argc, sqlite3_value** argv) {
    runFunction({sqlite, argc, argv, FunctionCall::Kind::Step});
}

void aggregateFinal(sqlite3_context* sqlite) {
    runFunction({sqlite, 0, nullptr, FunctionCall::Kind::Final});
}

void registerContext(lua_State* L) {
    newObjectMetatable(L, kContextMeta, kContextMethods);
}

}  // namespace lsqlite3
