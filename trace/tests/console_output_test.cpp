// What the console writes to the terminal for each chunk it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleOutput.h"

namespace {

struct Recorder {
    std::string bytes;
    int pings = 0;
    int quits = 0;
    ConsoleOutput output{[this](std::string_view b) { bytes += b; }, [this] { ++pings; }, [this] { ++quits; }};
    TraceStreamParser stream;

    // One write of a writer, read whole with nothing after it.
    void chunk(const std::string& c) {
        stream.feed(c, output);
        stream.endOfData(output);
    }
};

}  // namespace

TEST(ConsoleOutput, WritesAndControlSequences) {
    struct Case { std::string chunk; std::string terminal; int pings; int quits; };
    const std::vector<Case> cases = {
        {"plain text 100% %s %d\n", "plain text 100% %s %d\n", 0, 0},  // printed unchanged
        {"\x1b", "^[", 0, 0},                                          // ESC alone is text, shown inert
        {"abc \x1bTnot a title", "abc ^[Tnot a title", 0, 0},           // ESC inside a text: no command
        {"\x1b" "A65546", "\x1b[2;11H", 0, 0},                          // column 10, row 1
        {"\x1b" "A0", "\x1b[1;1H", 0, 0},
        {"\x1bTBuild log", "\x1b]0;Build log\x07", 0, 0},
        // A control character ends the title; the terminal sequence after it is shown inert.
        {"\x1bTevil\x07\x1b[2J", "\x1b]0;evil\x07\x07^[[2J", 0, 0},
        {"\x1b" "C", "\x1b[H\x1b[2J\x1b[H", 0, 0},
        {"\x1b?", "", 1, 0},
        {"\x1bQ", "", 0, 1},
        {"\x1bZnot a command", "^[Znot a command", 0, 0},
        // Colour passes; any other terminal sequence in printed data cannot act.
        {"\x1b[1;31mred\x1b[0m plain", "\x1b[1;31mred\x1b[0m plain", 0, 0},
        {"\x1b[38:2:255:0:0mrgb", "\x1b[38:2:255:0:0mrgb", 0, 0},
        {"\x1b]0;pwned\x07", "^[]0;pwned\x07", 0, 0},                 // title (OSC 0)
        {"\x1b]52;c;ZXZpbA==\x07", "^[]52;c;ZXZpbA==\x07", 0, 0},     // clipboard (OSC 52)
        {"\x1b[2J\x1b[10;1H", "^[[2J^[[10;1H", 0, 0},                 // clear, cursor
        {"\x1b[?1049h", "^[[?1049h", 0, 0},                            // private mode
        {"\x1b[31", "^[[31", 0, 0},                                    // unfinished
        {"\x1bPq#0;2;0;0;0\x1b\\", "^[Pq#0;2;0;0;0^[\\", 0, 0},          // device control string
    };
    for (const auto& c : cases) {
        Recorder r;
        r.chunk(c.chunk);
        EXPECT_EQ(r.bytes, c.terminal) << c.chunk;
        EXPECT_EQ(r.pings, c.pings) << c.chunk;
        EXPECT_EQ(r.quits, c.quits) << c.chunk;
    }
}

TEST(ConsoleOutput, EscapeMadeByACodePageConversionIsShownInert) {
    Recorder r;
    r.chunk("\x1bL500");  // EBCDIC: 0x27 is ESC
    ASSERT_EQ(r.output.codePage(), 500);
    r.bytes.clear();
    r.chunk("\x27");
    EXPECT_EQ(r.bytes, "^[");
}

TEST(ConsoleOutput, CodePageConvertsLaterText) {
    Recorder r;
    r.chunk("caf\xe9\n");  // default: bytes pass through
    EXPECT_EQ(r.bytes, "caf\xe9\n");

    r.bytes.clear();
    r.chunk("\x1bL1252");
    EXPECT_EQ(r.output.codePage(), 1252);
    r.chunk("caf\xe9 \x80\n");
    EXPECT_EQ(r.bytes, "caf\xc3\xa9 \xe2\x82\xac\n");

    r.bytes.clear();
    r.chunk("\x1bL1252");
    r.chunk("\x1bTt\xe9");  // titles are converted too
    EXPECT_EQ(r.bytes, "\x1b]0;t\xc3\xa9\x07");

    // An unknown code page changes nothing; 65001 passes bytes through again.
    r.chunk("\x1bL99999");
    EXPECT_EQ(r.output.codePage(), 1252);
    r.bytes.clear();
    r.chunk("\x1bL65001");
    r.chunk("caf\xc3\xa9");
    EXPECT_EQ(r.bytes, "caf\xc3\xa9");
}

TEST(ConsoleOutput, MultiByteCharacterSplitAcrossChunksStaysWhole) {
    Recorder r;
    r.chunk("\x1bL932");
    // "あ" in Shift-JIS is 82 A0; the reader may cut between the two bytes.
    r.chunk("x\x82");
    r.chunk("\xa0y");
    EXPECT_EQ(r.bytes, "x\xe3\x81\x82y");
}

TEST(ConsoleOutput, BytesTheCodePageLacksBecomeQuestionMarks) {
    Recorder r;
    r.chunk("\x1bL1252");
    r.chunk("a\x81z");  // 0x81 is undefined in 1252
    EXPECT_EQ(r.bytes, "a?z");
}
