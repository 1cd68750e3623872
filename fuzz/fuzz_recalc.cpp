// The calculator of calculation edits with any text ("expression = value" lines, "." lines
// of Lua statements).
// Checks: recalculation keeps the number of lines and each line's text up to its "=" (only
// what follows the equals sign changes); an error leaves the program running.
#include "FuzzSupport.h"
#include "MathRecalc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // A calculation that never ends is the user's to stop; keep the runs short instead.
    if (text.find("while") != std::string::npos || text.find("repeat") != std::string::npos ||
        text.find("for") != std::string::npos || text.find("goto") != std::string::npos ||
        text.find("rep") != std::string::npos || text.find("function") != std::string::npos || text.find("file") != std::string::npos ||
        text.size() > 2000)
        return 0;
    PlainRecalcText lines(text);
    const int before = lines.lineCount();
    std::vector<std::string> heads;
    for (int i = 0; i < before; ++i) {
        std::string line = lines.line(i);
        heads.push_back(line.substr(0, line.find('=')));
    }
    recalcLines(lines);
    FUZZ_CHECK(lines.lineCount() == before);
    for (int i = 0; i < before; ++i)
        FUZZ_CHECK(lines.line(i).compare(0, heads[i].size(), heads[i]) == 0);
    return 0;
}
