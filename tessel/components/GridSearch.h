// The "find next" of a table sheet's grid: which cells are tried, in which order, and when a
// cell matches. Widget-free: the grid hands in its size, its current cell and a way to read a
// cell's text, which comes from the sheet's Lua callback and is read only when needed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct GridSearchOptions {
    bool down = true;
    bool wholeWord = false;  // the whole cell text must equal the search text
    bool matchCase = false;
};

struct GridCellPos {
    std::int64_t row = -1;  // 0-based list index; -1 when the grid has no current row
    int column = 0;         // header index (0 = the row-number column)
};

// True when the cell text matches the search text under the options (both texts in Tessel's
// code page). An empty search text matches nothing.
bool gridCellMatches(const std::string& cell, const std::string& needle, const GridSearchOptions& options);

// Searches from the current cell:
// - down from column 0: each row from the current one to the last, data columns 1..n;
// - down from a data column c: column c from the current row downwards, current cell included;
// - up from column 0: each row above the current one, nearest first, columns n..1;
// - up from a data column c: column c from the current row upwards, current cell included.
// Returns the first matching cell, or nullopt (also for an empty search text, a current column
// outside 0..columnCount, or no rows). Without a current row (row < 0) a downward search starts
// at the first row and an upward one finds nothing. cellText(row, column) gets a 0-based row and
// a data column (>= 1) inside the grid and is called once per cell tried, never more.
// afterCurrent (a repeated search from the cell found last): from a data column the current
// cell is left out and the search starts at the next row in the direction.
std::optional<GridCellPos> findInGrid(const std::string& needle, const GridSearchOptions& options,
    std::int64_t rowCount, int columnCount /* data columns */, GridCellPos current,
    const std::function<std::string(std::int64_t, int)>& cellText,
    bool afterCurrent = false);
