// Trace throughput: 200,000 trace lines through Tessel's writer and the brevcons console
// (its output going to /dev/null), against a plain copy of the same bytes through a Unix
// socket into /dev/null. Prints the ratio of the two rates; the goal is at least 0.5.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CTracer.h"
#include "LocalSocket.h"
#include "TraceProtocol.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 200000;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Waits until the peer has read everything sent on fd.
void drain(int fd) {
    int queued = 1;
    while (ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

std::vector<std::string> makeLines() {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    char buffer[128];
    for (int i = 0; i < kLines; ++i) {
        int n = std::snprintf(buffer, sizeof buffer, "trace line %06d: value=%d text=%s\n", i, i * 7, "abcdefghij");
        lines.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return lines;
}

// The reference: the same writes through a socket, copied to /dev/null by a reader thread.
double plainCopySeconds(const std::string& folder, const std::vector<std::string>& lines, std::size_t total) {
    const std::string path = folder + "/plain";
    unlink(path.c_str());
    trace::UniqueFd listener = trace::listenAt(path);
    std::thread reader([&] {
        trace::UniqueFd client(accept(listener.get(), nullptr, nullptr));
        int devnull = open("/dev/null", O_WRONLY);
        char buffer[65536];
        std::size_t seen = 0;
        while (seen < total) {
            ssize_t n = read(client.get(), buffer, sizeof buffer);
            if (n <= 0)
                break;
            seen += static_cast<std::size_t>(n);
            (void)!write(devnull, buffer, static_cast<std::size_t>(n));
        }
        close(devnull);
    });
    trace::UniqueFd fd = trace::connectTo(path);
    auto start = Clock::now();
    for (const auto& line : lines)
        trace::writeAll(fd.get(), line.data(), line.size());
    reader.join();
    return seconds(Clock::now() - start);
}

// Starts brevcons with its input ended and its output going to /dev/null.
pid_t startConsole() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(BREVCONS_PATH), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, BREVCONS_PATH, &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Through the writer and the real console; the console's ping to a fake host marks the end.
double consoleSeconds(const std::string& folder, const std::vector<std::string>& lines) {
    trace::UniqueFd host = trace::listenAt(folder + "/" + trace::kTesselHostName);
    CTracer tracer;
    if (!tracer.connected())
        return -1;
    auto start = Clock::now();
    for (const auto& line : lines)
        tracer.printf("%s", line.c_str());
    // Once the console has read everything, a ping written now is a chunk of its own, and
    // it is handled after the last text has been printed.
    drain(tracer.socketFd());
    tracer.write(trace::encodeControl(trace::ControlCommand::Ping));
    trace::UniqueFd ping(accept(host.get(), nullptr, nullptr));
    trace::HostRequest request;
    trace::readRequest(ping.get(), request, 60000);
    double elapsed = seconds(Clock::now() - start);
    ping.reset();
    tracer.write(trace::encodeControl(trace::ControlCommand::Quit));
    return elapsed;
}

}  // namespace

int main() {
    std::string folder = (std::filesystem::temp_directory_path() / "trace-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    const auto lines = makeLines();
    std::size_t total = 0;
    for (const auto& l : lines)
        total += l.size();

    double best = 1e9, bestPlain = 1e9;
    for (int round = 0; round < 3; ++round) {
        pid_t console = startConsole();
        const std::string socket = folder + "/" + trace::kTracePipeName;
        for (int i = 0; i < 400 && access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        double t = consoleSeconds(folder, lines);
        int status = 0;
        waitpid(console, &status, 0);
        unlink((folder + "/" + trace::kTesselHostName).c_str());
        if (t < 0) {
            std::fprintf(stderr, "trace_throughput: the console did not start\n");
            return 1;
        }
        best = std::min(best, t);
        bestPlain = std::min(bestPlain, plainCopySeconds(folder, lines, total));
    }
    std::filesystem::remove_all(folder);

    const double mb = static_cast<double>(total) / 1e6;
    std::printf("trace_throughput: %d lines, %.1f MB\n", kLines, mb);
    std::printf("  writer + brevcons: %.3f s (%.1f MB/s)\n", best, mb / best);
    std::printf("  plain socket copy: %.3f s (%.1f MB/s)\n", bestPlain, mb / bestPlain);
    std::printf("ratio (writer + brevcons / plain copy): %.2f (goal >= 0.5)\n", bestPlain / best);
    return 0;
}
