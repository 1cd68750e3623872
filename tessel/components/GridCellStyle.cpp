/*
 * Derives a darker and a lighter shade of the theme colour, and picks a data cell's fill, editor
 * framing and focus frame from its selection, current column, status and focus.
 */
#include "GridCellStyle.h"

namespace gridstyle {

Rgb dark(Rgb base) { return {base.r * 95 / 100, base.g * 95 / 100, base.b * 95 / 100}; }

Rgb light(Rgb base) {
    // A component of 223 would give 256, while 222 still gives 255.
    auto up = [](int v) { return v > 222 ? 255 : v * 115 / 100; };
    return {up(base.r), up(base.g), up(base.b)};
}

CellLook cellLook(bool rowSelected, bool currentColumn, int statusBits, bool editorFocused, bool gridFocused) {
    const bool readOnly = (statusBits & 1) != 0;
    const bool shaded = (statusBits & 3) != 0;
    if (!rowSelected)
        return {shaded ? Fill::Dark : Fill::Base, false, false};
    if (!currentColumn)
        return {shaded ? Fill::Dark : Fill::Light, false, false};
    if (readOnly)
        return {Fill::Dark, false, gridFocused};
    if (editorFocused)
        return {Fill::Entry, true, false};
    return {Fill::Entry, false, gridFocused};
}

}  // namespace gridstyle
