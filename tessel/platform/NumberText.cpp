/*
 * Converts between numbers and text under the "C" locale whatever locale the process has set. The
 * floating-point functions hand one locale object, created once, to strtod_l, or install it for
 * the current thread around snprintf with uselocale; atoi and roundToInt32 do their own
 * arithmetic.
 */
#include "NumberText.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace numtext {
namespace {
locale_t classicLocale() {
    // Created on first use and never freed; every call shares it.
    static locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

std::int32_t atoi(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    // limit is 2^31; value is held at 2147483648 at most, so any number of digits cannot overflow:
    // "-2147483648" gives the 32-bit minimum, "-99999999999" saturates to it, and positive values
    // stop at 2147483647.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            value = limit;
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, limit - 1));
}

double atof(std::string_view text) {
    // strtod_l needs a zero-terminated string, which a string_view does not promise.
    std::string copy(text);  // strtod needs a terminating zero
    return ::strtod_l(copy.c_str(), nullptr, classicLocale());
}

bool parseWhole(std::string_view text, double& value) {
    if (text.empty())
        return false;
    std::string copy(text);
    char* end = nullptr;
    value = ::strtod_l(copy.c_str(), &end, classicLocale());
    // The whole text must be used: "1.5" and " 1.5" succeed because strtod skips leading blanks,
    // while "1.5 " fails.
    return end == copy.c_str() + copy.size();
}

std::string formatG(double value) {
    // uselocale affects only this thread, and the previous locale is put back right after
    // formatting.
    locale_t previous = ::uselocale(classicLocale());
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%g", value);
    ::uselocale(previous);
    // A negative snprintf result gives an empty string.
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::int32_t roundToInt32(double value) {
    // Checked first because NaN survives std::round and fails both range comparisons below.
    if (std::isnan(value))
        return 0;
    double rounded = std::round(value);
    // Clamp to the int64 range first so that the conversion is defined, then keep 32 bits.
    constexpr double int64Max = 9223372036854775807.0;
    if (rounded >= int64Max)
        return static_cast<std::int32_t>(std::numeric_limits<std::int64_t>::max());
    if (rounded <= -int64Max)
        return static_cast<std::int32_t>(std::numeric_limits<std::int64_t>::min());
    return static_cast<std::int32_t>(static_cast<std::int64_t>(rounded));
}

}  // namespace numtext
