// Trace socket readers and the collector that serializes their output.
#include "CTraceCollector.h"

#include <cerrno>
#include <chrono>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LocalSocket.h"
#include "TraceProtocol.h"

pipeReader::pipeReader(IPipeDataDest* receiver, int listenFd, CCriticalSection* listLock)
    : m_receiver(receiver), m_listenFd(listenFd), m_listLock(listLock) {}

void pipeReader::start() {
    // Detached: the reader deletes itself through onDisconnect when its client leaves.
    std::thread thread(run, this);
    threadId = thread.get_id();
    thread.detach();
}

void pipeReader::setClient(int fd) {
    CAutoCriticalSection guard(m_listLock);
    m_clientFd = fd;
}

void pipeReader::hangUp() {
    if (m_clientFd >= 0)
        shutdown(m_clientFd, SHUT_RDWR);
}

void pipeReader::run(pipeReader* self) {
    IPipeDataDest* receiver = self->m_receiver;
    trace::UniqueFd client;
    // Wait for a client of our own user; others are turned away and the wait goes on.
    while (!client.valid()) {
        int fd = accept4(self->m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break;  // the socket is gone: end without starting another reader
        }
        trace::UniqueFd candidate(fd);
        if (trace::peerIsSameUser(fd))
            client = std::move(candidate);
    }
    if (client.valid()) {
        self->setClient(client.get());
        receiver->onConnect();
        char buffer[trace::kReaderChunkBytes + 1];
        for (;;) {
            ssize_t n = read(client.get(), buffer, trace::kReaderChunkBytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            buffer[n] = '\0';
            // Nothing more queued means the writer's last write has been read whole: a
            // command at its end is complete.
            int queued = 0;
            const bool idle = ioctl(client.get(), FIONREAD, &queued) != 0 || queued == 0;
            receiver->onData(self, buffer, static_cast<std::size_t>(n), idle);
        }
        self->setClient(-1);
        client.reset();
    }
    receiver->onDisconnect(self);  // deletes self
}

CTraceCollector::CTraceCollector(TraceStreamHandler& output, int listenFd)
    : m_output(output), m_listenFd(listenFd) {}

CTraceCollector::~CTraceCollector() {
    stop();
}

void CTraceCollector::startReader() {
    // The list lock is held until the thread's id is stored, so that a reader that ends at
    // once cannot delete itself before start() is done with it.
    CAutoCriticalSection guard(&m_listLock);
    auto* reader = new pipeReader(this, m_listenFd, &m_listLock);
    m_readers.push_back(reader);
    reader->start();
}

void CTraceCollector::onConnect() {
    startReader();
}

void CTraceCollector::onDisconnect(pipeReader* reader) {
    {
        // A command the client sent last, with nothing after it, is carried out.
        CAutoCriticalSection output(&m_outputLock);
        reader->stream.endOfData(m_output);
    }
    CAutoCriticalSection guard(&m_listLock);
    m_readers.remove(reader);
    delete reader;
    m_readersGone.notify_all();
}

void CTraceCollector::onData(pipeReader* reader, const char* chunk, std::size_t length, bool writerIdle) {
    CAutoCriticalSection guard(&m_outputLock);
    reader->stream.feed(std::string_view(chunk, length), m_output);
    if (writerIdle)
        reader->stream.endOfData(m_output);
}

void CTraceCollector::withOutputLock(const std::function<void()>& f) {
    CAutoCriticalSection guard(&m_outputLock);
    f();
}

std::size_t CTraceCollector::readerCount() {
    CAutoCriticalSection guard(&m_listLock);
    return m_readers.size();
}

void CTraceCollector::stop() {
    // Wakes the reader blocked in accept; a connected reader then may start no other.
    shutdown(m_listenFd, SHUT_RDWR);
    CAutoCriticalSection guard(&m_listLock);
    // Repeated, since a reader may have accepted its client just before the shutdown.
    while (!m_readers.empty()) {
        for (pipeReader* reader : m_readers)
            reader->hangUp();
        m_readersGone.wait_for(m_listLock, std::chrono::milliseconds(50));
    }
}
