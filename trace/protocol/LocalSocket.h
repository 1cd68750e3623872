// The per-user runtime folder and the Unix-domain sockets in it that carry the trace stream
// and host requests between Tessel, BrevCons and the sibling CAD program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "TraceProtocol.h"

namespace trace {

// $XDG_RUNTIME_DIR, else "tessel-<uid>" in the temp folder ($TMPDIR, else /tmp). The folder is
// created with mode 0700 when missing; one owned by another user, or that is not a real
// folder, is refused (empty result, reason in *error).
std::string runtimeFolder(std::string* error = nullptr);

// Full path of the socket with the given name in the runtime folder; empty on failure.
std::string socketPath(std::string_view name, std::string* error = nullptr);

// Owns a file descriptor; closes it on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// Stream connection to the socket at path; invalid when nobody listens there.
UniqueFd connectTo(const std::string& path);

// Listening socket bound at path (the file must not exist). Invalid on failure, reason in *error.
UniqueFd listenAt(const std::string& path, std::string* error = nullptr);

// True when the connected peer runs as the same user as this process.
bool peerIsSameUser(int fd);

// Writes all bytes, retrying after interruptions; on a socket it never raises SIGPIPE.
// Also takes descriptors that are not sockets. False on failure.
bool writeAll(int fd, const char* data, std::size_t size);

// Sends one host request to the socket at path and waits until the receiver has handled it
// and closed the connection, at most timeoutMs milliseconds (negative: no limit).
// False when nobody listens there or the exchange fails.
bool sendRequest(const std::string& path, std::uint32_t code, std::uint32_t sender,
                 std::string_view text, int timeoutMs = -1);

// The same on a connection already made.
bool exchangeRequest(int fd, std::uint32_t code, std::uint32_t sender, std::string_view text,
                     int timeoutMs = -1);

// Reads one request frame from a connected socket, at most timeoutMs milliseconds
// (negative: no limit). False when the frame is incomplete or invalid.
bool readRequest(int fd, HostRequest& request, int timeoutMs = -1, std::string* error = nullptr);

}  // namespace trace
