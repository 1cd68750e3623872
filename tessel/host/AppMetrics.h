// Process-wide look of Tessel's windows: the theme colour, the grid step of forms, the
// application font and the character metrics measured with it.
#pragma once

#include <QColor>
#include <QFont>

namespace appmetrics {

QColor themeColour();
// 1: the system's button highlight colour; anything else RGB(206, 219, 230).
void setTheme(int n);
// The colour scaled by 95 % (at most 255 per component).
QColor scaled95(QColor colour);

struct GridStep {
    int x = 0, y = 0;
};
GridStep gridStep();
void setGridStep(int x, int y);

// The message font of the desktop at 12 pixels.
const QFont& applicationFont();
// The same, bold: the tab strip and the about box's product line.
const QFont& boldFont();
// "Consolas" (a fixed-pitch font when missing) at 14 pixels.
const QFont& fixedFont();

// Average character width (width of "123abc" / 6) and character height of the application font.
int charWidth();
int charHeight();

}  // namespace appmetrics
