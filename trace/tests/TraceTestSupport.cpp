// Test fixtures for the trace channel.
#include "TraceTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The parent's environment is copied into the console child, with XDG_RUNTIME_DIR replaced.
extern char** environ;

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    // pred is checked before any sleep, so a condition that already holds returns at once.
    // Otherwise it is polled every 5 ms.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void TraceTest::SetUp() {
    // With SIGPIPE ignored, writing to a closed socket or pipe in a test gives an error instead of
    // ending the test process.
    std::signal(SIGPIPE, SIG_IGN);
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/trace-XXXXXX";
    // mkdtemp fills in the XXXXXX in base's own buffer, so base then names the created folder.
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    folder = base;
    runtime = folder + "/run";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    // Set for this process so runtimeFolder here resolves to the private folder, which the test
    // process owns with mode 0700.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

void TraceTest::TearDown() {
    std::error_code ignored;
    // The error_code overload keeps teardown from throwing if removal fails.
    std::filesystem::remove_all(folder, ignored);
}

FakeHost::FakeHost(const std::string& path, bool answers) : m_answers(answers) {
    m_listen = trace::listenAt(path);
    EXPECT_TRUE(m_listen.valid()) << path;
    m_thread = std::thread([this] { serve(); });
}

FakeHost::~FakeHost() {
    // The shutdown is meant to make the blocked accept fail, so serve returns and join can finish.
    shutdown(m_listen.get(), SHUT_RDWR);
    m_thread.join();
}

void FakeHost::serve() {
    for (;;) {
        int fd = accept(m_listen.get(), nullptr, nullptr);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // When the host answers, client closes at the end of the iteration, which is what
        // exchangeRequest waits for. Otherwise it is moved into m_unanswered and stays open. A
        // read that fails closes the connection unrecorded.
        trace::UniqueFd client(fd);
        trace::HostRequest request;
        if (trace::readRequest(fd, request, 5000)) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            if (!m_answers)
                m_unanswered.push_back(std::move(client));
        }
    }
}

std::vector<trace::HostRequest> FakeHost::requests() {
    // The copy under the lock lets a test inspect requests while serve is still appending.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool FakeHost::waitForRequests(std::size_t count) {
    return eventually([&] { return requests().size() >= count; });
}

const char* brevconsPath() {
    return BREVCONS_PATH;
}

ConsoleProcess::ConsoleProcess(const std::string& runtimeFolder, const std::vector<std::string>& arguments) {
    int in[2], out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 copies onto 0, 1 and 2
    // stay open, and stderr shares the output pipe.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("XDG_RUNTIME_DIR=" + runtimeFolder);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(brevconsPath())};
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&m_pid, brevconsPath(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    // The parent closes the child's ends so the reader sees end of file when the child exits. The
    // child's input ends when closeInput runs.
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    m_reader = std::thread([this] {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(m_stdout, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            std::lock_guard lock(m_mutex);
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
    });
}

ConsoleProcess::~ConsoleProcess() {
    if (running()) {
        // The child is killed and reaped before input is closed and the reader joined. Then
        // m_stdout is closed after the reader has stopped using it.
        kill(m_pid, SIGKILL);
        waitForExit();
    }
    closeInput();
    if (m_reader.joinable())
        m_reader.join();
    close(m_stdout);
}

std::string ConsoleProcess::output() {
    std::lock_guard lock(m_mutex);
    return m_output;
}

bool ConsoleProcess::waitForOutput(const std::string& text) {
    return eventually([&] { return output().find(text) != std::string::npos; });
}

void ConsoleProcess::type(const std::string& text) {
    ASSERT_TRUE(trace::writeAll(m_stdin, text.data(), text.size()));
}

void ConsoleProcess::closeInput() {
    if (m_stdin >= 0)
        close(m_stdin);
    m_stdin = -1;
}

void ConsoleProcess::signal(int sig) {
    kill(m_pid, sig);
}

bool ConsoleProcess::running() {
    // waitpid can reap the child only once, so the status is kept. A signal gives 128 plus its
    // number, so SIGKILL gives 137.
    if (m_status >= 0)
        return false;
    int status = 0;
    pid_t rc = waitpid(m_pid, &status, WNOHANG);
    if (rc == m_pid) {
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int ConsoleProcess::waitForExit(std::chrono::milliseconds limit) {
    // This returns -1 if the child still runs after limit; otherwise the reader is joined so
    // output() holds everything the child wrote.
    eventually([&] { return !running(); }, limit);
    // Once the program has ended, its last output is in the pipe: take all of it.
    if (!running() && m_reader.joinable())
        m_reader.join();
    return m_status;
}
