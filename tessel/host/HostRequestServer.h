// Serves host requests on the socket "Tessel-CLASS-V6" in the runtime folder, inside the GUI
// event loop: one request per connection, from peers of the same user only. The sender waits
// until the request has been handled and the connection closed.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "HostRequests.h"
#include "LocalSocket.h"

class QSocketNotifier;

class HostRequestServer : public QObject {
public:
    explicit HostRequestServer(HostRequests& requests, QObject* parent = nullptr);
    ~HostRequestServer() override;

    // Listens at path (a leftover socket file there is replaced: the caller holds the
    // single-instance lock). False on failure, reason in *error.
    bool listen(const std::string& path, std::string* error = nullptr);

    // Decides whether a connected peer may send requests (default: same user).
    void setPeerCheck(std::function<bool(int fd)> check) { m_peerCheck = std::move(check); }

    const std::string& path() const { return m_path; }

    // Accepts one waiting connection and handles its request.
    void serveOne();

private:
    HostRequests& m_requests;
    trace::UniqueFd m_listener;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<bool(int)> m_peerCheck;
    std::string m_path;
};
