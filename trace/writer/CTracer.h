// Tessel's side of the trace channel: writes trace text into the console's socket and
// starts the console on request.
#pragma once

#include <chrono>
#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>

#include "LocalSocket.h"

// How launchConsole starts the console when it is not running.
struct ConsoleLaunch {
    std::string startDir;         // working directory of the console
    std::string terminal;         // terminal program; empty: x-terminal-emulator, gnome-terminal, konsole, xterm
    std::string consoleProgram;   // console program; empty: "brevcons" beside this executable, else on PATH
    std::function<void(bool)> busy;  // shows (true) and restores (false) a wait cursor; optional
};

class CTracer {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // While no console is connected, a trace makes a connection attempt when the last one is
    // at least this long ago; the others are dropped at once. So a console that is started
    // (again) receives the traces, and tracing without a console stays cheap.
    static constexpr std::chrono::milliseconds kRetryInterval{1000};

    // Makes the start-up attempt to connect to the socket at socketPath (empty: the trace
    // socket in the runtime folder); it is not counted as a lazy attempt. clock (optional,
    // for tests) gives the time the retry interval is measured with.
    explicit CTracer(std::string socketPath = {}, Clock clock = {});
    virtual ~CTracer();
    CTracer(const CTracer&) = delete;
    CTracer& operator=(const CTracer&) = delete;

    // Formats like printf (a null format is the empty text) and writes the result.
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void vprintf(const char* format, va_list args);
    // Writes a text unchanged, with the same connection and length rules. A write that fails
    // (the console went away) drops the connection; the text goes to a console found again
    // at once, when an attempt is due, else it is lost.
    void write(std::string_view text);

    // Reconnects, starting the console when nobody serves the socket. True when connected.
    bool launchConsole(const ConsoleLaunch& launch);

    // Also writes every trace text to standard output (batch mode), connected or not.
    void setEchoToStdout(bool on) { m_echo = on; }

    bool connected() const { return m_fd.valid(); }
    // Lazy connection attempts made so far.
    int connectAttempts() const { return m_connectAttempts; }
    // The connection, for tools that watch its send queue (benchmarks); -1 when none.
    int socketFd() const { return m_fd.get(); }
    const std::string& socketPath() const { return m_socketPath; }

private:
    bool tryConnect();
    // A lazy attempt when one is due; true when connected afterwards.
    bool connectIfDue();

    std::string m_socketPath;
    Clock m_clock;
    trace::UniqueFd m_fd;
    int m_connectAttempts = 0;
    std::chrono::steady_clock::time_point m_lastAttempt;
    bool m_echo = false;
};

// The process's tracer: the one start-up attempt happens during static initialization.
CTracer& theTracer();

void tracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void traceWrite(std::string_view text);
bool launchConsole(const ConsoleLaunch& launch);
