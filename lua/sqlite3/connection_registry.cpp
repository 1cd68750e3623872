// Process-wide record of the connections opened by this module and of their wrappers.
#include "connection_registry.h"

#include <tuple>

namespace lsqlite3 {

bool Installed::operator<(const Installed& other) const {
    return std::tie(kind, number, name) < std::tie(other.kind, other.number, other.name);
}

ConnectionRegistry& ConnectionRegistry::instance() {
    static ConnectionRegistry registry;
    return registry;
}

void ConnectionRegistry::add(sqlite3* connection) {
    std::lock_guard lock(mutex_);
    connections_[connection] = Entry{1, {}};
}

bool ConnectionRegistry::retain(sqlite3* connection) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection);
    if (it == connections_.end())
        return false;
    ++it->second.wrappers;
    return true;
}

bool ConnectionRegistry::release(sqlite3* connection) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection);
    if (it == connections_.end())
        return true;
    if (--it->second.wrappers > 0)
        return false;
    connections_.erase(it);
    return true;
}

void ConnectionRegistry::setOwner(sqlite3* connection, const Installed& what, const void* owner) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection);
    if (it != connections_.end())
        it->second.owners[what] = owner;
}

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
