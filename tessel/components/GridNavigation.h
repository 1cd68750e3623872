// Moves of a table sheet's grid that need no window: the column a key makes current (in
// display order, never the number column 0) and the neighbour swaps of a dragged row.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace gridnav {

enum class Step { Left, Right };

// order[place] = the column shown at that place. The new current column for Left/Right
// (with Ctrl: the first data column / the last column), or nothing when the current column
// stays (the column found is 0 or the current one).
std::optional<int> columnAfterKey(const std::vector<int>& order, int current, Step step, bool ctrl);

// The "?swap" calls that move the row at list index from to list index to, as 1-based rows:
// each pair is (the moving row's current position, its neighbour in the direction of the
// move). Empty when the row stays where it is or a position is outside the list.
std::vector<std::pair<std::int64_t, std::int64_t>> swapSteps(std::int64_t from, std::int64_t to);

}  // namespace gridnav
