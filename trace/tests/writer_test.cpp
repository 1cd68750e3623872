// Tessel's trace writer against a listening socket that stands for the console.
#include <gtest/gtest.h>

#include <fstream>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CTracer.h"
#include "ConsoleStarter.h"
#include "TraceTestSupport.h"

namespace {

// Accepts one writer and collects the bytes it sends, until it is destroyed.
class Sink {
public:
    explicit Sink(const std::string& path) : m_listen(trace::listenAt(path)) {
        EXPECT_TRUE(m_listen.valid());
        EXPECT_EQ(pipe(m_stop), 0);
        m_thread = std::thread([this] { serve(); });
    }
    ~Sink() {
        close(m_stop[1]);
        m_thread.join();
        close(m_stop[0]);
    }
    std::string bytes() {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

private:
    // Waits for fd to become readable; false when the sink is being destroyed.
    bool wait(int fd) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        while (poll(p, 2, -1) < 0) {
        }
        return !(p[1].revents & (POLLIN | POLLHUP));
    }
    void serve() {
        if (!wait(m_listen.get()))
            return;
        trace::UniqueFd client(accept(m_listen.get(), nullptr, nullptr));
        char buffer[4096];
        while (client.valid() && wait(client.get())) {
            ssize_t n = read(client.get(), buffer, sizeof buffer);
            if (n <= 0)
                return;
            std::lock_guard lock(m_mutex);
            m_bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }

    trace::UniqueFd m_listen;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_bytes;
};

}  // namespace

TEST_F(TraceTest, LongTraceIsCutTo2047BytesAndPercentIsNotSpecial) {
    Sink sink(tracePath());
    CTracer tracer;
    ASSERT_TRUE(tracer.connected());
    EXPECT_EQ(tracer.connectAttempts(), 0);  // the start-up attempt is not counted

    std::string long_text(3000, 'x');
    tracer.write(long_text);
    tracer.printf("%s", long_text.c_str());
    tracer.write("100% %s\n");
    tracer.printf(nullptr);
    std::string expected = std::string(2047, 'x') + std::string(2047, 'x') + "100% %s\n";
    EXPECT_TRUE(eventually([&] { return sink.bytes().size() >= expected.size(); }));
    EXPECT_EQ(sink.bytes(), expected);
}

// A clock the test moves by hand.
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    CTracer::Clock function() {
        return [this] { return now; };
    }
    void advance(std::chrono::milliseconds by) { now += by; }
};

TEST_F(TraceTest, WithoutConsoleAtMostOneAttemptASecond) {
    FakeClock clock;
    CTracer tracer({}, clock.function());
    EXPECT_FALSE(tracer.connected());
    // Traces right after the start-up attempt make none: tracing without a console is cheap.
    for (int i = 0; i < 1000; ++i)
        tracer.printf("line %d\n", i);
    EXPECT_EQ(tracer.connectAttempts(), 0);
    clock.advance(999ms);
    tracer.write("still too early\n");
    EXPECT_EQ(tracer.connectAttempts(), 0);
    clock.advance(1ms);
    for (int i = 0; i < 1000; ++i)
        tracer.write("one attempt for all of these\n");
    EXPECT_EQ(tracer.connectAttempts(), 1);
    // However long the program runs, attempts go on: a console started late is found.
    for (int second = 0; second < 20; ++second) {
        clock.advance(1s);
        tracer.write("x\n");
        tracer.write("y\n");
    }
    EXPECT_EQ(tracer.connectAttempts(), 21);
    Sink sink(tracePath());
    tracer.write("not yet\n");
    EXPECT_FALSE(tracer.connected());
    clock.advance(1s);
    tracer.write("found\n");
    EXPECT_TRUE(tracer.connected());
    EXPECT_EQ(tracer.connectAttempts(), 22);
    EXPECT_TRUE(eventually([&] { return sink.bytes() == "found\n"; })) << sink.bytes();
}

TEST_F(TraceTest, ConsoleStartedLaterIsFoundByALazyAttempt) {
    FakeClock clock;
    CTracer tracer({}, clock.function());
    clock.advance(CTracer::kRetryInterval);
    tracer.write("lost\n");
    EXPECT_EQ(tracer.connectAttempts(), 1);
    Sink sink(tracePath());
    clock.advance(CTracer::kRetryInterval);
    tracer.printf("%s", "");  // the empty text connects but writes nothing
    EXPECT_TRUE(tracer.connected());
    EXPECT_EQ(tracer.connectAttempts(), 2);
    tracer.write("found\n");
    EXPECT_TRUE(eventually([&] { return sink.bytes() == "found\n"; })) << sink.bytes();
}

