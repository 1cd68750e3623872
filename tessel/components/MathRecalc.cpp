#include "MathRecalc.h"

#include "cMathParser.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kLineRead = 250;   // characters read for the line checks
constexpr size_t kPassRead = 251;   // characters read by each equals-sign pass
constexpr int kMaxPasses = 10;
constexpr int kMaxDecimals = 12;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the (n+1)-th '=' of the text, or npos.
size_t nthEquals(const std::string& text, int n) {
    size_t pos = std::string::npos;
    size_t from = 0;
    for (int i = 0; i <= n; ++i) {
        pos = text.find('=', from);
        if (pos == std::string::npos)
            return pos;
        from = pos + 1;
    }
    return pos;
}

// The value field after an equals sign: [begin, end). False when it holds a second dot.
bool scanValueField(const std::string& text, size_t afterEquals, size_t& begin, size_t& end) {
    size_t pos = afterEquals;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    begin = pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    bool dot = false;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '.') {
            if (dot)
                return false;
            dot = true;
        } else if (!isDigit(c)) {
            break;
        }
    }
    end = pos;
    return true;
}

// One pass: the k-th equals sign's value field gets the value of the expression before it.
void recalcPass(cMathParser& parser, RecalcText& text, int lineIndex, int k) {
    std::string line = text.line(lineIndex).substr(0, kPassRead);
    const size_t lineLength = line.size();
    line += '\n';  // every field ends at the latest here
    size_t equals = nthEquals(line, k);
    if (equals == std::string::npos)
        return;
    size_t exprBegin = k == 0 ? 0 : nthEquals(line, k - 1) + 1;
    size_t fieldBegin = 0, fieldEnd = 0;
    if (!scanValueField(line, equals + 1, fieldBegin, fieldEnd))
        return;
    std::string expression = line.substr(exprBegin, equals - exprBegin);
    if (expression.empty())
        return;
    int reference = parser.compile(expression.c_str());
    if (reference == cMathParser::kCompileFailed)
        return;
    double value = parser.evaluate(reference);
    if (parser.evaluationFailed())
        return;
    std::string formatted = formatRecalcValue(value, parser.isInteger(), parser.integerValue(), parser.precision());
    // A field ended by the appended newline ends with the line.
    text.replace(lineIndex, static_cast<int>(fieldBegin), static_cast<int>(std::min(fieldEnd, lineLength)), formatted);
}

}  // namespace

std::string formatRecalcValue(double value, bool isInteger, long long integerValue, double precision) {
    char buffer[400];
    if (isInteger) {
        std::snprintf(buffer, sizeof buffer, "%lld", integerValue);
        return buffer;
    }
    int decimals = kMaxDecimals;
    // Truncated toward zero first: a precision between -1 and 0 means no decimals; only a
    // whole negative number counts as too many.
    if (std::isfinite(precision) && precision > -1 && precision < kMaxDecimals + 1)
        decimals = static_cast<int>(precision);
    if (std::isfinite(value)) {
        double scale = std::pow(10.0, decimals);
        double rounded = std::round(value * scale) / scale;
        if (std::isfinite(rounded))
            value = rounded;  // huge values stay as they are rather than overflow
    }
    std::snprintf(buffer, sizeof buffer, "%-.*f", decimals, value);
    return buffer;
}

void recalcLines(RecalcText& text) {
    cMathParser parser;
    parser.setPrecision(2.0);
    for (int index = 0; index < text.lineCount(); ++index) {
        std::string line = text.line(index).substr(0, kLineRead);
        if (!line.empty() && line[0] == '.') {
            if (line.size() >= 4 && line.size() <= 249)
                parser.runStatement(line.c_str() + 1);
            continue;
        }
        if (line.size() <= 1)
            continue;
        for (int k = 0; k < kMaxPasses; ++k)
            recalcPass(parser, text, index, k);
    }
}

PlainRecalcText::PlainRecalcText(const std::string& text) {
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            m_lines.push_back(text.substr(start));
            break;
        }
        m_lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

void PlainRecalcText::replace(int index, int from, int to, const std::string& text) {
    std::string& line = m_lines[static_cast<size_t>(index)];
    line.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), text);
}

std::string PlainRecalcText::text() const {
    std::string result;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (i)
            result += '\n';
        result += m_lines[i];
    }
    return result;
}
