// How a data cell of a table sheet's grid is painted, decided without a window: the fill
// colour from the row's selection, the current column, the cell status and the focus, and
// the shades derived from the theme colour.
#pragma once

namespace gridstyle {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Each component × 0.95, rounded down.
Rgb dark(Rgb base);
// Each component × 1.15, rounded down; 255 for a component above 222.
Rgb light(Rgb base);
// The fill of the cell that is being typed into.
constexpr Rgb kEntry{223, 255, 204};
// The fill of a cell whose "get" failed: it shows no text, rather than a wrong one.
constexpr Rgb kFailed{255, 190, 190};

enum class Fill { Base, Dark, Light, Entry };

struct CellLook {
    Fill fill = Fill::Base;
    bool editorText = false;  // draw the editor's text (and caret) framed, not the cell text
    bool focusRect = false;
    bool operator==(const CellLook&) const = default;
};

// statusBits: bit 0 read-only, bit 1 marked.
CellLook cellLook(bool rowSelected, bool currentColumn, int statusBits, bool editorFocused, bool gridFocused);

}  // namespace gridstyle
