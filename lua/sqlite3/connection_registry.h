// Process-wide record of the connections opened by this module. Several database objects (from
// db:get_ptr/sqlite3.open_ptr, possibly in different Lua states) may wrap one connection: the
// connection is closed with its last wrapper, and the callbacks a wrapper installed are removed
// when that wrapper goes, so SQLite never calls into a closed object or state.
#pragma once

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lsqlite3 {

// Something a wrapper installed on the shared connection.
struct Installed {
    enum class Kind { Hook, Function, Collation } kind;
    int number;        // hook index, or the argument count of a function
    std::string name;  // function or collation name (lower case)
    bool operator<(const Installed& other) const;
};

class ConnectionRegistry {
public:
    static ConnectionRegistry& instance();

    // A connection just opened by this module, with its first wrapper.
    void add(sqlite3* connection);
    // One more wrapper of a known connection; false when the pointer is not one of ours.
    bool retain(sqlite3* connection);
    // One wrapper less; true when it was the last (the caller then closes the connection).
    bool release(sqlite3* connection);
    // Records `owner` as the wrapper whose callback is now installed under `what`.
    void setOwner(sqlite3* connection, const Installed& what, const void* owner);
    // Removes and returns what `owner` still has installed.
    std::vector<Installed> takeOwned(sqlite3* connection, const void* owner);

    // Interrupts the statements running on every open connection (sqlite3_interrupt). Safe in
    // a signal handler: it takes no lock and reads only a fixed table of atomic slots, which
    // add and release keep; a connection is out of the table before it is closed.
    static void interruptAll() noexcept;

private:
    struct Entry {
        int wrappers = 0;
        std::map<Installed, const void*> owners;
    };
    std::mutex mutex_;
    std::map<sqlite3*, Entry> connections_;
};

}  // namespace lsqlite3
