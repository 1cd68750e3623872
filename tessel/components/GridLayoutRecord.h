// The layout record of a table sheet's grid, kept in the settings under the grid's window
// text: the column order (the column shown at each place) and the column widths, written as
// "0,1,2,  40,80,80".
#pragma once

#include <optional>
#include <string>
#include <vector>

struct GridLayoutRecord {
    std::vector<int> order;   // order[place] = column index
    std::vector<int> widths;  // widths[column index] in pixels

    std::string encode() const;

    // Reads a record for a grid of columnCount columns (the number column included). Fields
    // are split at commas, blanks after a comma skipped; the record fits only with an even
    // number of fields, more than one, half of them the column count, and an order that names
    // every column once. Widths are kept to 16 bits.
    static std::optional<GridLayoutRecord> parse(const std::string& text, int columnCount);
};
