/*
 * Builds icons for cImageList from code points. With the symbol font installed, render draws the
 * glyph black on white and then rewrites each pixel as the list's background colour scaled by that
 * pixel's brightness, with pure white becoming transparent. Without the font, the code point is
 * looked up in a fixed table of theme icon names tried in order, and failing that a grey outlined
 * square is drawn. add appends each result, so indexes follow the order of calls, and size and
 * background are read only at add time, so changing them later leaves earlier icons as they were.
 */
#include "GlyphImages.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPixmap>

// Family name both searched for in the font database and used to draw the glyphs.
const char* cImageList::kSymbolFont = "Segoe MDL2 Assets";

namespace {

// One table row: a symbol-font code point and the theme icon names to try for it.
struct ThemeGlyph {
    int codePoint;
    const char* iconNames;  // blank-separated, the first the theme has wins
};

// Common code points of the symbol font and the freedesktop icon names closest to them; the
// later names stand in where a theme lacks the first (Adwaita has no "open-menu" picture).
constexpr ThemeGlyph kThemeGlyphs[] = {
    {0xE700, "open-menu format-justify-fill"},  {0xE702, "view-list format-justify-left"},
    {0xE710, "list-add"},                       {0xE711, "window-close"},
    {0xE718, "view-pin bookmark-new"},          {0xE72C, "view-refresh"},
    {0xE72D, "document-send mail-send"},        {0xE74D, "edit-delete"},
    {0xE74E, "document-save"},                  {0xE749, "document-print"},
    {0xE8E5, "document-open"},                  {0xE8A5, "text-x-generic"},
    {0xE721, "edit-find"},                      {0xE713, "preferences-system"},
    {0xE897, "help-about"},                     {0xE946, "dialog-information"},
    {0xE7BA, "dialog-warning"},                 {0xE72B, "go-previous"},
    {0xE72A, "go-next"},                        {0xE70D, "go-down"},
    {0xE70E, "go-up"},                          {0xE8C8, "edit-copy"},
    {0xE8C6, "edit-cut"},                       {0xE77F, "edit-paste"},
    {0xE7A7, "edit-undo"},                      {0xE7A6, "edit-redo"},
    {0xE70F, "document-edit accessories-text-editor"},
    {0xE8B5, "document-import document-open"},  {0xEDE1, "document-export document-save-as"},
    {0xE8F4, "folder-new"},                     {0xE838, "folder-open"},
    {0xE8B7, "folder"},                         {0xE787, "x-office-calendar"},
    {0xE8A1, "edit-find system-search"},        {0xE80F, "go-home"},
    {0xE8EF, "accessories-calculator"},         {0xE8FD, "view-list format-justify-left"},
    {0xE81C, "document-open-recent"},           {0xE768, "media-playback-start"},
    {0xE71A, "media-playback-stop"},            {0xE7C3, "x-office-document"},
    {0xE77B, "contact-new"},                    {0xE8A7, "window-new"},
    {0xE894, "edit-clear"},
};

// The font database is asked once per process and the answer kept in a static, so a font installed
// later is not noticed.
bool symbolFontInstalled() {
    static const bool installed = QFontDatabase::families().contains(cImageList::kSymbolFont);
    return installed;
}

// Linear scan of the table; the first row with the code point wins, nullptr when there is none.
const char* themeIconNames(int codePoint) {
    for (const ThemeGlyph& g : kThemeGlyphs)
        if (g.codePoint == codePoint)
            return g.iconNames;
    return nullptr;
}

}  // namespace

// The index is the position in m_icons, e.g. the third call returns 2.
int cImageList::add(int codePoint, bool bold) {
    m_icons.push_back(render(codePoint, bold));
    return count() - 1;
}

// An out-of-range index gives a null QIcon instead of failing.
QIcon cImageList::icon(int index) const {
    if (index < 0 || index >= count())
        return {};
    return m_icons[static_cast<std::size_t>(index)];
}

QIcon cImageList::render(int codePoint, bool bold) const {
    // Sizes below 8 are raised, so a list of size 0 still draws 8x8 images.
    const int size = std::max(m_size, 8);
    if (symbolFontInstalled()) {
        QImage image(size, size, QImage::Format_ARGB32);
        // A white ground lets the brightness step below tell glyph pixels (darker) from untouched
        // ones (exactly white).
        image.fill(Qt::white);
        {
            // The painter lives only in this block, so painting has ended before the pixels are
            // rewritten directly.
            QPainter p(&image);
            const char32_t glyph = static_cast<char32_t>(codePoint);
            QFont font(kSymbolFont);
            font.setPixelSize(size);
            font.setBold(bold);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
        }
        // Each pixel becomes the background scaled by the pixel's brightness; the background
        // itself is transparent (the mask).
        for (int y = 0; y < size; ++y) {
            // Format_ARGB32 keeps one QRgb per pixel, so a scan line can be read and written as an
            // array of QRgb.
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size; ++x) {
                QColor c(line[x]);
                // Brightness from 0 to 1, e.g. a grey (128,128,128) gives 384/765, about 0.502, so
                // a background of (240,240,240) becomes (120,120,120). Only exact white reaches
                // 1.0; anti-aliased edges become lighter shades of the background.
                double k = (c.red() + c.green() + c.blue()) / 765.0;
                if (k >= 1.0) {
                    line[x] = qRgba(0, 0, 0, 0);
                } else {
                    line[x] = qRgb(static_cast<int>(m_background.red() * k), static_cast<int>(m_background.green() * k),
                                   static_cast<int>(m_background.blue() * k));
                }
            }
        }
        return QIcon(QPixmap::fromImage(image));
    }
    // Each name of the row is tried in turn and the first that the current theme can supply is
    // returned.
    if (const char* names = themeIconNames(codePoint)) {
        for (const QString& name : QString::fromLatin1(names).split(QLatin1Char(' '))) {
            QIcon themed = QIcon::fromTheme(name);
            if (!themed.isNull())
                return themed;
        }
    }
    // Neutral mark: a small outlined square, so that the button keeps its size.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(96, 96, 96));
    // A quarter of the size on each side: for 16 the outline runs from pixel 4 to pixel 11,
    // leaving 4 pixels free on every side.
    int inset = size / 4;
    p.drawRect(inset, inset, size - 2 * inset - 1, size - 2 * inset - 1);
    return QIcon(pixmap);
}
