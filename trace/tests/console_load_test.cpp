// The console's collector under load: 20 writers at full speed and misbehaving clients beside
// them (an operand that never ends, a client that connects and sends nothing, one that sends
// half a write and goes). Every well-formed line reaches the output whole and in its writer's
// order, and the collector serves every writer to its end.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include <sys/resource.h>

#include "CTraceCollector.h"
#include "CTracer.h"
#include "ConsoleSocket.h"
#include "TraceTestSupport.h"

namespace {

// Collects the text pieces as the readers hand them over: a piece comes from one writer's
// stream, and each writer writes only its own two letters (and line ends), so every piece can
// be given back to its writer.
struct Collected : TraceStreamHandler {
    std::mutex mutex;
    std::vector<std::string> pieces;
    std::size_t total = 0;
    std::size_t commands = 0;
    void text(std::string_view bytes) override {
        std::lock_guard lock(mutex);
        pieces.emplace_back(bytes);
        total += bytes.size();
    }
    void colour(std::string_view) override {}
    void command(char, std::string_view) override {
        std::lock_guard lock(mutex);
        ++commands;
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return total;
    }
};

// Line i of a writer: its capital letter as often as i tells, its small letter, a line end.
std::string line(char tag, int i) {
    return std::string(std::size_t(60 + (i * 7) % 120), tag) + char(tag - 'A' + 'a') + "\n";
}

long residentKilobytes() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(TraceTest, TwentyWritersAndMisbehavingClientsEveryLineWhole) {
    ConsoleSocket socket(tracePath());
    ASSERT_TRUE(socket.valid()) << socket.error();
    Collected out;
    CTraceCollector collector(out, socket.listenFd());
    collector.startReader();

    // The misbehaving clients connect first and stay connected through the whole run.
    trace::UniqueFd silent = trace::connectTo(tracePath());
    trace::UniqueFd endless = trace::connectTo(tracePath());
    ASSERT_TRUE(silent.valid() && endless.valid());
    const std::string operand = "\x1bT" + std::string(100000, 'x');  // no line end, far over 2045
    std::thread endlessWriter([&] { trace::writeAll(endless.get(), operand.data(), operand.size()); });
    {
        trace::UniqueFd half = trace::connectTo(tracePath());
        const char piece[] = "\x1b[1;3";  // half a colour sequence, then gone
        trace::writeAll(half.get(), piece, sizeof piece - 1);
    }

    constexpr int kWriters = 20;
    constexpr int kLines = 400;
    const long memoryBefore = residentKilobytes();
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w] {
            CTracer tracer;
            const char tag = char('A' + w);
            for (int i = 0; i < kLines; ++i)
                tracer.write(line(tag, i));
        });
    }
    for (auto& t : writers)
        t.join();
    endlessWriter.join();

    std::size_t expected = 0;
    for (int i = 0; i < kLines; ++i)
        expected += line('A', i).size();
    ASSERT_TRUE(eventually([&] { return out.size() >= kWriters * expected; }, 30s))
        << out.size() << " of " << kWriters * expected;
    silent.reset();
    endless.reset();
    // Every client's reader ends when its client has gone; the one waiting for the next stays.
    EXPECT_TRUE(eventually([&] { return collector.readerCount() == 1; })) << collector.readerCount();
    collector.stop();
    EXPECT_EQ(collector.readerCount(), 0u);

    // Each writer's bytes, line ends left out, rebuilt from the pieces in arrival order.
    std::map<char, std::string> perWriter;
    std::size_t lineEnds = 0;
    for (const std::string& piece : out.pieces) {
        char owner = 0;
        std::string letters;
        for (char c : piece) {
            if (c == '\n') {
                ++lineEnds;
                continue;
            }
            const char upper = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
            if (upper < 'A' || upper >= 'A' + kWriters)
                continue;  // the misbehaving clients' text
            if (owner == 0)
                owner = upper;
            EXPECT_EQ(upper, owner) << "a piece mixes two writers";
            letters += c;
        }
        if (owner)
            perWriter[owner] += letters;
    }
    EXPECT_GE(lineEnds, std::size_t(kWriters * kLines));
    for (int w = 0; w < kWriters; ++w) {
        const char tag = char('A' + w);
        SCOPED_TRACE(std::string(1, tag));
        std::string want;
        for (int i = 0; i < kLines; ++i) {
            std::string l = line(tag, i);
            want += l.substr(0, l.size() - 1);
        }
        EXPECT_EQ(perWriter[tag].size(), want.size());
        EXPECT_TRUE(perWriter[tag] == want) << "a writer's lines arrived cut or out of order";
    }
    // The endless operand was cut at its limit, not collected without end.
    EXPECT_GE(out.commands, 1u);
    EXPECT_LT(residentKilobytes() - memoryBefore, 64 * 1024) << "kilobytes grown during the run";
}

}  // namespace
