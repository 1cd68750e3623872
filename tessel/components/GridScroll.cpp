/*
 * Implements the header's row and bar arithmetic with integer maths; barValue rounds up and
 * topForBar rounds down, so a bar value survives the trip through its top row.
 */
#include "GridScroll.h"

#include <algorithm>

namespace gridscroll {

std::int64_t maxTop(std::int64_t rows, int fullRows) { return std::max<std::int64_t>(0, rows - std::max(1, fullRows)); }

int barMaximum(std::int64_t maxTop) { return static_cast<int>(std::clamp<std::int64_t>(maxTop, 0, kBarLimit)); }

int barValue(std::int64_t top, std::int64_t maxTop) {
    top = std::clamp<std::int64_t>(top, 0, std::max<std::int64_t>(0, maxTop));
    if (maxTop <= kBarLimit)
        return static_cast<int>(top);
    // top * kBarLimit needs more than 64 bits for the largest row counts.
    const __int128 scaled = static_cast<__int128>(top) * kBarLimit;
    // Example: with maxTop 3·2^30, top 1 gives (2^30 + 3·2^30 − 1) / (3·2^30) = 1, and
    // topForBar(1) gives top 3, which maps back to 1.
    return static_cast<int>((scaled + maxTop - 1) / maxTop);
}

std::int64_t topForBar(int value, std::int64_t maxTop) {
    if (maxTop <= 0)
        return 0;
    value = std::clamp(value, 0, barMaximum(maxTop));
    if (maxTop <= kBarLimit)
        return value;
    return static_cast<std::int64_t>(static_cast<__int128>(value) * maxTop / kBarLimit);
}

std::int64_t topShowing(std::int64_t row, std::int64_t top, int fullRows) {
    const int page = std::max(1, fullRows);
    if (row < top)
        return row;
    // A row below the page becomes the page's last row: top 10, page 5, row 20 gives top 16.
    if (row >= top + page)
        return row - page + 1;
    return top;
}

// Example: -7 / 2 is -3 with remainder -1, and the signs differ, so the result is -4.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace gridscroll
