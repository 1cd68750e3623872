/*
 * Keeps process-wide look settings in file-scope state. The theme colour starts at RGB(206, 219,
 * 230) and changes only through setTheme; the grid step starts at zero and changes only through
 * setGridStep. The fonts and the character metrics are built once, on first use, and then cached,
 * so a later change to QApplication::font() does not reach them. charWidth and charHeight measure
 * with applicationFont.
 */
#include "AppMetrics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>
#include <algorithm>

namespace appmetrics {

namespace {

const QColor kDefaultTheme(206, 219, 230);
QColor g_theme = kDefaultTheme;
GridStep g_grid;

QFont messageFont(bool bold) {
    QFont f = QApplication::font();
    f.setPixelSize(12);
    f.setBold(bold);
    return f;
}

struct Metrics {
    int width;
    int height;
};

const Metrics& metrics() {
    static const Metrics m = [] {
        QFontMetrics fm(applicationFont());
        // The width is the advance of "123abc" divided by 6, truncated and at least 1. For
        // example, an advance of 41 pixels gives 6.
        return Metrics{std::max(1, fm.horizontalAdvance(QStringLiteral("123abc")) / 6), std::max(1, fm.height())};
    }();
    return m;
}

}  // namespace

QColor themeColour() { return g_theme; }

void setTheme(int n) {
    g_theme = n == 1 ? QApplication::palette().color(QPalette::Highlight) : kDefaultTheme;
}

QColor scaled95(QColor c) {
    // Integer arithmetic truncates, so 200 becomes 190 and 255 becomes 242.
    auto s = [](int v) { return std::min(255, v * 95 / 100); };
    return QColor(s(c.red()), s(c.green()), s(c.blue()));
}

GridStep gridStep() { return g_grid; }

void setGridStep(int x, int y) { g_grid = {x, y}; }

const QFont& applicationFont() {
    static const QFont f = messageFont(false);
    return f;
}

const QFont& boldFont() {
    static const QFont f = messageFont(true);
    return f;
}

const QFont& fixedFont() {
    static const QFont f = [] {
        QFont font(QStringLiteral("Consolas"));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        // The pixel size is set after this fallback, so either font ends up at 14 pixels.
        if (!QFontInfo(font).fixedPitch())
            font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(14);
        return font;
    }();
    return f;
}

int charWidth() { return metrics().width; }
int charHeight() { return metrics().height; }

}  // namespace appmetrics