TEST_F(TraceTest, ConsoleThatComesBackReceivesTheTraceAgain) {
    FakeClock clock;
    auto sink = std::make_unique<Sink>(tracePath());
    CTracer tracer({}, clock.function());
    ASSERT_TRUE(tracer.connected());
    tracer.write("first console\n");
    EXPECT_TRUE(eventually([&] { return sink->bytes() == "first console\n"; }));
    sink.reset();  // the console is closed
    unlink(tracePath().c_str());
    for (int i = 0; i < 100; ++i)
        tracer.printf("into the void %d\n", i);  // no SIGPIPE
    EXPECT_FALSE(tracer.connected());
    EXPECT_LE(tracer.connectAttempts(), 1);

    // It is started again: after the retry interval the next trace reaches it.
    sink = std::make_unique<Sink>(tracePath());
    clock.advance(CTracer::kRetryInterval);
    tracer.write("second console\n");
    EXPECT_TRUE(tracer.connected());
    EXPECT_TRUE(eventually([&] { return sink->bytes() == "second console\n"; })) << sink->bytes();

    // Closed and started again between two traces: the first trace after it is not lost.
    sink.reset();
    unlink(tracePath().c_str());
    sink = std::make_unique<Sink>(tracePath());
    clock.advance(CTracer::kRetryInterval);
    tracer.write("third console\n");
    EXPECT_TRUE(eventually([&] { return sink->bytes() == "third console\n"; })) << sink->bytes();
}

TEST_F(TraceTest, ConsoleCommandLineUsesTheTerminalWithoutAShell) {
    // A terminal and a console program in a folder of our own.
    std::string bin = folder + "/bin";
    mkdir(bin.c_str(), 0700);
    for (const char* name : {"gnome-terminal", "myterm", "brevcons"}) {
        std::string p = bin + "/" + name;
        std::ofstream(p) << "#!/bin/sh\n";
        chmod(p.c_str(), 0700);
    }
    setenv("PATH", bin.c_str(), 1);

    ConsoleLaunch launch;
    launch.consoleProgram = bin + "/brevcons";
    launch.terminal = "myterm";
    EXPECT_EQ(consoleCommandLine(launch), (std::vector<std::string>{bin + "/myterm", "-e", bin + "/brevcons"}));
    launch.terminal.clear();  // no x-terminal-emulator here: gnome-terminal, which takes "--"
    EXPECT_EQ(consoleCommandLine(launch), (std::vector<std::string>{bin + "/gnome-terminal", "--", bin + "/brevcons"}));
    launch.terminal = "no-such-terminal";
    EXPECT_TRUE(consoleCommandLine(launch).empty());
}

TEST_F(TraceTest, LaunchConsoleStartsTheConsoleAndConnects) {
    // A stand-in terminal that runs the console with its output in a file.
    std::string terminal = folder + "/term";
    std::string out = folder + "/console.out";
    std::ofstream(terminal) << "#!/bin/sh\n[ \"$1\" = -e ] && shift\nexec \"$@\" </dev/null >\"" << out << "\" 2>&1\n";
    chmod(terminal.c_str(), 0700);

    CTracer tracer;
    for (int i = 0; i < 12; ++i)
        tracer.write("dropped\n");
    ASSERT_FALSE(tracer.connected());
    const int attempts = tracer.connectAttempts();

    ConsoleLaunch launch;
    launch.terminal = terminal;
    launch.consoleProgram = brevconsPath();
    launch.startDir = folder;
    int busy = 0;
    launch.busy = [&](bool on) { busy += on ? 1 : 10; };
    ASSERT_TRUE(tracer.launchConsole(launch));
    EXPECT_EQ(busy, 11);  // wait cursor shown and restored
    EXPECT_EQ(tracer.connectAttempts(), attempts);  // launching is no lazy attempt

    tracer.write("after launch\n");
    auto consoleOutput = [&] {
        std::ifstream in(out);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(eventually([&] { return consoleOutput().find("after launch\n") != std::string::npos; }));

    // A console that already runs is reconnected to, not started twice.
    EXPECT_TRUE(tracer.launchConsole(launch));
    EXPECT_EQ(busy, 11);
    tracer.write(trace::encodeControl(trace::ControlCommand::Quit));
    EXPECT_TRUE(eventually([&] { return access(tracePath().c_str(), F_OK) != 0; }));
}
