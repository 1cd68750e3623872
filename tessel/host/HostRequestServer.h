// Serves host requests on the socket "Tessel-CLASS-V6" in the runtime folder, inside the GUI
// event loop: one request per connection, from peers of the same user only. The sender waits
// until the request has been handled and the connection closed. Frames are read as their
// bytes arrive, so a sender that stalls halfway holds nobody up: the event loop and the other
// senders go on, and the stalled connection is dropped after its time is up.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "HostRequests.h"
#include "LocalSocket.h"
#include "TraceProtocol.h"

class QSocketNotifier;

class HostRequestServer : public QObject {
public:
    // A sender has this long to deliver its whole frame once connected.
    static constexpr std::chrono::milliseconds kFrameTimeout{2000};
    // Connections still delivering their frame; the oldest is dropped for a new one beyond it.
    static constexpr std::size_t kMaxPending = 64;

    explicit HostRequestServer(HostRequests& requests, QObject* parent = nullptr);
    ~HostRequestServer() override;

    // Listens at path (a leftover socket file there is replaced: the caller holds the
    // single-instance lock). False on failure, reason in *error.
    bool listen(const std::string& path, std::string* error = nullptr);

    // Decides whether a connected peer may send requests (default: same user).
    void setPeerCheck(std::function<bool(int fd)> check) { m_peerCheck = std::move(check); }

    const std::string& path() const { return m_path; }
    std::size_t pendingConnections() const { return m_pending.size(); }

    // Accepts one waiting connection; its request is handled once its frame is complete.
    void serveOne();

private:
    struct Pending {
        trace::UniqueFd fd;
        trace::RequestDecoder decoder;
        std::unique_ptr<QSocketNotifier> notifier;
        std::chrono::steady_clock::time_point deadline;
    };
    // Reads what the connection has sent; handles the request once the frame is complete.
    void readFrom(std::list<Pending>::iterator connection);
    void dropExpired();

    HostRequests& m_requests;
    trace::UniqueFd m_listener;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<bool(int)> m_peerCheck;
    std::string m_path;
    std::list<Pending> m_pending;
    QTimer m_expiry;
};
