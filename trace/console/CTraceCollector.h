// Serves the trace socket: one reader waits for the next client while one reader per
// connected client takes its text in chunks of at most 511 bytes. Each client's stream is
// read by a parser of its own, and each chunk is handed, whole, to the output.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <condition_variable>
#include <thread>

#include "CCriticalSection.h"
#include "TraceStreamParser.h"

class pipeReader;

// Receiver of the readers' events.
class IPipeDataDest {
public:
    virtual void onConnect() = 0;                               // the waiting reader got a client
    virtual void onDisconnect(pipeReader* reader) = 0;          // a reader ended
    // A zero-terminated chunk from the reader's client; writerIdle: nothing more is queued.
    virtual void onData(pipeReader* reader, const char* chunk, std::size_t length, bool writerIdle) = 0;
    virtual ~IPipeDataDest() = default;
};

// One reader thread: waits for a client on the listening socket, then reads from it.
class pipeReader {
public:
    pipeReader(IPipeDataDest* receiver, int listenFd, CCriticalSection* listLock);
    void start();
    // Ends the reader's connection, if it has one (the collector's list lock held).
    void hangUp();

    std::thread::id threadId;
    TraceStreamParser stream;  // the client's stream so far (used under the output lock)

private:
    static void run(pipeReader* self);
    void setClient(int fd);

    IPipeDataDest* m_receiver;
    int m_listenFd;
    CCriticalSection* m_listLock;  // guards m_clientFd against hangUp
    int m_clientFd = -1;
};

class CTraceCollector : public IPipeDataDest {
public:
    // output receives what the clients' streams carry, one chunk at a time under the output
    // lock. listenFd: the listening trace socket, owned by the caller and kept open while
    // readers may run.
    CTraceCollector(TraceStreamHandler& output, int listenFd);
    // Stops serving (see stop) before it goes.
    ~CTraceCollector() override;

    // Starts a reader that waits for a client (also what onConnect does).
    void startReader();

    void onConnect() override;
    void onDisconnect(pipeReader* reader) override;
    void onData(pipeReader* reader, const char* chunk, std::size_t length, bool writerIdle) override;

    // Runs f under the output lock, so it never lands inside a chunk's output.
    void withOutputLock(const std::function<void()>& f);

    std::size_t readerCount();

    // Stops waiting for clients, hangs up on the connected ones and waits until every
    // reader has ended.
    void stop();

private:
    std::list<pipeReader*> m_readers;
    CCriticalSection m_outputLock;
    CCriticalSection m_listLock;
    TraceStreamHandler& m_output;
    int m_listenFd;
    std::condition_variable_any m_readersGone;  // with the list lock
};
