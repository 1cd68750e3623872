// Single owner of the trace socket.
#include "ConsoleSocket.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ConsoleSocket::ConsoleSocket(std::string socketPath) : m_path(std::move(socketPath)) {
    const std::string lockPath = m_path + ".lock";
    // O_NOFOLLOW makes the open fail when the lock path is a symbolic link.
    m_lock.reset(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!m_lock.valid()) {
        m_error = "cannot open " + lockPath + ": " + std::strerror(errno);
        return;
    }
    // The lock is non-blocking: EWOULDBLOCK means another process already holds it, which is
    // reported through alreadyServed.
    if (flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0) {
        m_alreadyServed = errno == EWOULDBLOCK;
        m_error = m_alreadyServed ? "another BrevCons is serving " + m_path
                                  : "cannot lock " + lockPath + ": " + std::strerror(errno);
        return;
    }
    // We hold the lock, so a socket file still there was left by a console that died.
    if (unlink(m_path.c_str()) != 0 && errno != ENOENT) {
        m_error = "cannot replace " + m_path + ": " + std::strerror(errno);
        return;
    }
    m_listen = trace::listenAt(m_path, &m_error);
    // The file is marked as ours only when listening succeeded, so removeFile deletes it only in
    // that case.
    m_owned = m_listen.valid();
}

ConsoleSocket::~ConsoleSocket() {
    removeFile();
}

void ConsoleSocket::removeFile() {
    if (m_owned) {
        // Cleared before the unlink, so a second call does nothing.
        m_owned = false;
        unlink(m_path.c_str());
    }
}
