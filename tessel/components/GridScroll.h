// The vertical scrolling of a table sheet's grid, without a window: the grid scrolls by whole
// rows, its top row is a 64-bit number, and the scroll bar (whose values are ints) maps the
// rows proportionally when there are more top rows than it can count.
#pragma once

#include <cstdint>

namespace gridscroll {

// The largest scroll bar maximum; beyond it each bar value stands for several top rows.
constexpr int kBarLimit = 1 << 30;

// The last top row: the page then ends with the last row (fullRows: rows that fit whole in
// the viewport, at least one counts).
std::int64_t maxTop(std::int64_t rows, int fullRows);
// The scroll bar's maximum for that last top row.
int barMaximum(std::int64_t maxTop);
// The bar value of a top row: the row itself, or proportional (rounded up, so that the row
// that a value shows gives that value back); the last top row gives the maximum.
int barValue(std::int64_t top, std::int64_t maxTop);
// The top row of a bar value (rounded down); the maximum gives the last top row.
std::int64_t topForBar(int value, std::int64_t maxTop);
// The top row that shows the row with as few rows scrolled as possible (fullRows as above).
std::int64_t topShowing(std::int64_t row, std::int64_t top, int fullRows);
// Division rounding towards minus infinity (positions above the viewport are negative).
std::int64_t floorDivide(std::int64_t a, std::int64_t b);

}  // namespace gridscroll
