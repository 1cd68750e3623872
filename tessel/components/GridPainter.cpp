#include "GridPainter.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QHeaderView>
#include <QPainter>
#include <QStaticText>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <climits>

#include "AppMetrics.h"
#include "GridCellStyle.h"
#include "GridModel.h"
#include "cDBase.h"
#include "cGrid.h"
#include "cLinkedEdit.h"

namespace {

// Characters below this code point are drawn from the font's glyphs when it has them all.
constexpr int kGlyphLimit = 0x250;
// Converted texts and laid-out texts kept (a page holds a few hundred cells); each cache
// starts again when full.
constexpr std::size_t kConvertedLimit = 4096;
constexpr std::size_t kLaidOutLimit = 2048;

QColor toColour(gridstyle::Rgb c) { return QColor(c.r, c.g, c.b); }
gridstyle::Rgb toRgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }

// A column on the page: logical index, left edge and width in viewport coordinates.
struct PageColumn {
    int column;
    int x;
    int width;
};

}  // namespace

GridPainter::GridPainter(cGrid& grid) : m_grid(grid) {}

void GridPainter::prepareFont() {
    const QFont font = m_grid.font();
    if (m_rawValid && font == m_font)
        return;
    m_font = font;
    m_raw = QRawFont::fromFont(font);
    m_rawValid = true;
    m_glyphOf.assign(kGlyphLimit, 0);
    m_advanceOf.assign(kGlyphLimit, 0);
    m_known.assign(kGlyphLimit, false);
    m_converted.clear();
    m_laidOut.clear();
    m_ellipsisGlyph = 0;
    m_ellipsisAdvance = 0;
    if (m_raw.isValid()) {
        const QList<quint32> ellipsis = m_raw.glyphIndexesForString(QString(QChar(0x2026)));
        if (ellipsis.size() == 1 && ellipsis.front() != 0) {
            m_ellipsisGlyph = ellipsis.front();
            m_ellipsisAdvance = m_raw.advancesForGlyphIndexes(ellipsis).front().x();
        }
    }
}

bool GridPainter::shapeText(const QString& text, Shaped& into) const {
    into.indexes.clear();
    into.offsets.clear();
    into.width = 0;
    into.glyphs = false;
    if (text.isEmpty() || !m_raw.isValid())
        return false;
    auto* self = const_cast<GridPainter*>(this);
    for (const QChar c : text) {
        const int code = c.unicode();
        if (code < 0x20 || code >= kGlyphLimit)
            return false;
        const auto at = static_cast<std::size_t>(code);
        if (!m_known[at]) {
            // Looked up once per character and font.
            const QList<quint32> glyph = m_raw.glyphIndexesForString(QString(c));
            self->m_known[at] = true;
            if (glyph.size() == 1 && glyph.front() != 0) {
                self->m_glyphOf[at] = glyph.front();
                self->m_advanceOf[at] = m_raw.advancesForGlyphIndexes(glyph).front().x();
            }
        }
        if (m_glyphOf[at] == 0)
            return false;
        into.indexes.push_back(m_glyphOf[at]);
        into.offsets.push_back(into.width);
        into.width += m_advanceOf[at];
    }
    into.glyphs = true;
    return true;
}

std::size_t GridPainter::glyphsShown(const Shaped& shaped, int width) const {
    if (shaped.width <= width)
        return shaped.indexes.size();
    if (m_ellipsisGlyph == 0)
        return 0;
    // As Qt cuts a line: the most leading glyphs that leave room for the ellipsis.
    const qreal room = width - m_ellipsisAdvance;
    const std::size_t count = shaped.indexes.size();
    std::size_t fit = 0;
    while (fit < count && (fit + 1 < count ? shaped.offsets[fit + 1] : shaped.width) <= room)
        ++fit;
    return fit;
}

