/*
 * Writes a grid layout as the comma-separated column order, two blanks, then the widths. It reads
 * a layout back only when it matches the grid's column count exactly.
 */
#include "GridLayoutRecord.h"

#include <cstdlib>

namespace {

std::string joined(const std::vector<int>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(values[i]);
    }
    return text;
}

}  // namespace

std::string GridLayoutRecord::encode() const { return joined(order) + ",  " + joined(widths); }

std::optional<GridLayoutRecord> GridLayoutRecord::parse(const std::string& text, int columnCount) {
    std::vector<long> fields;
    std::size_t at = 0;
    // Splits at every comma; a text ending in a comma yields a final empty field that reads as 0.
    while (at <= text.size()) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        const std::size_t comma = text.find(',', at);
        const std::string field = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // strtol reads leading digits and gives 0 for a field without a number.
        fields.push_back(std::strtol(field.c_str(), nullptr, 10));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    if (text.empty() || fields.size() < 2 || fields.size() % 2 != 0 ||
        static_cast<long>(fields.size() / 2) != columnCount)
        return std::nullopt;
    GridLayoutRecord record;
    // Tracks which columns the order has named, to turn down repeats.
    std::vector<bool> seen(static_cast<std::size_t>(columnCount), false);
    for (int i = 0; i < columnCount; ++i) {
        const long column = fields[static_cast<std::size_t>(i)];
        // An order that repeats or misses a column would leave the header in a broken state.
        if (column < 0 || column >= columnCount || seen[static_cast<std::size_t>(column)])
            return std::nullopt;
        seen[static_cast<std::size_t>(column)] = true;
        record.order.push_back(static_cast<int>(column));
    }
    for (int i = 0; i < columnCount; ++i)
        record.widths.push_back(static_cast<int>(static_cast<unsigned long>(fields[static_cast<std::size_t>(columnCount + i)]) & 0xFFFFu));
    return record;
}
