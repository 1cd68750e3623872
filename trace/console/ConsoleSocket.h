// The trace socket as one console owns it: a lock file keeps a second console from
// taking over a socket that is being served; a socket left by a crashed console is replaced.
#pragma once

#include <string>

#include "LocalSocket.h"

class ConsoleSocket {
public:
    // Takes the lock and listens at socketPath. On failure valid() is false and error()
    // says why; alreadyServed() tells that another console holds the socket.
    explicit ConsoleSocket(std::string socketPath);
    ~ConsoleSocket();
    ConsoleSocket(const ConsoleSocket&) = delete;
    ConsoleSocket& operator=(const ConsoleSocket&) = delete;

    bool valid() const { return m_listen.valid(); }
    bool alreadyServed() const { return m_alreadyServed; }
    const std::string& error() const { return m_error; }
    int listenFd() const { return m_listen.get(); }
    const std::string& path() const { return m_path; }

    // Removes the socket file (the lock goes with the process). Safe in a signal-handling
    // thread and more than once.
    void removeFile();

private:
    std::string m_path;
    trace::UniqueFd m_lock;
    trace::UniqueFd m_listen;
    bool m_alreadyServed = false;
    bool m_owned = false;
    std::string m_error;
};
