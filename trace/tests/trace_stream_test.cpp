// The console's reading of a trace stream does not depend on where the reads cut it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TraceStreamParser.h"

namespace {

// What the parser reports, with neighbouring texts joined (reads may cut a text anywhere).
struct Events : TraceStreamHandler {
    std::vector<std::string> list;

    void text(std::string_view bytes) override {
        if (bytes.empty())
            return;
        if (!list.empty() && list.back().rfind("text:", 0) == 0)
            list.back() += bytes;
        else
            list.push_back("text:" + std::string(bytes));
    }
    void colour(std::string_view sequence) override { list.push_back("colour:" + std::string(sequence)); }
    void command(char command, std::string_view operand) override {
        list.push_back(std::string("command:") + command + std::string(operand));
    }
};

// The writes Lua's print makes: each argument, the tab between arguments and the line end
// are separate writes.
std::vector<std::string> printWrites(const std::vector<std::string>& arguments) {
    std::vector<std::string> writes;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            writes.push_back("\t");
        writes.push_back(arguments[i]);
    }
    writes.push_back("\n");
    return writes;
}

struct Script {
    std::vector<std::string> writes;
    void print(const std::vector<std::string>& arguments) {
        for (auto& w : printWrites(arguments))
            writes.push_back(w);
    }
    std::string stream() const {
        std::string all;
        for (auto& w : writes)
            all += w;
        return all;
    }
};

// A script's worth of prints and the events they must give.
Script sampleScript() {
    Script s;
    s.print({"A"});
    s.print({"\x1bTmixed"});
    s.print({"B"});
    s.print({"X"});
    s.print({"\x1b" "C"});
    s.print({"Y"});
    s.print({"red:", "\x1b[1;31m", "alert", "\x1b[0m"});
    s.print({"at", "\x1b" "A65546"});
    s.print({"evil \x1b]0;pwned\x07 \x1bTno"});
    s.print({"\x1b"});
    s.print({"\x1b?", "\x1bL1252"});
    s.writes.push_back("\x1bQ");  // a write with nothing after it
    return s;
}

const std::vector<std::string> kSampleEvents = {
    "text:A\n",
    "command:Tmixed",
    "text:\nB\nX\n",
    "command:C",
    "text:\nY\nred:\t",
    "colour:\x1b[1;31m",
    "text:\talert\t",
    "colour:\x1b[0m",
    "text:\nat\t",
    "command:A65546",
    "text:\nevil \x1b]0;pwned\x07 \x1bTno\n\x1b\n",
    "command:?",
    "text:\t",
    "command:L1252",
    "text:\n",
    "command:Q",
};

std::vector<std::string> parse(const std::string& stream, const std::vector<std::size_t>& cuts) {
    Events events;
    TraceStreamParser parser;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        parser.feed(std::string_view(stream).substr(from, cut - from), events);
        from = cut;
    }
    parser.feed(std::string_view(stream).substr(from), events);
    parser.endOfData(events);
    return events.list;
}

}  // namespace

TEST(TraceStream, PrintedSequencesActWhereverTheReadsCut) {
    const std::string stream = sampleScript().stream();
    ASSERT_EQ(parse(stream, {}), kSampleEvents);
    // One cut at every position, two cuts at every pair of positions, and reads of every
    // size: always the same events.
    for (std::size_t a = 0; a <= stream.size(); ++a) {
        ASSERT_EQ(parse(stream, {a}), kSampleEvents) << "cut at " << a;
        for (std::size_t b = a; b <= stream.size(); ++b)
            ASSERT_EQ(parse(stream, {a, b}), kSampleEvents) << "cuts at " << a << ", " << b;
    }
    for (std::size_t size = 1; size <= stream.size(); ++size) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = size; at < stream.size(); at += size)
            cuts.push_back(at);
        ASSERT_EQ(parse(stream, cuts), kSampleEvents) << "reads of " << size;
    }
}

TEST(TraceStream, WriterIdleBetweenWritesChangesNothing) {
    // A read that takes everything the writer has sent so far ends at a write boundary: the
    // reader then ends an open command there. At any write boundary, the result is the same.
    const Script script = sampleScript();
    for (std::size_t idleAfter = 0; idleAfter < script.writes.size(); ++idleAfter) {
        Events events;
        TraceStreamParser parser;
        for (std::size_t i = 0; i < script.writes.size(); ++i) {
            parser.feed(script.writes[i], events);
            if (i == idleAfter)
                parser.endOfData(events);
        }
        parser.endOfData(events);
        ASSERT_EQ(events.list, kSampleEvents) << "idle after write " << idleAfter;
    }
    // And with the reader idle after every write.
    Events events;
    TraceStreamParser parser;
    for (const auto& w : script.writes) {
        parser.feed(w, events);
        parser.endOfData(events);
    }
    EXPECT_EQ(events.list, kSampleEvents);
}

TEST(TraceStream, SequencesWrittenBackToBackWithoutALineEnd) {
    // A writer such as the CAD program may send commands as writes of their own with nothing
    // between them; an operand ends at the next ESC, or where the writer paused.
    struct Case { std::string stream; std::vector<std::string> events; };
    const std::vector<Case> cases = {
        {"\x1b" "C\x1bTnew", {"command:C", "command:Tnew"}},
        {"\x1bTa\x1bTb\x1b?", {"command:Ta", "command:Tb", "command:?"}},
        {"text\x1bTx", {"text:text\x1bTx"}},  // ESC after text starts no command
        {"\x1b\x1bTx", {"text:\x1b\x1bTx"}},
        {"\x1b[5m", {"colour:\x1b[5m"}},
        {"\x1b[?25l", {"text:\x1b[?25l"}},
        {"\x1b[1 q", {"text:\x1b[1 q"}},
        {"\x1b[31\n", {"text:\x1b[31\n"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.stream, {}), c.events) << c.stream;
}

TEST(TraceStream, AnOperandEndsAfterWhatOneWriteCanCarry) {
    const std::string title(TraceStreamParser::kMaxOperand, 't');
    // What follows a full operand is text, unless it is a control character, which ends
    // the operand as it would any other.
    struct Case { std::string tail; std::vector<std::string> after; };
    const std::vector<Case> cases = {
        {"more", {"text:more"}},
        {"\x1bTx", {"command:Tx"}},
        {"\n\x1bTx", {"text:\n", "command:Tx"}},
    };
    for (const auto& c : cases) {
        const std::string stream = "\x1bT" + title + c.tail;
        std::vector<std::string> expected = {"command:T" + title};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        for (std::size_t cut : {std::size_t(0), std::size_t(2) + title.size(), std::size_t(3) + title.size(), stream.size()})
            EXPECT_EQ(parse(stream, {cut}), expected) << c.tail << " cut at " << cut;
    }
}
