// Which Lua thread a callback from SQLite runs on, and the busy count of each database.
#include "sqlite_objects.h"

namespace lsqlite3 {

namespace {
// Top of this thread's chain of live ActiveCall objects, linked through outer_; they must end in
// reverse order of creation, or the chain points at a destroyed object.
thread_local ActiveCall* innermostCall = nullptr;
}

ActiveCall::ActiveCall(Database* db, lua_State* L)
    : db_(db), previous_(db->callbackState), outer_(innermostCall) {
    db_->callbackState = L;
    ++db_->activeCalls;
    innermostCall = this;
}

ActiveCall::~ActiveCall() {
    innermostCall = outer_;
    --db_->activeCalls;
    db_->callbackState = previous_;
}

lua_State* ActiveCall::callbackStateFor(const Database* db) {
    if (db->callbackState)
        return db->callbackState;
    // With no call running on db itself, take the running thread of the innermost active call on a
    // database opened from the same Lua main thread; nullptr when there is none.
    for (ActiveCall* call = innermostCall; call; call = call->outer_)
        if (call->db_->mainThread == db->mainThread)
            return call->db_->callbackState;
    return nullptr;
}

lua_State* mainThreadOf(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main;
}

}  // namespace lsqlite3
