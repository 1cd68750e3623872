// The tessel program itself (offscreen): it starts on a start module, its prints reach the
// console's socket, console commands reach it, and a second instance raises the first.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "LocalSocket.h"
#include "TestSupport.h"
#include "TraceProtocol.h"

namespace {

// Listens on the trace socket as the console does and keeps what arrives.
class ConsoleStandIn {
public:
    // The listener is bound here, before any tessel process starts, so the program's first print
    // already finds the socket. The thread serves one client at a time and appends everything
    // received until that client closes. It then goes back to accept for the next one.
    explicit ConsoleStandIn(const std::string& runtime) : m_listener(trace::listenAt(runtime + "/" + trace::kTracePipeName)) {
        m_thread = std::thread([this] {
            while (!m_stop) {
                // accept blocks until a client connects. Once the destructor shuts the listener
                // down, accept fails, the fd is invalid and the thread returns.
                trace::UniqueFd client(::accept(m_listener.get(), nullptr, nullptr));
                if (!client.valid())
                    return;
                char buffer[512];
                ssize_t n;
                while ((n = ::recv(client.get(), buffer, sizeof buffer, 0)) > 0) {
                    std::lock_guard lock(m_mutex);
                    m_text.append(buffer, static_cast<std::size_t>(n));
                }
            }
        });
    }
    // m_stop is set first and the listener is shut down next, so a blocked accept returns and the
    // thread can end. join must follow, because destroying a joinable std::thread terminates the
    // process.
    ~ConsoleStandIn() {
        m_stop = true;
        ::shutdown(m_listener.get(), SHUT_RDWR);
        m_thread.join();
    }
    ConsoleStandIn(const ConsoleStandIn&) = delete;
    ConsoleStandIn& operator=(const ConsoleStandIn&) = delete;

    // Waits up to 10 s for the text to appear.
    bool waitFor(const std::string& text) {
        // 200 polls of 50 ms give the 10 s limit. The lock is held only for the search, so the
        // reader thread is not stalled while this waits.
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(m_mutex);
                if (m_text.find(text) != std::string::npos)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    trace::UniqueFd m_listener;
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_text;
    // Atomic because the destructor writes it on the test thread while the reader thread reads it.
    std::atomic<bool> m_stop = false;
};

// The child runs in the given folder, with XDG_RUNTIME_DIR set to the runtime folder and Qt on the
// offscreen platform. It leaves with _exit(127) if chdir or exec fails, which skips the parent's
// exit handlers copied into the fork. The parent gets the child's pid, or -1 if fork failed, which
// the caller checks with ASSERT_GT.
pid_t startTessel(const std::string& folder, const std::string& runtime) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TMPDIR", folder.c_str(), 1);
        ::execl(TESSEL_EXECUTABLE, TESSEL_EXECUTABLE, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Waits for the process to end, up to 10 s; -1 when it did not.
int waitExit(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        // WNOHANG keeps the poll from blocking. A normal exit yields its code and a signal death
        // yields 128 plus the signal number, so SIGTERM gives 143.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

TEST(TesselProgram, StartsOnTheStartModuleAndServesTheConsole) {
    TempFolder dir;
    const std::string runtime = dir / "runtime";
    std::filesystem::create_directory(runtime);
    // Rights are reduced to the owner's only, as the XDG base directory rules require for a
    // runtime directory.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir / "Lua");
    writeFile(dir / "Lua/Tessel.lua", R"(
        local app = {}
        function app.open(win) print("opened " .. win:getClassName()) end
        return app
    )");
    ConsoleStandIn console(runtime);
    const pid_t first = startTessel(dir.path(), runtime);
    ASSERT_GT(first, 0);
    // The Lua start module prints the window's class name from app.open, so seeing this text shows
    // that the start module ran and that prints reach the socket.
    ASSERT_TRUE(console.waitFor("opened Tessel-CLASS-V6\n")) << console.text();

    const std::string host = runtime + "/" + trace::kTesselHostName;
    // The request carries this test's pid and a command text beginning with '='. The expected
    // "42\n" shows that such a command is evaluated and its value printed.
    ASSERT_TRUE(trace::sendRequest(host, trace::kRequestRunCommand, static_cast<std::uint32_t>(getpid()), "=20+22", 5000));
    EXPECT_TRUE(console.waitFor("42\n")) << console.text();

    // A second instance asks the first to show itself and ends with 0.
    const pid_t second = startTessel(dir.path(), runtime);
    // The second instance shares the same runtime folder as the first and must end on its own with
    // exit code 0.
    EXPECT_EQ(waitExit(second), 0);
    // A second command afterwards proves the first instance survived the second one's start.
    ASSERT_TRUE(trace::sendRequest(host, trace::kRequestRunCommand, static_cast<std::uint32_t>(getpid()), "print('still here')", 5000));
    EXPECT_TRUE(console.waitFor("still here\n"));

    ::kill(first, SIGTERM);
    // Reaps the child after SIGTERM so no zombie is left behind.
    waitExit(first);
}

}  // namespace
