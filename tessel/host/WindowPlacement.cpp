/*
 * Computes the main window's starting rectangle: a default size centred on the screen, overridden
 * by the values stored in section "app". write stores the placement back to the same section.
 */
#include "WindowPlacement.h"

#include <algorithm>
#include <string>

#include "NumberText.h"
#include "cIni.h"

WindowPlacement WindowPlacement::read(cIni& ini, int screenWidth, int screenHeight) {
    WindowPlacement p;
    // A 1024 x 768 screen gives left 112 and top 84; a screen smaller than the default puts the
    // corner at 0.
    p.left = std::max(0, (screenWidth - kDefaultWidth) / 2);
    p.top = std::max(0, (screenHeight - kDefaultHeight) / 2);
    p.right = p.left + kDefaultWidth;
    p.bottom = p.top + kDefaultHeight;
    ini.setSection("app");
    int rect[4] = {p.left, p.top, p.right, p.bottom};
    // Only the values readRect parses replace the defaults.
    ini.readRect("win_rect", rect);
    p.left = rect[0];
    p.top = rect[1];
    p.right = rect[2];
    p.bottom = rect[3];
    // read() decodes backslash-n as CR LF, as for every value; atoi stops there anyway.
    p.zoomed = numtext::atoi(ini.read("zoomed", "0")) == 1;
    return p;
}

void WindowPlacement::write(cIni& ini, bool maximized, bool minimized, const int rect[4]) {
    ini.setSection("app");
    ini.write("zoomed", maximized ? "1" : "0");
    if (!maximized && !minimized) {
        ini.writeRect("win_rect", rect);
        ini.write("zoomed", "0");
    }
}
