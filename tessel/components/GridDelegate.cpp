/*
 * Paints each index of the grid view inside one saved and restored painter state, sending column 0
 * to the row-number painter and every other column to the data-cell painter. A data cell's look
 * comes from gridstyle::cellLook, using the sheet's status bits for that cell. Its fill comes from
 * the theme colour or a fixed shade. Its text comes from the linked editor while that cell is
 * being typed into, and from the model's converted cell text otherwise. Cell text goes through
 * drawCellText, which draws raw glyphs when it can and falls back to Qt's elided text.
 */
#include "GridDelegate.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <algorithm>

#include "AppMetrics.h"
#include "GridCellStyle.h"
#include "GridModel.h"
#include "cDBase.h"
#include "cGrid.h"
#include "cLinkedEdit.h"

namespace {

QColor toColour(gridstyle::Rgb c) { return QColor(c.r, c.g, c.b); }
gridstyle::Rgb toRgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }

// Draws one line of text from the top left of the rectangle, cut with an ellipsis when it is
// too wide. Texts of Latin letters, digits and signs (most cell texts) are drawn from the
// font's glyphs directly: they need no shaping, which costs more than the sheet's "get".
void drawCellText(QPainter* painter, const QFont& font, const QFontMetrics& metrics, const QRect& area,
                  const QString& text) {
    // Only code points from 0x20 up to below 0x250 qualify. An empty text, or one with any control
    // or higher character, takes the shaped path below.
    const bool simple = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x250;
    });
    if (simple) {
        // The raw font is rebuilt when it is not yet valid or when the font differs from the one
        // it was built for. Each thread keeps its own pair.
        static thread_local QFont rawFor;
        static thread_local QRawFont raw;
        if (!raw.isValid() || rawFor != font) {
            raw = QRawFont::fromFont(font);
            rawFor = font;
        }
        QList<quint32> glyphs = raw.glyphIndexesForString(text);
        // Glyph index 0 marks a character the font lacks, so any such glyph, or a count mismatch,
        // falls back to the shaped path.
        const bool allFound = raw.isValid() && glyphs.size() == text.size() &&
                              std::none_of(glyphs.begin(), glyphs.end(), [](quint32 g) { return g == 0; });
        if (allFound) {
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
            QList<QPointF> positions;
            positions.reserve(glyphs.size());
            qreal x = 0;
            for (const QPointF& advance : advances) {
                positions.push_back(QPointF(x, 0));
                x += advance.x();
            }
            // A text wider than the cell is not cut here; it falls through to the elided drawing
            // below.
            if (x <= area.width()) {
                QGlyphRun run;
                run.setRawFont(raw);
                run.setGlyphIndexes(glyphs);
                run.setPositions(positions);
                painter->drawGlyphRun(QPointF(area.left(), area.top() + metrics.ascent()), run);
                return;
            }
        }
    }
    const bool fits = metrics.horizontalAdvance(text) <= area.width();
    const QString shown = fits ? text : metrics.elidedText(text, Qt::ElideRight, area.width());
    painter->drawText(QPoint(area.left(), area.top() + metrics.ascent()), shown);
}

}  // namespace

GridDelegate::GridDelegate(cGrid& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid())
        return;
    painter->save();
    if (index.column() == 0)
        paintNumber(painter, option, index.row());
    else
        paintCell(painter, option, index.row(), index.column());
    painter->restore();
}

void GridDelegate::paintNumber(QPainter* painter, const QStyleOptionViewItem& option, int row) const {
    // The bottom pixel row is left out of the fill.
    QRect r = option.rect.adjusted(0, 0, 0, -1);
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(r, selected ? QColor(Qt::white) : QColor(192, 192, 192));
    if (row == m_grid.dropTarget()) {
        // Where a dragged row would go.
        painter->fillRect(r, option.palette.color(QPalette::Highlight));
    }
    painter->setPen(Qt::black);
    painter->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::number(row + 1));
}

void GridDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option, int row, int column) const {
    // Half a character width of left padding for the text.
    const int p = appmetrics::charWidth() / 2;
    const QRect cell = option.rect;
    const QRect fill = cell.adjusted(1, 1, 0, -1);
    const bool selected = option.state & QStyle::State_Selected;
    const bool current = column == m_grid.currentColumn();
    // The sheet counts rows from 1, the view from 0.
    const int status = cDBase::statusBits(m_grid.base().cellStatus(row + 1, column));
    cLinkedEdit* editor = m_grid.editor();
    const bool editorFocused = editor && editor->hasFocus();
    const gridstyle::CellLook look = gridstyle::cellLook(selected, current, status, editorFocused, m_grid.hasFocus());

    const gridstyle::Rgb base = toRgb(m_grid.themeColour());
    QColor colour;
    switch (look.fill) {
        case gridstyle::Fill::Base: colour = toColour(base); break;
        case gridstyle::Fill::Dark: colour = toColour(gridstyle::dark(base)); break;
        case gridstyle::Fill::Light: colour = toColour(gridstyle::light(base)); break;
        case gridstyle::Fill::Entry: colour = toColour(gridstyle::kEntry); break;
    }
    painter->fillRect(fill, colour);

    const QRect textRect = cell.adjusted(p, 1, -1, 0);
    const QFontMetrics& metrics = option.fontMetrics;
    painter->setPen(Qt::black);
    // The editor text is framed in dark grey and cut with an ellipsis at the text area's width.
    if (look.editorText) {
        painter->setPen(QColor(64, 64, 64));
        painter->drawRect(fill.adjusted(0, 0, -1, -1));
        const QString text = editor->text();
        const int caret = editor->caretMark();
        const QString shown = metrics.elidedText(text, Qt::ElideRight, textRect.width());
        // A caret mark above 0 draws a caret line after that many characters. Otherwise the shown
        // text is laid on the highlight and drawn in the highlighted text colour.
        if (caret > 0) {
            const int x = textRect.left() + metrics.horizontalAdvance(text.left(caret));
            painter->setPen(Qt::black);
            painter->drawLine(x, cell.top() + 2, x, cell.bottom() - 2);
        } else {
            const QRect used = metrics.boundingRect(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
            painter->fillRect(used.intersected(fill), option.palette.color(QPalette::Highlight));
        }
        painter->setPen(caret > 0 ? QColor(Qt::black) : option.palette.color(QPalette::HighlightedText));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
        return;
    }
    const QString text = m_grid.gridModel()->cellText(row, column);
    // The failure flag is read right after the get above, and the failed fill covers the state
    // fill.
    if (m_grid.base().lastCellFailed())
        painter->fillRect(fill, toColour(gridstyle::kFailed));  // empty: no believable wrong text
    if (look.focusRect) {
        QPen dotted(Qt::black, 1, Qt::DotLine);
        painter->setPen(dotted);
        painter->drawRect(fill.adjusted(0, 0, -1, -1));
        painter->setPen(Qt::black);
    }
    // An empty text leaves only the fill and any focus frame.
    if (!text.isEmpty())
        drawCellText(painter, option.font, metrics, textRect, text);
}
