// Runtime folder and Unix-domain socket helpers.
#include "LocalSocket.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace trace {

namespace {

// Callers may pass a null error pointer, as the public functions do by default; the message is
// then dropped.
void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// Milliseconds left until deadline; -1 means no limit.
int remainingMs(std::chrono::steady_clock::time_point deadline, bool limited) {
    if (!limited)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline that has already passed gives 0, not a negative number. poll then returns at once
    // instead of waiting without limit, so a wait that is 30 ms late polls for 0 ms.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The address is zeroed first. An empty path is refused, and so is a path with sizeof sun_path
// characters or more, because the copy includes the terminating zero.
bool fillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

std::string runtimeFolder(std::string* error) {
    const uid_t uid = getuid();
    std::string folder;
    bool fallback = false;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        folder = xdg;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessel-" + std::to_string(uid);
        fallback = true;
    }
    // Trailing slashes are dropped so that "/run/user/1000/" does not give a doubled slash in
    // socket paths. The size check keeps "/" itself.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();

    // EEXIST is accepted because an existing folder is checked below like a new one.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        setError(error, "cannot create the runtime folder " + folder + ": " + std::strerror(errno));
        return {};
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link placed at this path fails the folder test
    // below.
    if (lstat(folder.c_str(), &st) != 0) {
        setError(error, "cannot read the runtime folder " + folder + ": " + std::strerror(errno));
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        setError(error, "the runtime folder " + folder + " is not a folder");
        return {};
    }
    if (st.st_uid != uid) {
        setError(error, "the runtime folder " + folder + " belongs to another user");
        return {};
    }
    // A folder we made in the shared temp folder must stay private.
    if (fallback && (st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        setError(error, "cannot make the runtime folder " + folder + " private");
        return {};
    }
    return folder;
}

std::string socketPath(std::string_view name, std::string* error) {
    // This creates and checks the runtime folder again each time it is called.
    std::string folder = runtimeFolder(error);
    if (folder.empty())
        return {};
    std::string path = folder + "/" + std::string(name);
    // This is the same bound fillAddress applies, so a path returned here is accepted by connectTo
    // and listenAt.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        setError(error, "socket path too long: " + path);
        return {};
    }
    return path;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Any descriptor held here is closed before the other's is taken over; the other is left at
    // -1.
    if (this != &other)
        reset(other.release());
    return *this;
}

// Gives up ownership without closing; the caller must close the descriptor it gets.
int UniqueFd::release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

// With the default -1 this only closes the current descriptor and leaves the object invalid.
void UniqueFd::reset(int fd) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

UniqueFd connectTo(const std::string& path) {
    sockaddr_un addr;
    if (!fillAddress(path, addr))
        return {};
    // SOCK_CLOEXEC keeps the descriptor out of programs this process starts. On each early return
    // below, the UniqueFd closes the socket.
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return {};
    int rc;
    do {
        rc = connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return {};
    return fd;
}

UniqueFd listenAt(const std::string& path, std::string* error) {
    sockaddr_un addr;
    if (!fillAddress(path, addr)) {
        setError(error, "bad socket path: " + path);
        return {};
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        setError(error, std::string("socket: ") + std::strerror(errno));
        return {};
    }
    // bind fails when a file already exists at path, so a stale socket file must be removed first.
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        setError(error, "cannot bind " + path + ": " + std::strerror(errno));
        return {};
    }
    if (listen(fd.get(), SOMAXCONN) != 0) {
        setError(error, "cannot listen on " + path + ": " + std::strerror(errno));
        return {};
    }
    return fd;
}

bool peerIsSameUser(int fd) {
    ucred cred {};
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the peer's credentials as of connect. If it cannot be read, the peer is
    // treated as another user.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == getuid();
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE. On a
        // non-socket, send fails with ENOTSOCK and write is used instead.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd, data, size);  // a terminal, file or pipe
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Partial writes advance through the buffer until every byte is out.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool sendRequest(const std::string& path, std::uint32_t code, std::uint32_t sender,
                 std::string_view text, int timeoutMs) {
    UniqueFd fd = connectTo(path);
    // The connection is closed when fd leaves scope, after the exchange.
    return fd.valid() && exchangeRequest(fd.get(), code, sender, text, timeoutMs);
}

bool exchangeRequest(int fd, std::uint32_t code, std::uint32_t sender, std::string_view text,
                     int timeoutMs) {
    const std::string frame = encodeRequest(code, sender, text);
    if (!writeAll(fd, frame.data(), frame.size()))
        return false;
    // Synchronous like a sent window message: wait until the receiver closes its end.
    const bool limited = timeoutMs >= 0;
    // The deadline is fixed once, so retries after EINTR share one time budget. Without a limit it
    // goes unused, because remainingMs returns -1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    char sink[256];
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        int rc = poll(&p, 1, remainingMs(deadline, limited));
        if (rc < 0 && errno == EINTR)
            continue;
        // 0 means the time ran out; negative is any other poll error.
        if (rc <= 0)
            return false;
        // Whatever the receiver sends back is read into sink and thrown away. Only its closing the
        // connection (recv 0) counts as success.
        ssize_t n = recv(fd, sink, sizeof sink, 0);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool readRequest(int fd, HostRequest& request, int timeoutMs, std::string* error) {
    RequestDecoder decoder;
    const bool limited = timeoutMs >= 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    char buffer[4096];
    // The decoder is fed until it reports Complete or Invalid. Bytes after the frame in the same
    // recv are ignored, since feed's count is not used.
    while (decoder.state() == RequestDecoder::State::NeedMore) {
        pollfd p {fd, POLLIN, 0};
        int rc = poll(&p, 1, remainingMs(deadline, limited));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0) {
            setError(error, rc == 0 ? "request timed out" : std::strerror(errno));
            return false;
        }
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A peer that closes before the frame is whole gives "request incomplete".
        if (n <= 0) {
            setError(error, "request incomplete");
            return false;
        }
        decoder.feed(buffer, static_cast<std::size_t>(n));
    }
    if (decoder.state() == RequestDecoder::State::Invalid) {
        setError(error, decoder.error());
        return false;
    }
    request = decoder.request();
    return true;
}

}  // namespace trace
