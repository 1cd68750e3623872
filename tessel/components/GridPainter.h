// Paints the visible part of a table sheet's grid: for each row band one fill of the base
// colour and one glyph run for the texts that fit their cells, the cells of other colours,
// the number column, the cell being typed into, then the grid lines once per page.
// "?cell_status" and "get" are asked once per painted cell. Texts of Latin letters, digits
// and signs are drawn from the font's glyphs directly (no shaping); plain ASCII texts go from
// the sheet's bytes to glyphs with no conversion, and other texts are converted once and kept;
// texts too wide for their cells are cut before the last glyph that leaves room for an ellipsis
// glyph; the texts Qt lays out are kept as static texts: repeated cells cost a look-up.
#pragma once

#include <QRawFont>
#include <QStaticText>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;
class QRect;
class cGrid;

class GridPainter {
public:
    explicit GridPainter(cGrid& grid);

    void paint(QPainter& painter, const QRect& exposed);

private:
    // A text in glyphs of the raw font, or a text that needs Qt's text layout.
    struct Shaped {
        bool glyphs = false;
        std::vector<quint32> indexes;
        std::vector<qreal> offsets;  // x of each glyph from the text's start
        qreal width = 0;
        QString text;  // the converted text, for the layout path
    };

    void prepareFont();
    // Glyphs for a text given as bytes of the scripts' code page; false when a character has
    // no glyph here (the caller then uses Qt's text layout).
    const Shaped& shape(const std::string& bytes);
    bool shapeText(const QString& text, Shaped& into) const;
    // How many glyphs of a glyph-path text a cell of that width shows: all when it fits, else
    // those that leave room for the ellipsis after them; 0 when it is cut and the font has no
    // ellipsis or not even one glyph fits (Qt then lays the text out).
    std::size_t glyphsShown(const Shaped& shaped, int width) const;

    cGrid& m_grid;
    QFont m_font;
    QRawFont m_raw;
    bool m_rawValid = false;
    // Glyph and advance of the characters below U+0250 (0: not looked up yet / none).
    std::vector<quint32> m_glyphOf;
    std::vector<qreal> m_advanceOf;
    std::vector<bool> m_known;
    quint32 m_ellipsisGlyph = 0;  // 0: the font has no ellipsis
    qreal m_ellipsisAdvance = 0;
    Shaped m_ascii;  // reused for ASCII texts
    std::unordered_map<std::string, Shaped> m_converted;
    // Texts Qt lays out (too wide, or beyond the glyph path), by bytes and cell width.
    std::unordered_map<std::string, QStaticText> m_laidOut;
};
