// Trace writer: at most 2047 bytes per call in one write; without a console, at most one
// connection attempt a second; a failed write drops the connection.
#include "CTracer.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "ConsoleStarter.h"
#include "TraceProtocol.h"

CTracer::CTracer(std::string socketPath, Clock clock)
    : m_socketPath(std::move(socketPath)), m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
    if (m_socketPath.empty())
        m_socketPath = trace::socketPath(trace::kTracePipeName);
    m_lastAttempt = m_clock();
    tryConnect();
}

CTracer::~CTracer() = default;

bool CTracer::tryConnect() {
    if (!m_socketPath.empty())
        m_fd = trace::connectTo(m_socketPath);
    return m_fd.valid();
}

bool CTracer::connectIfDue() {
    const auto now = m_clock();
    if (now - m_lastAttempt < kRetryInterval)
        return false;
    m_lastAttempt = now;
    ++m_connectAttempts;
    return tryConnect();
}

void CTracer::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

void CTracer::vprintf(const char* format, va_list args) {
    // A null format, or one that fails to format, counts as the empty text: it still makes
    // a lazy connection attempt but writes nothing.
    char buffer[trace::kMaxTraceBytes + 1];
    int n = format ? std::vsnprintf(buffer, sizeof buffer, format, args) : 0;
    std::size_t length = n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), trace::kMaxTraceBytes) : 0;
    write(std::string_view(buffer, length));
}

void CTracer::write(std::string_view text) {
    if (text.size() > trace::kMaxTraceBytes)
        text = text.substr(0, trace::kMaxTraceBytes);
    if (m_echo && !text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    if (!m_fd.valid() && !connectIfDue())
        return;
    if (text.empty())
        return;
    if (trace::writeAll(m_fd.get(), text.data(), text.size()))
        return;
    // The console went away: a new one may be serving the socket already.
    m_fd.reset();
    if (connectIfDue())
        trace::writeAll(m_fd.get(), text.data(), text.size());
}

bool CTracer::launchConsole(const ConsoleLaunch& launch) {
    m_fd.reset();
    if (tryConnect())
        return true;
    if (launch.busy)
        launch.busy(true);
    if (startConsoleInTerminal(launch)) {
        for (int i = 0; i < 5 && !m_fd.valid(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            tryConnect();
        }
    }
    if (launch.busy)
        launch.busy(false);
    return m_fd.valid();
}

CTracer& theTracer() {
    static CTracer tracer;
    return tracer;
}

namespace {
// Constructs the process's tracer during static initialization, before any window exists.
[[maybe_unused]] CTracer& startupTracer = theTracer();
}  // namespace

void tracePrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    theTracer().vprintf(format, args);
    va_end(args);
}

void traceWrite(std::string_view text) {
    theTracer().write(text);
}

bool launchConsole(const ConsoleLaunch& launch) {
    return theTracer().launchConsole(launch);
}
