// BrevCons end to end: the program serving the trace socket, and its collector in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "CTraceCollector.h"
#include "CTracer.h"
#include "ConsoleSocket.h"
#include "TraceTestSupport.h"

namespace {

// lstat does not follow a symbolic link, so the socket path counts as present even when it is a
// dangling link; the tests use this to check whether the console left its socket file on disk.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Starts the console and waits until it serves the socket.
std::unique_ptr<ConsoleProcess> startConsole(const std::string& runtime) {
    auto console = std::make_unique<ConsoleProcess>(runtime);
    // The console's first output is its title sequence followed directly by the prompt, so seeing
    // it means start-up is over; a failed wait fails the test but still returns the process, so
    // later steps report their own failures.
    EXPECT_TRUE(console->waitForOutput("\x1b]0;Brevant console\x07>"));
    return console;
}

}  // namespace

// Text printed with %% must arrive as a single percent, a title command must reach the terminal as
// an OSC 0 sequence ending in BEL, and a Quit control must end the console with status 0 and
// remove its socket.
TEST_F(TraceTest, WriterTextAndControlSequencesReachTheConsole) {
    auto console = startConsole(runtime);
    CTracer tracer;
    ASSERT_TRUE(tracer.connected());
    tracer.printf("value: %d%%\n", 42);
    ASSERT_TRUE(console->waitForOutput("value: 42%\n"));
    // A control sequence works only as a chunk of its own, so give the reader time to take
    // the text before it.
    tracer.write("\x1bTReport run");
    EXPECT_TRUE(console->waitForOutput("\x1b]0;Report run\x07"));
    tracer.write("done\n");
    ASSERT_TRUE(console->waitForOutput("done\n"));
    tracer.write(trace::encodeControl(trace::ControlCommand::Quit));
    EXPECT_EQ(console->waitForExit(), 0);
    EXPECT_FALSE(exists(tracePath()));
}

TEST_F(TraceTest, TypedLinesGoToTesselAsCommands) {
    FakeHost tessel(runtime + "/" + trace::kTesselHostName);
    auto console = startConsole(runtime);
    // The empty line must send nothing, so the first request the host records is the print line.
    console->type("\n");               // empty: nothing is sent
    console->type("print('hi')\n");
    ASSERT_TRUE(tessel.waitForRequests(1));
    auto requests = tessel.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].code, trace::kRequestRunCommand);
    EXPECT_NE(requests[0].sender, 0u);
    // The text goes out with its terminating zero: 11 characters plus the zero make 12 bytes.
    EXPECT_EQ(requests[0].bytes, std::string("print('hi')\0", 12));  // zero counted

    // The "?" sequence pings the host with an empty text.
    CTracer tracer;
    // Written as a chunk of its own, ESC ? becomes a ping, whose empty text is sent as the zero
    // byte alone.
    tracer.write("\x1b?");
    ASSERT_TRUE(tessel.waitForRequests(2));
    EXPECT_EQ(tessel.requests()[1].code, trace::kRequestPing);
    EXPECT_EQ(tessel.requests()[1].bytes, std::string("\0", 1));
}

// When both hosts listen, a typed line goes only to the Brevant host; text() gives the bytes
// without the zero.
TEST_F(TraceTest, TypedLinesPreferTheCadProgram) {
    FakeHost tessel(runtime + "/" + trace::kTesselHostName);
    FakeHost cad(runtime + "/" + trace::kBrevantHostName);
    auto console = startConsole(runtime);
    console->type("x = 1\n");
    ASSERT_TRUE(cad.waitForRequests(1));
    EXPECT_EQ(cad.requests()[0].text(), "x = 1");
    EXPECT_TRUE(tessel.requests().empty());
}

TEST_F(TraceTest, NoHostMeansTheLineIsReported) {
    auto console = startConsole(runtime);
    console->type("print(1)\n");
    // Without a host socket the line is reported and the prompt shown again.
    EXPECT_TRUE(console->waitForOutput("Unable to find Brevant / Tessel.\n>"));
    // Longer lines are cut to 255 characters, and the user is told.
    FakeHost tessel(runtime + "/" + trace::kTesselHostName);
    // Of 300 characters only the first 255 reach the host, and the user gets a notice.
    console->type(std::string(300, 'y') + "\n");
    ASSERT_TRUE(tessel.waitForRequests(1));
    EXPECT_EQ(tessel.requests()[0].text(), std::string(255, 'y'));
    EXPECT_TRUE(console->waitForOutput("Line cut to 255 characters.\n"));
}

TEST_F(TraceTest, EndOfInputKeepsServingUntilQuit) {
    auto console = startConsole(runtime);
    // Closing standard input must not end the console: traces still print and running() stays true
    // until a Q control arrives.
    console->closeInput();
    CTracer tracer;
    tracer.write("still here\n");
    EXPECT_TRUE(console->waitForOutput("still here\n"));
    EXPECT_TRUE(console->running());
    tracer.write("\x1bQ");
    EXPECT_EQ(console->waitForExit(), 0);
}

