/*
 * Holds an exclusive non-blocking flock on a lock file, whose descriptor stays open until
 * destruction so the lock lasts.
 */
#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

SingleInstance::SingleInstance(const std::string& folder) {
    if (folder.empty())
        return;
    const std::string path = folder + "/" + kLockName;
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return;
    // Only EWOULDBLOCK clears m_first; other flock errors leave it true.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        m_first = errno != EWOULDBLOCK;
}

SingleInstance::~SingleInstance() {
    if (m_fd >= 0)
        ::close(m_fd);
}