const GridPainter::Shaped& GridPainter::shape(const std::string& bytes) {
    if (GridModel::isAscii(bytes)) {
        // Bytes below 0x80 are their own code points: no text is made unless it is needed.
        Shaped& shaped = m_ascii;
        shaped.indexes.clear();
        shaped.offsets.clear();
        shaped.width = 0;
        shaped.glyphs = m_raw.isValid();
        shaped.text.clear();
        for (const char b : bytes) {
            const auto at = static_cast<std::size_t>(static_cast<unsigned char>(b));
            if (!shaped.glyphs || at < 0x20 || !m_known[at] || m_glyphOf[at] == 0) {
                shaped.glyphs = false;
                break;
            }
            shaped.indexes.push_back(m_glyphOf[at]);
            shaped.offsets.push_back(shaped.width);
            shaped.width += m_advanceOf[at];
        }
        if (!shaped.glyphs) {
            // A character not looked up yet, a control character or one without a glyph.
            shaped.text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
            shapeText(shaped.text, shaped);
        }
        return shaped;
    }
    auto found = m_converted.find(bytes);
    if (found != m_converted.end())
        return found->second;
    if (m_converted.size() >= kConvertedLimit)
        m_converted.clear();
    Shaped shaped;
    shaped.text = GridModel::fromBytes(bytes);
    shapeText(shaped.text, shaped);
    return m_converted.emplace(bytes, std::move(shaped)).first->second;
}