TEST_F(TraceTest, InterruptEndsTheConsoleAndRemovesItsSocket) {
    auto console = startConsole(runtime);
    ASSERT_TRUE(exists(tracePath()));
    // SIGINT must end the console with status 0 and unlink the trace socket.
    console->signal(SIGINT);
    EXPECT_EQ(console->waitForExit(), 0);
    EXPECT_FALSE(exists(tracePath()));
}

TEST_F(TraceTest, SecondConsoleLeavesTheFirstOneServing) {
    auto first = startConsole(runtime);
    ConsoleProcess second(runtime);
    // The second console must fail with a message; the first then still receives traces, so the
    // second neither removed nor took over its socket.
    EXPECT_NE(second.waitForExit(), 0);
    EXPECT_NE(second.output().find("another BrevCons is serving"), std::string::npos) << second.output();

    CTracer tracer;
    tracer.write("first still serves\n");
    EXPECT_TRUE(first->waitForOutput("first still serves\n"));
    tracer.write("\x1bQ");
    EXPECT_EQ(first->waitForExit(), 0);
}

TEST_F(TraceTest, StaleSocketOfACrashedConsoleIsReplaced) {
    {
        auto crashed = startConsole(runtime);
        // SIGKILL gives the console no chance to clean up, so its socket file remains; a new
        // console must start on that path all the same.
        crashed->signal(SIGKILL);
        crashed->waitForExit();
    }
    ASSERT_TRUE(exists(tracePath()));  // left behind
    auto console = startConsole(runtime);
    CTracer tracer;
    tracer.write("new console\n");
    EXPECT_TRUE(console->waitForOutput("new console\n"));
}

