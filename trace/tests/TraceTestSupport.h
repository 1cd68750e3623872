// Test fixtures for the trace channel: a private runtime folder, a fake host that records
// the requests it gets, and the console program run as a child process.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "LocalSocket.h"
#include "TraceProtocol.h"

using namespace std::chrono_literals;

// Polls until pred() holds or the limit passes; a generous limit only keeps a broken test
// from hanging, it asserts nothing about speed.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s);

// A fresh folder below $TMPDIR, used as XDG_RUNTIME_DIR for this test process.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string folder;         // the test's own folder
    std::string runtime;        // its runtime folder (0700)
    std::string tracePath() const { return runtime + "/" + trace::kTracePipeName; }
};

// Listens on a host socket and records every request it handles. A host that does not
// answer records the request but keeps the connection open until it is destroyed, like a
// host that hangs.
class FakeHost {
public:
    explicit FakeHost(const std::string& path, bool answers = true);
    ~FakeHost();
    std::vector<trace::HostRequest> requests();
    bool waitForRequests(std::size_t count);

private:
    void serve();

    trace::UniqueFd m_listen;
    bool m_answers;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<trace::HostRequest> m_requests;
    std::vector<trace::UniqueFd> m_unanswered;
};

// The brevcons program with its standard input and output connected to pipes.
class ConsoleProcess {
public:
    // runtimeFolder becomes the child's XDG_RUNTIME_DIR; arguments follow the program name.
    explicit ConsoleProcess(const std::string& runtimeFolder, const std::vector<std::string>& arguments = {});
    ~ConsoleProcess();

    std::string output();
    bool waitForOutput(const std::string& text);
    void type(const std::string& text);  // bytes to its standard input
    void closeInput();
    void signal(int sig);
    // Exit code once it has ended, or -1 when it is still running after the wait.
    int waitForExit(std::chrono::milliseconds limit = 10s);
    bool running();

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_status = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::string m_output;
};

// Path of the console program under test.
const char* brevconsPath();
