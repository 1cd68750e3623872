// Console line input.
#include "InputLoop.h"

#include "HostSender.h"
#include "TraceProtocol.h"

bool readInputLine(std::FILE* in, std::string& line, bool* cut) {
    line.clear();
    bool tooLong = false;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        // Characters past the limit are still read but dropped, so the next call starts on the
        // next line.
        if (line.size() < kMaxInputLine)
            line += static_cast<char>(c);
        else
            tooLong = true;
    }
    // A CR before the newline is removed, so "ab\r\n" yields "ab".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (cut)
        *cut = tooLong;
    // A last line without a newline still counts. Only end of input with nothing read returns
    // false.
    return c != EOF || !line.empty();
}

void runInputLoop(std::FILE* in, HostSender& sender, const std::function<void(std::string_view)>& print) {
    std::string line;
    bool cut = false;
    for (;;) {
        print(">");
        if (!readInputLine(in, line, &cut))
            break;
        if (cut)
            print("Line cut to 255 characters.\n");
        // Blank lines are not sent; the prompt simply appears again.
        if (line.empty())
            continue;
        sender.sendAndReport(line, trace::kRequestRunCommand, print);
    }
}
