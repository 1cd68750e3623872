#include "HostRequestServer.h"

#include <QSocketNotifier>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A sender has this long to deliver its whole frame once connected.
constexpr int kFrameTimeoutMs = 2000;
}  // namespace

HostRequestServer::HostRequestServer(HostRequests& requests, QObject* parent)
    : QObject(parent), m_requests(requests), m_peerCheck(trace::peerIsSameUser) {}

HostRequestServer::~HostRequestServer() {
    m_notifier.reset();
    if (m_listener.valid() && !m_path.empty())
        ::unlink(m_path.c_str());
}

bool HostRequestServer::listen(const std::string& path, std::string* error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
    m_listener = trace::listenAt(path, error);
    if (!m_listener.valid())
        return false;
    m_path = path;
    m_notifier = std::make_unique<QSocketNotifier>(m_listener.get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { serveOne(); });
    return true;
}

void HostRequestServer::serveOne() {
    trace::UniqueFd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid())
        return;
    if (!m_peerCheck || !m_peerCheck(client.get()))
        return;  // another user's process: closed unheard
    trace::HostRequest request;
    if (!trace::readRequest(client.get(), request, kFrameTimeoutMs))
        return;
    try {
        m_requests.handle(request);
    } catch (...) {
        // A request must never end the program.
    }
    // Closing the connection tells the sender that the request has been handled.
}
