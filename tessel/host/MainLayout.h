// Where the main window's parts go for a client size: the toolbar band on top, the tab strip
// below it down to the status bar, the current sheet's window inside the tab strip under the
// tab row.
#pragma once

struct LayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LayoutRect&) const = default;
};

struct MainLayout {
    LayoutRect band, tabStrip, sheet;

    // statusHeight / bandHeight: 24 when the part is missing (pass a negative value);
    // tabRowHeight: the first tab's height, negative when there is no tab strip (then 32
    // counts for the whole row).
    static MainLayout compute(int width, int height, int statusHeight, int bandHeight, int firstTabHeight);
};