void GridPainter::paint(QPainter& painter, const QRect& exposed) {
    GridModel* model = m_grid.gridModel();
    const std::int64_t rows = model->rows();
    const QHeaderView* header = m_grid.horizontalHeader();
    if (rows <= 0 || header->count() == 0)
        return;
    prepareFont();
    const int h = m_grid.rowHeight();
    // The rows that meet the exposed area (the one above the top row may show in part).
    const std::int64_t top = m_grid.topRow();
    const int topY = m_grid.rowViewportPosition(top);
    const std::int64_t first = std::max<std::int64_t>(0, top + (exposed.top() - topY + h) / h - 1);
    const std::int64_t last = std::min(rows - 1, top + std::max(0, exposed.bottom() - topY) / h);
    if (first > last)
        return;
    auto rowY = [&](std::int64_t row) { return topY + static_cast<int>(row - top) * h; };

    // The columns that meet the exposed area, in display order.
    std::vector<PageColumn> columns;
    for (int place = 0; place < header->count(); ++place) {
        const int column = header->logicalIndex(place);
        if (header->isSectionHidden(column))
            continue;
        const int x = header->sectionViewportPosition(column);
        const int width = header->sectionSize(column);
        if (width <= 0 || x + width <= exposed.left() || x > exposed.right())
            continue;
        columns.push_back({column, x, width});
    }
    if (columns.empty())
        return;

    const QFontMetrics metrics(m_font);
    const int ascent = metrics.ascent();
    const int p = appmetrics::charWidth() / 2;
    const QPalette& palette = m_grid.palette();
    const std::int64_t selectedRow = m_grid.currentRow();
    const int currentColumn = m_grid.currentColumn();
    const std::int64_t dropRow = m_grid.dropTarget();
    cLinkedEdit* editor = m_grid.editor();
    const bool editorFocused = editor && editor->hasFocus();
    const bool gridFocused = m_grid.hasFocus();
    const gridstyle::Rgb base = toRgb(m_grid.themeColour());
    const QColor baseColour = toColour(base);
    auto fillColour = [&](gridstyle::Fill fill) {
        switch (fill) {
            case gridstyle::Fill::Base: return baseColour;
            case gridstyle::Fill::Dark: return toColour(gridstyle::dark(base));
            case gridstyle::Fill::Light: return toColour(gridstyle::light(base));
            case gridstyle::Fill::Entry: return toColour(gridstyle::kEntry);
        }
        return baseColour;
    };
    cDBase& sheet = m_grid.base();

    // The data columns' span on the page (a band fill covers it; the one-pixel gaps at each
    // column's left edge get the background back once per page).
    int bandLeft = INT_MAX;
    int bandRight = INT_MIN;
    for (const PageColumn& c : columns)
        if (c.column != 0) {
            bandLeft = std::min(bandLeft, c.x + 1);
            bandRight = std::max(bandRight, c.x + c.width - 2);
        }

    // The selected row is laid on the highlight first (its cells' edges show it), when the
    // style shows selections under the whole item.
    QStyleOption option;
    option.initFrom(&m_grid);
    const bool highlightRow = m_grid.style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &option, &m_grid) != 0;
    const QPalette::ColorGroup group = !m_grid.isEnabled()        ? QPalette::Disabled
                                       : !m_grid.isActiveWindow() ? QPalette::Inactive
                                                                  : QPalette::Active;
    const int rowLeft = columns.front().x;
    const int rowRight = columns.back().x + columns.back().width - 2;

    QList<quint32> glyphs;
    QList<QPointF> positions;
    struct LaidOut {
        QRect area;
        const QStaticText* text;
    };
    std::vector<LaidOut> laidOut;
    for (std::int64_t row = first; row <= last; ++row) {
        const int y = rowY(row);
        const bool selected = row == selectedRow;
        if (selected && highlightRow)
            painter.fillRect(QRect(QPoint(rowLeft, y), QPoint(rowRight, y + h - 2)), palette.brush(group, QPalette::Highlight));
        if (bandLeft <= bandRight)
            painter.fillRect(QRect(QPoint(bandLeft, y + 1), QPoint(bandRight, y + h - 3)), baseColour);
        glyphs.clear();
        positions.clear();
        laidOut.clear();
        // The row's list points into the kept texts: they are let go only between rows.
        if (m_laidOut.size() >= kLaidOutLimit)
            m_laidOut.clear();
        for (const PageColumn& c : columns) {
            const QRect cell(c.x, y, c.width - 1, h - 1);
            if (c.column == 0) {
                const QRect r = cell.adjusted(0, 0, 0, -1);
                painter.fillRect(r, selected ? QColor(Qt::white) : QColor(192, 192, 192));
                if (row == dropRow)  // where a dragged row would go
                    painter.fillRect(r, palette.color(QPalette::Highlight));
                painter.setPen(Qt::black);
                const std::string number = std::to_string(row + 1);
                const Shaped& digits = shape(number);
                if (digits.glyphs && digits.width <= r.width()) {
                    // Centred as Qt centres a line in a rectangle.
                    const qreal x = r.left() + (r.width() - digits.width) / 2;
                    const qreal baseline = r.top() + (r.height() - metrics.height() + 1) / 2 + ascent;
                    for (std::size_t i = 0; i < digits.indexes.size(); ++i) {
                        glyphs.push_back(digits.indexes[i]);
                        positions.push_back(QPointF(x + digits.offsets[i], baseline));
                    }
                } else {
                    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, model->cellText(row, 0));
                }
                continue;
            }
            const QRect fill = cell.adjusted(1, 1, 0, -1);
            const bool current = c.column == currentColumn;
            const int status = cDBase::statusBits(sheet.cellStatus(row + 1, c.column));
            const gridstyle::CellLook look = gridstyle::cellLook(selected, current, status, editorFocused, gridFocused);
            if (look.fill != gridstyle::Fill::Base)
                painter.fillRect(fill, fillColour(look.fill));
            const QRect textRect = cell.adjusted(p, 1, -1, 0);
            if (look.editorText) {
                // The cell being typed into shows the editor's text and caret.
                painter.setPen(QColor(64, 64, 64));
                painter.drawRect(fill.adjusted(0, 0, -1, -1));
                const QString text = editor->text();
                const int caret = editor->caretMark();
                const QString shown = metrics.elidedText(text, Qt::ElideRight, textRect.width());
                if (caret > 0) {
                    const int x = textRect.left() + metrics.horizontalAdvance(text.left(caret));
                    painter.setPen(Qt::black);
                    painter.drawLine(x, cell.top() + 2, x, cell.bottom() - 2);
                } else {
                    const QRect used =
                        metrics.boundingRect(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
                    painter.fillRect(used.intersected(fill), palette.color(QPalette::Highlight));
                }
                painter.setPen(caret > 0 ? QColor(Qt::black) : palette.color(QPalette::HighlightedText));
                painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
                continue;
            }
            const std::string& bytes = sheet.cellText(row + 1, c.column);
            if (sheet.lastCellFailed())
                painter.fillRect(fill, toColour(gridstyle::kFailed));  // empty: no believable wrong text
            if (look.focusRect) {
                painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
                painter.drawRect(fill.adjusted(0, 0, -1, -1));
            }
            if (bytes.empty())
                continue;
            const Shaped& shaped = shape(bytes);
            const std::size_t shown = shaped.glyphs ? glyphsShown(shaped, textRect.width()) : 0;
            if (shown > 0) {
                const qreal baseline = textRect.top() + ascent;
                for (std::size_t i = 0; i < shown; ++i) {
                    glyphs.push_back(shaped.indexes[i]);
                    positions.push_back(QPointF(textRect.left() + shaped.offsets[i], baseline));
                }
                if (shown < shaped.indexes.size()) {
                    // Cut: the ellipsis follows the last glyph that fits.
                    glyphs.push_back(m_ellipsisGlyph);
                    positions.push_back(QPointF(textRect.left() + shaped.offsets[shown], baseline));
                }
            } else {
                // Characters the glyph path does not draw, or too narrow a cell for even one
                // glyph and the ellipsis: Qt lays the text out (with its kerning), cut with an
                // ellipsis when it does not fit. Kept per text and width, so that a repeated
                // cell is laid out once.
                std::string key = bytes;
                key.push_back('\0');
                key += std::to_string(textRect.width());
                auto found = m_laidOut.find(key);
                if (found == m_laidOut.end()) {
                    const QString& text = shaped.text.isEmpty() ? GridModel::fromBytes(bytes) : shaped.text;
                    QStaticText laid(metrics.elidedText(text, Qt::ElideRight, textRect.width()));
                    laid.setTextFormat(Qt::PlainText);
                    laid.prepare(QTransform(), m_font);
                    found = m_laidOut.emplace(std::move(key), std::move(laid)).first;
                }
                laidOut.push_back({textRect, &found->second});
            }
        }
        painter.setPen(Qt::black);
        if (!glyphs.isEmpty()) {
            // The row's texts in one run.
            QGlyphRun run;
            run.setRawFont(m_raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        for (const LaidOut& text : laidOut)
            painter.drawStaticText(text.area.topLeft(), *text.text);
    }

    // The background between the data columns, then the grid lines, once for the page.
    const int pageTop = rowY(first);
    const int pageBottom = rowY(last) + h - 1;
    const QColor background = m_grid.viewport()->palette().color(m_grid.viewport()->backgroundRole());
    const bool splitGaps = highlightRow && selectedRow >= first && selectedRow <= last;
    const int selectedTop = splitGaps ? rowY(selectedRow) : 0;
    for (const PageColumn& c : columns) {
        if (c.column == 0 || c.x + 1 <= bandLeft)
            continue;
        if (!splitGaps) {
            painter.fillRect(QRect(c.x, pageTop, 1, pageBottom - pageTop + 1), background);
            continue;
        }
        // The selected row shows the highlight between its cells.
        painter.fillRect(QRect(QPoint(c.x, pageTop), QPoint(c.x, selectedTop - 1)), background);
        painter.fillRect(QRect(QPoint(c.x, selectedTop + h - 1), QPoint(c.x, pageBottom)), background);
        painter.fillRect(QRect(c.x, selectedTop, 1, h - 1), palette.brush(group, QPalette::Highlight));
    }
    const QColor gridColour = QColor::fromRgba(static_cast<QRgb>(m_grid.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &m_grid)));
    // One-pixel solid lines are filled as rectangles: the same pixels, without a stroker.
    const int right = std::min(exposed.right(), header->length() - header->offset() - 1);
    const int bottom = std::min(exposed.bottom(), pageBottom);
    for (std::int64_t row = first; row <= last; ++row) {
        const int y = rowY(row) + h - 1;
        if (right >= exposed.left())
            painter.fillRect(QRect(QPoint(exposed.left(), y), QPoint(right, y)), gridColour);
    }
    for (const PageColumn& c : columns)
        if (bottom >= exposed.top())
            painter.fillRect(QRect(QPoint(c.x + c.width - 1, exposed.top()), QPoint(c.x + c.width - 1, bottom)), gridColour);
}
