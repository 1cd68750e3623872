// Where the main window opens and how its placement is kept in Tessel.ini ([app] "win_rect"
// and "zoomed").
#pragma once

class cIni;

struct WindowPlacement {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool zoomed = false;

    int width() const { return right - left; }
    int height() const { return bottom - top; }

    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 600;

    // 800 x 600 centred on the screen, then the stored "win_rect" (up to four integers) and
    // "zoomed" of section "app".
    static WindowPlacement read(cIni& ini, int screenWidth, int screenHeight);

    // What closing writes: "zoomed"; when the window is neither maximized nor minimized also
    // "win_rect" (so a maximized window keeps the last normal rectangle).
    static void write(cIni& ini, bool maximized, bool minimized, const int rect[4]);
};
