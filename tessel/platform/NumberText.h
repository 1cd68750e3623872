// Number <-> text conversions with the C library's classic rules, independent of the
// process locale (a decimal point is always "."), as INI values and math.atof/atoi need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace numtext {

// Leading blanks, an optional sign, then decimal digits; anything else ends the number; no
// digits give 0. Out-of-range values saturate at the 32-bit limits.
std::int32_t atoi(std::string_view text);

// Leading blanks, then the longest prefix that reads as a floating-point number; 0 when none.
double atof(std::string_view text);

// True when the whole text reads as a floating-point number (as "%g" writes them).
bool parseWhole(std::string_view text, double& value);

// "%g" (six significant digits).
std::string formatG(double value);

// Rounds half away from zero and keeps the low 32 bits; NaN gives 0.
std::int32_t roundToInt32(double value);

}  // namespace numtext