// Runs the collector in-process on a ConsoleSocket with a recording handler in place of the
// console; two threads each write 300 lines of 99 letters plus a newline.
TEST_F(TraceTest, TwoWritersAtOnceEveryChunkWhole) {
    ConsoleSocket socket(tracePath());
    ASSERT_TRUE(socket.valid()) << socket.error();
    // Records each text it is given; a second caller inside it at the same time is noticed.
    struct Recorder : TraceStreamHandler {
        std::mutex mutex;
        std::vector<std::string> chunks;
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        void text(std::string_view bytes) override {
            // fetch_add returns the earlier count, so a nonzero result means another thread was
            // already inside text().
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            std::this_thread::sleep_for(100us);  // widen the window for a second caller
            {
                std::lock_guard lock(mutex);
                chunks.emplace_back(bytes);
            }
            inside.fetch_sub(1);
        }
        void colour(std::string_view) override {}
        void command(char, std::string_view) override {}
    } recorder;
    auto& mutex = recorder.mutex;
    auto& chunks = recorder.chunks;
    auto& overlapped = recorder.overlapped;
    // The collector reads connections from the socket's listening descriptor; startReader begins
    // serving them.
    CTraceCollector collector(recorder, socket.listenFd());
    collector.startReader();

    constexpr int kLines = 300;
    auto writer = [&](char letter) {
        CTracer tracer;
        std::string line(99, letter);
        line += '\n';
        for (int i = 0; i < kLines; ++i)
            tracer.write(line);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    auto total = [&] {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (auto& c : chunks)
            n += c.size();
        return n;
    };
    // Two writers times 300 lines times 100 bytes make 60000 bytes; the test waits for all of them
    // before stopping the collector.
    ASSERT_TRUE(eventually([&] { return total() == 2u * kLines * 100; }));
    collector.stop();
    EXPECT_FALSE(overlapped);
    std::size_t letters[2] = {0, 0};
    for (const auto& chunk : chunks) {
        // No chunk handed on may exceed kReaderChunkBytes.
        EXPECT_LE(chunk.size(), trace::kReaderChunkBytes);
        // A chunk comes from one writer only.
        const char letter = chunk[0] == '\n' ? chunk.find_first_not_of('\n') != std::string::npos
                                                  ? chunk[chunk.find_first_not_of('\n')] : 'a'
                                             : chunk[0];
        // Every byte of a chunk must be the chunk's letter or a newline, so no chunk mixes the two
        // writers.
        for (char c : chunk)
            EXPECT_TRUE(c == letter || c == '\n');
        letters[letter - 'a'] += chunk.size();
    }
    // Newlines are counted with their letter, so each writer's total must be 300 × 100 = 30000.
    EXPECT_EQ(letters[0], kLines * 100u);
    EXPECT_EQ(letters[1], kLines * 100u);
    EXPECT_EQ(collector.readerCount(), 0u);
}

// A second writer keeps sending chunks of 100 '~' while this writer prints; every control sequence
// of this writer must still act and none may turn into text.
TEST_F(TraceTest, PrintedSequencesAlwaysActUnderAFlood) {
    auto console = startConsole(runtime);
    // Another writer floods the console all the while; its text ("~" only, no line ends) is
    // taken out again below, so what is left must be exactly what our writer's stream gives.
    std::thread flood([] {
        CTracer other;
        const std::string text(100, '~');
        for (int i = 0; i < 20000; ++i)
            other.write(text);
    });
    CTracer tracer;
    ASSERT_TRUE(tracer.connected());
    // Written as Lua's print writes: the text, then the line end.
    auto print = [&](const std::string& text) {
        tracer.write(text);
        tracer.write("\n");
    };
    std::string expected = "\x1b]0;Brevant console\x07>";
    constexpr int kRounds = 1000;
    for (int i = 0; i < kRounds; ++i) {
        const std::string n = std::to_string(i);
        print("A" + n);
        print("\x1bTtitle " + n);
        print("B" + n);
        print("\x1b" "C");
        print("\x1b[32mgreen\x1b[0m \x1b]0;data\x07");
        // Title becomes OSC 0 with BEL, C becomes home, clear, home, and colour passes unchanged;
        // an OSC inside printed text has its ESC shown as ^[. Each line end comes from a separate
        // write, so it follows the sequence's output.
        expected += "A" + n + "\n\x1b]0;title " + n + "\x07\nB" + n + "\n\x1b[H\x1b[2J\x1b[H\n"
                    "\x1b[32mgreen\x1b[0m ^[]0;data\x07\n";
        for (int k = 0; k < 5; ++k) {
            print("line " + n + "." + std::to_string(k));
            expected += "line " + n + "." + std::to_string(k) + "\n";
        }
    }
    print("end");
    expected += "end\n";
    flood.join();
    // Wait for all of the flood and for our last line.
    std::string out;
    // Complete once all 20000 × 100 = 2000000 '~' bytes have arrived and, with them removed, the
    // output ends with "end\n".
    const bool complete = eventually([&] {
        out = console->output();
        const auto flooded = std::count(out.begin(), out.end(), '~');
        out.erase(std::remove(out.begin(), out.end(), '~'), out.end());
        return flooded == 20000 * 100 && out.size() >= 4 && out.compare(out.size() - 4, 4, "end\n") == 0;
    });
    EXPECT_TRUE(complete);
    int titles = 0;
    // Searching again from at + 1 counts each title once; 1000 titles means no title command was
    // lost or printed as text.
    for (std::size_t at = out.find("\x1b]0;title "); at != std::string::npos; at = out.find("\x1b]0;title ", at + 1))
        ++titles;
    EXPECT_EQ(titles, kRounds);
    // On a mismatch, the offset of the first differing byte is reported instead of two long
    // strings.
    EXPECT_TRUE(out == expected) << "first difference at byte "
                                 << std::mismatch(out.begin(), out.end(), expected.begin(), expected.end()).first - out.begin();
}

// A Tessel host that does not answer gets both the ping and the typed line, and each produces a
// notice, yet text written after the ping still prints, so waiting for the host does not stop the
// console.
TEST_F(TraceTest, AHostThatDoesNotAnswerDoesNotHoldTheConsole) {
    FakeHost tessel(runtime + "/" + trace::kTesselHostName, false);
    auto console = startConsole(runtime);
    CTracer tracer;
    tracer.write("\x1b?");
    tracer.write("\n");
    tracer.write("printed after the ping\n");
    EXPECT_TRUE(console->waitForOutput("Tessel does not answer.\n"));
    EXPECT_TRUE(console->waitForOutput("printed after the ping\n"));
    console->type("x = 1\n");
    EXPECT_TRUE(console->waitForOutput("Tessel does not answer.\n>"));
    EXPECT_EQ(tessel.requests().size(), 2u);
}

TEST_F(TraceTest, HelpAndVersionPrintAndExit) {
    struct Case { std::vector<std::string> arguments; int exitCode; std::string output; };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: brevcons [--help | --version]\n"},
        {{"-h"}, 0, "Usage: brevcons"},
        {{"--version"}, 0, "brevcons " BREVCONS_VERSION "\n"},
        {{"--serve"}, 2, "brevcons: unknown argument '--serve'\nTry 'brevcons --help'.\n"},
    };
    for (const auto& c : cases) {
        ConsoleProcess console(runtime, c.arguments);
        EXPECT_EQ(console.waitForExit(), c.exitCode) << c.arguments[0];
        // rfind with position 0 checks that the output begins with the expected text, so for -h
        // only the usage line must match.
        EXPECT_EQ(console.output().rfind(c.output, 0), 0u) << console.output();
        // None of these arguments may create the trace socket.
        EXPECT_FALSE(exists(tracePath())) << c.arguments[0];  // it did not serve
    }
}
