// The online-backup object (":sqlite3:bu"): copies one database of a connection into another.
#include <climits>

#include "sqlite_objects.h"

namespace lsqlite3 {

namespace {

// Accepts a backup whose handle is already null, unlike checkBackup, so that __gc can run on a
// finished backup.
Backup* toBackup(lua_State* L, int index) {
    return static_cast<Backup*>(luaL_checkudata(L, index, kBackupMeta));
}

// A finished backup has a null handle, so finishBackup runs at most once per object even after an
// explicit finish.
int buGc(lua_State* L) {
    Backup* backup = toBackup(L, 1);
    if (backup->handle)
        finishBackup(backup);
    return 0;
}

int buStep(lua_State* L) {
    Backup* backup = checkBackup(L, 1);
    const lua_Integer pages = luaL_checkinteger(L, 2);
    // Clamps the Lua integer into an int: 5000000000 becomes INT_MAX, and any negative value, such
    // as -7, becomes -1, which sqlite3_backup_step takes as copying all remaining pages.
    const int count = pages > INT_MAX ? INT_MAX : pages < 0 ? -1 : static_cast<int>(pages);
    // Both connections' busy handlers may run while pages are copied.
    ActiveCall target(backup->target, L);
    // Declared after target so it is destroyed first, which keeps this thread's ActiveCall chain
    // in stack order.
    ActiveCall source(backup->source, L);
    lua_pushinteger(L, sqlite3_backup_step(backup->handle, count));
    return 1;
}

int buRemaining(lua_State* L) {
    lua_pushinteger(L, sqlite3_backup_remaining(checkBackup(L, 1)->handle));
    return 1;
}

int buPageCount(lua_State* L) {
    lua_pushinteger(L, sqlite3_backup_pagecount(checkBackup(L, 1)->handle));
    return 1;
}

int buFinish(lua_State* L) {
    lua_pushinteger(L, finishBackup(checkBackup(L, 1)));
    return 1;
}

const luaL_Reg kBackupMethods[] = {
    {"step", guarded<buStep>},
    {"remaining", guarded<buRemaining>},
    {"pagecount", guarded<buPageCount>},
    {"finish", guarded<buFinish>},
    {"__gc", guarded<buGc>},
    {nullptr, nullptr},
};

}  // namespace

// sqlite3.backup_init(target_db, target_name, source_db, source_name): a backup object, or no
// value with the error left on the target connection.
int backupInit(lua_State* L) {
    Database* target = checkDatabase(L, 1);
    const char* targetName = luaL_checkstring(L, 2);
    Database* source = checkDatabase(L, 3);
    const char* sourceName = luaL_checkstring(L, 4);
    // The two user values hold the target and source database userdata, so the raw Database
    // pointers stored in the backup stay valid while the backup lives.
    auto* backup = static_cast<Backup*>(lua_newuserdatauv(L, sizeof(Backup), 2));
    new (backup) Backup{};
    luaL_setmetatable(L, kBackupMeta);
    lua_pushvalue(L, 1);
    lua_setiuservalue(L, -2, 1);
    lua_pushvalue(L, 3);
    lua_setiuservalue(L, -2, 2);
    // Removes the backup from both sets; used when an insert throws or the SQLite call fails, so
    // neither database keeps a pointer to this object.
    auto forget = [&] {
        target->backups.erase(backup);
        source->backups.erase(backup);
    };
    try {
        target->backups.insert(backup);
        source->backups.insert(backup);
    } catch (...) {
        forget();
        throw;
    }
    // target and source are set only after success; on failure the handle stays null, so
    // checkBackup rejects the object and __gc skips it.
    backup->handle = sqlite3_backup_init(target->handle, targetName, source->handle, sourceName);
    if (!backup->handle) {
        forget();
        return 0;
    }
    backup->target = target;
    backup->source = source;
    return 1;
}

Backup* checkBackup(lua_State* L, int index) {
    Backup* backup = toBackup(L, index);
    if (!backup->handle)
        luaL_argerror(L, index, "attempt to use closed sqlite database backup");
    return backup;
}

// Needs a non-null handle; clearing the handle and both pointers afterwards makes later method
// calls fail in checkBackup.
int finishBackup(Backup* backup) {
    const int rc = sqlite3_backup_finish(backup->handle);
    backup->target->backups.erase(backup);
    backup->source->backups.erase(backup);
    backup->handle = nullptr;
    backup->target = nullptr;
    backup->source = nullptr;
    return rc;
}

void registerBackup(lua_State* L) {
    newObjectMetatable(L, kBackupMeta, kBackupMethods);
}

}  // namespace lsqlite3
