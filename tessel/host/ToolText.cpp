/*
 * Provides the text and number helpers of the tool functions. compactPath drops leading folders,
 * then keeps a centred slice. weekNum turns dates into day counts through the private date
 * helpers, then corrects the weeks that ISO 8601 moves across a year boundary. The other functions
 * are single passes over their text or value.
 */
#include "ToolText.h"

#include <cmath>
#include <cstdlib>

#include "NumberText.h"

namespace tooltext {

namespace {

constexpr std::size_t kMaxPath = 260;

std::string cut259(std::string_view text) { return std::string(text.substr(0, kMaxPath - 1)); }

// Floors before converting, so a negative product rounds down: -1.5 gives -2, where a plain cast
// gives -1.
long long floorDiv(double value) { return static_cast<long long>(std::floor(value)); }

// Day number of a date, with March as the first month of the counting year.
long long dayNumber(long long y, long long m, long long d) {
    // January and February count as months 14 and 15 of the previous year, so the leap day falls
    // at the end of the counting year.
    long long yy = m < 3 ? y - 1 : y;
    long long mm = m < 3 ? m + 13 : m + 1;
    return floorDiv(static_cast<double>(yy) * 365.25) - yy / 100 + yy / 400 + floorDiv(static_cast<double>(mm) * 30.6) + d - 62;
}

// The result stays in 0..6 also for negative input: -3 gives 4.
long long mod7(long long v) { return ((v % 7) + 7) % 7; }

long long weekFrom(long long n, long long o) {
    // With n - o the day of the year, the first term counts started weeks and the second takes one
    // week away when r is 3 or more. For r = 4, January 1 gives (1 + 4 + 7) / 7 - 8 / 7 = 0, which
    // weekNum then replaces.
    long long r = mod7(o + 4);
    return (n + r - o + 7) / 7 - (r + 4) / 7;
}

// Monday 1 .. Sunday 7.
int isoWeekday(int y, int m, int d) {
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int yy = m < 3 ? y - 1 : y;
    // The sum mod 7 is 0 for a Sunday; the next step keeps it in 0..6 when yy is negative, and
    // Sunday then becomes 7.
    int sunday0 = (yy + yy / 4 - yy / 100 + yy / 400 + offsets[(m - 1 + 12) % 12] + d) % 7;
    sunday0 = (sunday0 + 7) % 7;
    return sunday0 == 0 ? 7 : sunday0;
}

}  // namespace

std::string compactPath(std::string_view path) {
    if (path.size() <= kMaxPath)
        return cut259(path);
    std::string_view rest = path;
    // Each pass removes one leading folder with its separator; a remainder without separators ends
    // the loop.
    while (rest.size() > kMaxPath) {
        std::size_t sep = rest.find_first_of("\\/");
        if (sep == std::string_view::npos)
            break;
        rest.remove_prefix(sep + 1);
    }
    if (rest.size() <= kMaxPath)
        return cut259(rest);
    // The slice is centred and 259 characters long: a 300-character name starts it at (300 - 260)
    // / 2 = 20, and its first two and last two characters then become "..".
    std::string middle(rest.substr((rest.size() - kMaxPath) / 2, kMaxPath - 1));
    middle.replace(0, 2, "..");
    middle.replace(middle.size() - 2, 2, "..");
    return middle;
}

int weekNum(int year, int month, int day) {
    if (month < 1 || month > 12)
        return 0;  // no meaningful date (a missing or all-zero date table)
    const long long n = dayNumber(year, month, day);
    const long long o = dayNumber(year, 1, 1) - 1;
    long long week = weekFrom(n, o);
    const int w = isoWeekday(year, month, day);
    // December days after their week's Thursday go to week 1 of the next year (December 29 on a
    // Monday: 29 - 1 = 28 > 27). January days whose Thursday lies in December are recounted from
    // the previous year (January 1 on a Friday: 5 - 1 = 4 > 3).
    if (month == 12 && day - w > 27)
        week = 1;
    else if (month == 1 && w - day > 3)
        week = weekFrom(n, dayNumber(year - 1, 1, 1) - 1);
    return static_cast<int>(week);
}

std::string incRefNum(std::string_view text) {
    // Walks back over trailing nines: "AB129" has one, so its "2" becomes "3" and the result is
    // "AB130". In "99" no digit precedes the run, so a new "1" leads and "100" results.
    std::size_t runStart = text.size();
    while (runStart > 0 && text[runStart - 1] == '9')
        --runStart;
    const std::size_t nines = text.size() - runStart;
    std::size_t keep = runStart;
    std::string number;
    if (runStart > 0 && text[runStart - 1] >= '0' && text[runStart - 1] <= '8') {
        // The digit before the run of nines goes up by one; the nines become zeros. The
        // result is the decimal value, so a leading zero digit disappears.
        keep = runStart - 1;
        char next = static_cast<char>(text[keep] + 1);
        number = std::string(1, next);
    } else {
        number = "1";
    }
    number.append(nines, '0');
    return std::string(text.substr(0, keep)) + number;
}

double getTextTotal(std::string_view text, double divisor) {
    const std::string copy(text);  // strtod needs a terminated text
    double sum = 0;
    // Each colon starts one parse, and strtod skips blanks and reads signs and exponents. "a:10_
    // b:4" with divisor 2 sums 10 / 2 + 4 = 9; a colon with no number adds 0.
    for (std::size_t pos = copy.find(':'); pos != std::string::npos; pos = copy.find(':', pos + 1)) {
        const char* start = copy.c_str() + pos + 1;
        char* end = nullptr;
        double value = std::strtod(start, &end);
        if (end == start)
            value = 0;
        // Only a '_' right after the number divides; infinities and NaN are added as read.
        if (std::isfinite(value) && *end == '_' && divisor != 0)
            value /= divisor;
        sum += value;
    }
    return sum;
}

std::string quoted(std::string_view text, char delimiter, char escape) {
    // With delimiter '|' and escape '^', a|b becomes |a^|b|.
    std::string out(1, delimiter);
    for (char c : text) {
        if (c == delimiter || c == escape)
            out += escape;
        out += c;
    }
    out += delimiter;
    return out;
}

// 0x00050003 splits into low 3 and high 5.
std::pair<std::uint32_t, std::uint32_t> lohi(std::uint32_t value) { return {value & 0xFFFFu, value >> 16}; }

}  // namespace tooltext
