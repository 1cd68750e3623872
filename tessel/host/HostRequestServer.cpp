#include "HostRequestServer.h"

#include <QSocketNotifier>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

HostRequestServer::HostRequestServer(HostRequests& requests, QObject* parent)
    : QObject(parent), m_requests(requests), m_peerCheck(trace::peerIsSameUser) {
    m_expiry.setInterval(250);
    QObject::connect(&m_expiry, &QTimer::timeout, this, [this] { dropExpired(); });
}

HostRequestServer::~HostRequestServer() {
    m_notifier.reset();
    m_pending.clear();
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
    trace::UniqueFd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client.valid())
        return;
    if (!m_peerCheck || !m_peerCheck(client.get()))
        return;  // another user's process: closed unheard
    if (m_pending.size() >= kMaxPending)
        m_pending.pop_front();
    m_pending.push_back(Pending{std::move(client), {}, nullptr, std::chrono::steady_clock::now() + kFrameTimeout});
    const auto connection = std::prev(m_pending.end());
    connection->notifier = std::make_unique<QSocketNotifier>(connection->fd.get(), QSocketNotifier::Read);
    QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, this, [this, connection] {
        readFrom(connection);
    });
    if (!m_expiry.isActive())
        m_expiry.start();
    // A sender usually writes its whole frame before we get here.
    readFrom(connection);
}

void HostRequestServer::readFrom(std::list<Pending>::iterator connection) {
    char buffer[4096];
    bool closed = false;
    while (connection->decoder.state() == trace::RequestDecoder::State::NeedMore) {
        const ssize_t n = ::recv(connection->fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;  // the rest comes later
        if (n <= 0) {
            closed = true;
            break;
        }
        connection->decoder.feed(buffer, static_cast<std::size_t>(n));
    }
    // The connection leaves the pending list before its request runs: a script may open a
    // dialog whose event loop serves other connections meanwhile.
    Pending done = std::move(*connection);
    m_pending.erase(connection);
    // This may run inside the notifier's own signal: it goes once that has returned.
    done.notifier->setEnabled(false);
    done.notifier.release()->deleteLater();
    if (closed || done.decoder.state() != trace::RequestDecoder::State::Complete)
        return;
    try {
        m_requests.handle(done.decoder.request());
    } catch (...) {
        // A request must never end the program.
    }
    // Closing the connection (done goes out of scope) tells the sender that the request has
    // been handled.
}

void HostRequestServer::dropExpired() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = it->deadline <= now ? m_pending.erase(it) : std::next(it);
    if (m_pending.empty())
        m_expiry.stop();
}
