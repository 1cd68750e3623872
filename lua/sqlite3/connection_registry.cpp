// Process-wide record of the connections opened by this module and of their wrappers.
#include "connection_registry.h"

#include <atomic>
#include <tuple>

namespace lsqlite3 {

namespace {

// The open connections for interruptAll, which runs in signal handlers: a fixed table,
// constant-initialized, read without a lock. Connections beyond its size are not interrupted.
std::atomic<sqlite3*> g_interruptSlots[256];

}  // namespace

// Orders by kind, then number, then name, so two Installed values count as the same key only when
// all three fields match.
bool Installed::operator<(const Installed& other) const {
    return std::tie(kind, number, name) < std::tie(other.kind, other.number, other.name);
}

ConnectionRegistry& ConnectionRegistry::instance() {
    static ConnectionRegistry registry;
    return registry;
}

// Starts the wrapper count at 1 and clears the owners, even for a connection already present; the
// connection takes the first empty interrupt slot, and none when all 256 are in use.
void ConnectionRegistry::add(sqlite3* connection) {
    std::lock_guard lock(mutex_);
    connections_[connection] = Entry{1, {}};
    for (auto& slot : g_interruptSlots) {
        sqlite3* empty = nullptr;
        if (slot.compare_exchange_strong(empty, connection))
            break;
    }
}

// A connection that is not registered cannot gain a wrapper, so the caller gets false.
bool ConnectionRegistry::retain(sqlite3* connection) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection);
    if (it == connections_.end())
        return false;
    ++it->second.wrappers;
    return true;
}

// Returns true only for the last wrapper, or for an unknown connection: after add and one retain,
// the first release leaves 1 and returns false, the second erases the entry, frees its slot and
// returns true.
bool ConnectionRegistry::release(sqlite3* connection) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection);
    if (it == connections_.end())
        return true;
    if (--it->second.wrappers > 0)
        return false;
    connections_.erase(it);
    for (auto& slot : g_interruptSlots) {
        sqlite3* expected = connection;
        if (slot.compare_exchange_strong(expected, nullptr))
            break;
    }
    return true;
}

// Takes no lock and only loads slots, so it can run while another thread adds or releases
// connections.
void ConnectionRegistry::interruptAll() noexcept {
    for (auto& slot : g_interruptSlots)
        if (sqlite3* connection = slot.load())
            sqlite3_interrupt(connection);
}

// A later owner for the same Installed replaces the earlier one; an unregistered connection is
// ignored.
void ConnectionRegistry::setOwner(sqlite3* connection, const Installed& what, const void* owner) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection);
    if (it != connections_.end())
        it->second.owners[what] = owner;
}

// Removes and returns only the entries whose owner matches; entries of other owners stay
// registered.
std::vector<Installed> ConnectionRegistry::takeOwned(sqlite3* connection, const void* owner) {
    std::lock_guard lock(mutex_);
    std::vector<Installed> owned;
    auto it = connections_.find(connection);
    if (it == connections_.end())
        return owned;
    auto& owners = it->second.owners;
    for (auto entry = owners.begin(); entry != owners.end();) {
        if (entry->second == owner) {
            owned.push_back(entry->first);
            entry = owners.erase(entry);
        } else {
            ++entry;
        }
    }
    return owned;
}

}  // namespace lsqlite3
