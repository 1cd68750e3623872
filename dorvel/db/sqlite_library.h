// Run-time binding of the SQLite engine: the table of entry points and the library that fills it.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <QStringList>

namespace dorvel::db {

// The engine's entry points in binding order. The program never links the engine: every call
// goes through this table, so a newer engine dropped beside the program takes effect. The last
// two tell whether a transaction is open and close a connection whose statements are still
// prepared; an engine without them gets the older behaviour (no question, plain close).
#define DORVEL_SQLITE_ENTRY_POINTS(X)                                                              \
    X(sqlite3_libversion) X(sqlite3_close) X(sqlite3_exec) X(sqlite3_last_insert_rowid)            \
    X(sqlite3_changes) X(sqlite3_total_changes) X(sqlite3_interrupt) X(sqlite3_complete)           \
    X(sqlite3_busy_handler) X(sqlite3_busy_timeout) X(sqlite3_free) X(sqlite3_open)                \
    X(sqlite3_errcode) X(sqlite3_errmsg) X(sqlite3_prepare) X(sqlite3_prepare_v2)                  \
    X(sqlite3_bind_double) X(sqlite3_bind_int) X(sqlite3_bind_int64) X(sqlite3_bind_null)          \
    X(sqlite3_bind_text) X(sqlite3_bind_blob) X(sqlite3_column_count) X(sqlite3_column_name)       \
    X(sqlite3_column_decltype) X(sqlite3_step) X(sqlite3_data_count) X(sqlite3_column_blob)        \
    X(sqlite3_column_bytes) X(sqlite3_column_double) X(sqlite3_column_int)                         \
    X(sqlite3_column_int64) X(sqlite3_column_text) X(sqlite3_column_type) X(sqlite3_finalize)      \
    X(sqlite3_reset) X(sqlite3_create_function) X(sqlite3_aggregate_count) X(sqlite3_value_blob)   \
    X(sqlite3_value_bytes) X(sqlite3_value_double) X(sqlite3_value_int) X(sqlite3_value_int64)     \
    X(sqlite3_value_text) X(sqlite3_value_type) X(sqlite3_aggregate_context) X(sqlite3_user_data)  \
    X(sqlite3_get_auxdata) X(sqlite3_set_auxdata) X(sqlite3_result_blob)                           \
    X(sqlite3_result_double) X(sqlite3_result_error) X(sqlite3_result_int)                         \
    X(sqlite3_result_int64) X(sqlite3_result_null) X(sqlite3_result_text)                          \
    X(sqlite3_result_value) X(sqlite3_create_collation) X(sqlite3_collation_needed)                \
    X(sqlite3_bind_parameter_count) X(sqlite3_bind_parameter_name)                                 \
    X(sqlite3_bind_parameter_index) X(sqlite3_table_column_metadata) X(sqlite3_get_table)          \
    X(sqlite3_free_table) X(sqlite3_blob_open) X(sqlite3_blob_close) X(sqlite3_blob_read)          \
    X(sqlite3_blob_write) X(sqlite3_blob_bytes) X(sqlite3_next_stmt) X(sqlite3_sql)                \
    X(sqlite3_column_database_name) X(sqlite3_column_database_name16)                              \
    X(sqlite3_column_origin_name) X(sqlite3_column_origin_name16) X(sqlite3_column_table_name)     \
    X(sqlite3_column_table_name16) X(sqlite3_extended_errcode)                                     \
    X(sqlite3_get_autocommit) X(sqlite3_close_v2)

// One pointer per entry point; an entry point the library lacks stays null.
struct SQLiteEntryPoints {
#define DORVEL_SQLITE_MEMBER(name) decltype(&::name) name = nullptr;
    DORVEL_SQLITE_ENTRY_POINTS(DORVEL_SQLITE_MEMBER)
#undef DORVEL_SQLITE_MEMBER
};

// Number of entry points in the table (81).
int SQLiteEntryPointCount();
// Name of entry point number index, in binding order.
const char *SQLiteEntryPointName(int index);

// One engine library loaded into the process and its bound entry points. The library is
// released when the object goes away (for the program's own binding: at exit).
class SQLiteLibrary {
public:
    SQLiteLibrary() = default;
    ~SQLiteLibrary();
    SQLiteLibrary(const SQLiteLibrary &) = delete;
    SQLiteLibrary &operator=(const SQLiteLibrary &) = delete;

    // Finds and loads fileName, binds every entry point it has. A path (a name holding "/")
    // is used when it names a file; otherwise the file of that name beside the running
    // program; otherwise the name goes to the system loader's search. Does nothing once loaded.
    // True when the library is ready (it has sqlite3_bind_parameter_index).
    bool load(const QString &fileName);
    bool isLoaded() const { return loaded_; }
    const SQLiteEntryPoints &entryPoints() const { return entryPoints_; }
    // Names of the entry points that the loaded library lacks, in binding order.
    QStringList missingEntryPoints() const;
    // The path or name that the library was loaded from (empty when none was loaded).
    QString loadedFrom() const { return loadedFrom_; }

private:
    void *handle_ = nullptr;
    bool loaded_ = false;
    QString loadedFrom_;
    SQLiteEntryPoints entryPoints_;
};

// The folder of the running program (without trailing slash), from /proc/self/exe.
QString ProgramFolder();

// The program's binding: LoadSQLiteLibrary binds the library once; SQLiteLibraryLoaded tells
// whether that worked; SQLite() is the table that every routine of the data layer calls through.
bool LoadSQLiteLibrary(const QString &fileName);
bool SQLiteLibraryLoaded();
const SQLiteEntryPoints &SQLite();

// Makes another loaded library the one that SQLite() answers (null restores the program's own
// binding); returns the previous one. Lets tests run the data layer on a substitute engine.
SQLiteLibrary *SetActiveSQLiteLibrary(SQLiteLibrary *library);

// The file name of the engine library on this platform.
inline constexpr const char *SQLiteLibraryFileName = "libsqlite3.so.0";

} // namespace dorvel::db
