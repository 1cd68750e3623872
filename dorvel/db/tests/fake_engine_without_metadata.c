/* A working engine library that lacks sqlite3_table_column_metadata: each entry point it has
 * forwards to the system engine, loaded privately. */
#include <sqlite3.h>

#include <dlfcn.h>
#include <stddef.h>

/* Looks a symbol up in the system engine library. The library is opened with RTLD_LOCAL, so its
   symbols do not enter the global namespace and do not replace this library's own. Returns NULL if
   either the open or the lookup fails. */
static void *realEngine(const char *name)
{
    /* Kept after the first successful dlopen; a failed dlopen leaves it null, so the open is tried
       again on the next call. */
    static void *handle;
    if (!handle)
        handle = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    return handle ? dlsym(handle, name) : NULL;
}

/* Casts the looked-up address to the type of this file's function of the same name, using the GCC
   __typeof__ extension, and #name gives the string for dlsym. Example: REAL(sqlite3_step) yields
   an int (*)(sqlite3_stmt *) found under "sqlite3_step". */
#define REAL(name) ((__typeof__(&name))realEngine(#name))

/* Each wrapper passes its arguments through unchanged and returns the real engine's result. */
const char *sqlite3_libversion(void) { return REAL(sqlite3_libversion)(); }
int sqlite3_open(const char *f, sqlite3 **db) { return REAL(sqlite3_open)(f, db); }
int sqlite3_close(sqlite3 *db) { return REAL(sqlite3_close)(db); }
int sqlite3_busy_timeout(sqlite3 *db, int ms) { return REAL(sqlite3_busy_timeout)(db, ms); }
int sqlite3_exec(sqlite3 *db, const char *sql, int (*cb)(void *, int, char **, char **), void *arg,
                 char **err)
{
    return REAL(sqlite3_exec)(db, sql, cb, arg, err);
}
void sqlite3_free(void *p) { REAL(sqlite3_free)(p); }
int sqlite3_changes(sqlite3 *db) { return REAL(sqlite3_changes)(db); }
int sqlite3_errcode(sqlite3 *db) { return REAL(sqlite3_errcode)(db); }
const char *sqlite3_errmsg(sqlite3 *db) { return REAL(sqlite3_errmsg)(db); }
int sqlite3_prepare_v2(sqlite3 *db, const char *sql, int n, sqlite3_stmt **stmt, const char **tail)
{
    return REAL(sqlite3_prepare_v2)(db, sql, n, stmt, tail);
}
int sqlite3_step(sqlite3_stmt *s) { return REAL(sqlite3_step)(s); }
int sqlite3_finalize(sqlite3_stmt *s) { return REAL(sqlite3_finalize)(s); }
int sqlite3_column_count(sqlite3_stmt *s) { return REAL(sqlite3_column_count)(s); }
int sqlite3_column_type(sqlite3_stmt *s, int c) { return REAL(sqlite3_column_type)(s, c); }
const unsigned char *sqlite3_column_text(sqlite3_stmt *s, int c) { return REAL(sqlite3_column_text)(s, c); }
int sqlite3_column_int(sqlite3_stmt *s, int c) { return REAL(sqlite3_column_int)(s, c); }
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt *s, int c) { return REAL(sqlite3_column_int64)(s, c); }
double sqlite3_column_double(sqlite3_stmt *s, int c) { return REAL(sqlite3_column_double)(s, c); }
int sqlite3_column_bytes(sqlite3_stmt *s, int c) { return REAL(sqlite3_column_bytes)(s, c); }
/* This library defines no sqlite3_table_column_metadata, so a lookup of that name in it finds
   nothing. */
int sqlite3_bind_parameter_index(sqlite3_stmt *s, const char *n) { return REAL(sqlite3_bind_parameter_index)(s, n); }
