/*
 * Splits the filter text into pieces at commas, then pairs the pieces into dialog name filters.
 */
#include "FileDialogFilter.h"

std::vector<std::string> fileDialogFilters(std::string_view filter) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (pos <= filter.size()) {
        while (pos < filter.size() && filter[pos] == ' ')
            ++pos;
        std::size_t comma = filter.find(',', pos);
        std::string piece(filter.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        // An empty piece, as after ", ," or a trailing comma, ends the split.
        if (piece.empty())
            break;
        pieces.push_back(piece);
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    std::vector<std::string> filters;
    // A last description without a pattern is dropped; "Lua, *.lua;*.luac" gives "Lua (*.lua
    // *.luac)".
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        std::string pattern = pieces[i + 1];
        for (char& c : pattern)
            if (c == ';')
                c = ' ';
        filters.push_back(pieces[i] + " (" + pattern + ")");
    }
    return filters;
}
