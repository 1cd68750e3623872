// The console's handling of a trace stream: TraceStreamParser feeding ConsoleOutput, with
// control sequences and code page changes in the data.
// Checks: the parser's result does not depend on where reads cut the stream; the bytes sent
// to the terminal hold no ESC but the colour sequences and the sequences the console itself
// makes (title, cursor, clear), so printed data cannot drive the terminal; a title operand's
// control characters never reach the terminal.
#include "FuzzSupport.h"
#include "ConsoleOutput.h"
#include "TraceStreamParser.h"

#include <vector>

namespace {

// Records the parser's events, adjacent texts merged.
struct Recorder : TraceStreamHandler {
    std::vector<std::pair<char, std::string>> events;  // 't' text, 'c' colour, or ESC + command
    void add(char kind, std::string_view bytes) {
        if (kind == 't' && !events.empty() && events.back().first == 't')
            events.back().second += bytes;
        else if (kind != 't' || !bytes.empty())
            events.emplace_back(kind, std::string(bytes));
    }
    void text(std::string_view bytes) override { add('t', bytes); }
    void colour(std::string_view sequence) override { add('c', sequence); }
    void command(char command, std::string_view operand) override {
        events.emplace_back('\x1b', std::string(1, command) + std::string(operand));
    }
};

// Every ESC in terminal output starts one of the sequences the console makes itself.
bool onlyKnownSequences(const std::string& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\x1b')
            continue;
        if (i + 1 >= out.size())
            return false;
        char next = out[i + 1];
        if (next == '[') {
            std::size_t j = i + 2;
            while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == ':'))
                ++j;
            if (j >= out.size() || (out[j] != 'm' && out[j] != 'H' && out[j] != 'J'))
                return false;
            i = j;
        } else if (next == ']') {
            // The title: ESC ] 0 ; text BEL with no control characters in the text.
            if (out.compare(i + 2, 2, "0;") != 0)
                return false;
            std::size_t j = i + 4;
            while (j < out.size() && out[j] != '\a') {
                if (static_cast<unsigned char>(out[j]) < 0x20)
                    return false;
                ++j;
            }
            if (j >= out.size())
                return false;
            i = j;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    std::string cutsSource(input.piece(32));
    std::string_view stream = input.rest();

    Recorder whole;
    {
        TraceStreamParser parser;
        parser.feed(stream, whole);
        parser.endOfData(whole);
    }
    Recorder cut;
    {
        TraceStreamParser parser;
        FuzzInput cuts(reinterpret_cast<const std::uint8_t*>(cutsSource.data()), cutsSource.size());
        std::size_t pos = 0;
        while (pos < stream.size()) {
            std::size_t step = std::min<std::size_t>(1 + cuts.byte() % 40, stream.size() - pos);
            parser.feed(stream.substr(pos, step), cut);
            pos += step;
        }
        parser.endOfData(cut);
    }
    FUZZ_CHECK(whole.events == cut.events);

    std::string terminal;
    {
        ConsoleOutput output([&](std::string_view bytes) { terminal += bytes; }, [] {}, [] {});
        TraceStreamParser parser;
        parser.feed(stream, output);
        parser.endOfData(output);
    }
    FUZZ_CHECK(onlyKnownSequences(terminal));
    return 0;
}
