/*
 * Splits the client area into band, tab strip and sheet rectangles from the heights of the parts.
 */
#include "MainLayout.h"

MainLayout MainLayout::compute(int width, int height, int statusHeight, int bandHeight, int firstTabHeight) {
    const int s = statusHeight < 0 ? 24 : statusHeight;
    const int b = bandHeight < 0 ? 24 : bandHeight;
    // A first tab of height 25 gives a tab row of 29.
    const int t = firstTabHeight < 0 ? 32 : firstTabHeight + 4;
    MainLayout l;
    l.band = {0, 0, width, b};
    l.tabStrip = {0, b, width, height - b - s};
    l.sheet = {0, b + t + 1, width, height - t - b - s - 1};
    return l;
}
