// The hex view widget.
#include "hex_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace dorvel::ui {

namespace {
constexpr int Margin = 4;
constexpr int Row = THexBuffer::BytesPerRow;
const char HexDigits[] = "0123456789ABCDEF";

// Accepts exactly one character, 0-9 or A-F in either case, and returns its value; anything else
// gives -1.
int hexDigit(const QString &text)
{
    if (text.size() != 1)
        return -1;
    const int value = QStringView(text).toInt(nullptr, 16);
    const QChar c = text[0];
    return c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')) ? value : -1;
}
} // namespace

// Picks a monospaced font, falling back to the system fixed font when Courier New is not
// fixed-pitch. One character width and one line height drive every coordinate below. The width is
// at least 1 because `positionAt` divides by it.
THexView::THexView(QWidget *parent) : QAbstractScrollArea(parent)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(font);
    viewport()->setFont(font);
    const QFontMetrics metrics(font);
    FCharWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    FLineHeight = metrics.height();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    updateScrollBars();
}

void THexView::SetData(QByteArray data)
{
    FBuffer.SetData(std::move(data));
    FCaret = FAnchor = 0;
    FLowNibble = false;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit changed();
}

void THexView::SetUnmodified()
{
    FBuffer.SetUnmodified();
    emit changed();
}

int THexView::hexX(int column) const
{
    // The offset column is as wide as its digits plus four characters, which covers the "0x"
    // prefix and the gap after it.
    const int offsetWidth = (FBuffer.OffsetDigits() + 4) * FCharWidth;
    // Each byte takes three characters, with one extra character before column 8. With an 8-pixel
    // character and 4 offset digits, column 8 starts at 4 + 64 + 25 * 8 = 268.
    return Margin + offsetWidth + (column * 3 + (column >= 8 ? 1 : 0)) * FCharWidth;
}

int THexView::textX(int column) const
{
    // The text column starts one character after the end of the hex area.
    return hexX(Row) + FCharWidth + column * FCharWidth;
}

qsizetype THexView::TopRow() const
{
    return verticalScrollBar()->value();
}

int THexView::VisibleRows() const
{
    // The first line is the ruler.
    return std::max(1, viewport()->height() / FLineHeight - 1);
}

void THexView::updateScrollBars()
{
    // One scroll step per row; the caret's row after the last byte counts too.
    const qsizetype rows = FBuffer.Size() / Row + 1;
    // The maximum is clipped to `INT_MAX` because scroll bars hold ints. For example, 100 bytes
    // give 7 rows; with 5 visible rows the range is 0..2.
    verticalScrollBar()->setRange(0, int(std::min<qsizetype>(std::max<qsizetype>(rows - VisibleRows(), 0), INT_MAX)));
    verticalScrollBar()->setPageStep(VisibleRows());
    verticalScrollBar()->setSingleStep(1);
    const int width = textX(Row) + Margin;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void THexView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The visible row count depends on the height, so the scroll ranges are recomputed on every
    // resize.
    updateScrollBars();
}

// Paints the ruler, then only the visible rows, then the caret. Everything is shifted left by the
// horizontal scroll value.
void THexView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QPalette &colours = palette();
    painter.fillRect(viewport()->rect(), colours.base());
    painter.translate(-horizontalScrollBar()->value(), 0);
    const int ascent = QFontMetrics(font()).ascent();

    // The ruler.
    painter.fillRect(QRect(0, 0, textX(Row) + Margin + horizontalScrollBar()->value() + viewport()->width(), FLineHeight),
                     colours.button());
    painter.setPen(colours.color(QPalette::ButtonText));
    for (int column = 0; column < Row; ++column) {
        // The ruler shows "00".."0F" over the hex column and a single digit over the text column.
        const QString digits = QString(QLatin1Char('0')) + QLatin1Char(HexDigits[column]);
        painter.drawText(hexX(column), ascent, digits);
        painter.drawText(textX(column), ascent, QString(QLatin1Char(HexDigits[column])));
    }

    // Only the rows in sight: one text per row and column, built in reused buffers.
    const QByteArray &data = FBuffer.Data();
    const qsizetype top = TopRow();
    const qsizetype selFrom = SelectionStart(), selTo = SelectionStart() + SelectionLength();
    const QColor highlight = colours.color(QPalette::Highlight);
    QString hex, text;
    for (int line = 0; line <= VisibleRows(); ++line) {
        const qsizetype row = top + line;
        const qsizetype first = row * Row;
        // Stops past the data. A row that starts exactly at the end is drawn only for empty data
        // or when the caret is on it. With 32 bytes and the caret at 32, that third row shows just
        // its offset.
        if (first > data.size() || (first == data.size() && first > 0 && FCaret < first))
            break;
        const int y = (line + 1) * FLineHeight;
        const int count = int(std::min<qsizetype>(Row, data.size() - first));
        // Selection background.
        for (int column = 0; column < count; ++column) {
            const qsizetype pos = first + column;
            if (pos >= selFrom && pos < selTo) {
                painter.fillRect(QRect(hexX(column), y, 2 * FCharWidth, FLineHeight), highlight);
                painter.fillRect(QRect(textX(column), y, FCharWidth, FLineHeight), highlight);
            }
        }
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(Margin, y + ascent, FBuffer.OffsetText(first));
        // The buffer is refilled with blanks for every row, 16 * 3 + 1 characters with the gap. A
        // short last row therefore leaves no digits from the row before.
        hex.fill(QLatin1Char(' '), Row * 3 + 1);
        text.resize(count);
        for (int column = 0; column < count; ++column) {
            const auto byte = static_cast<unsigned char>(data[first + column]);
            // This is the same column position as in `hexX`, counted in characters instead of
            // pixels.
            const int at = column * 3 + (column >= 8 ? 1 : 0);
            hex[at] = QLatin1Char(HexDigits[byte >> 4]);
            hex[at + 1] = QLatin1Char(HexDigits[byte & 0x0F]);
            text[column] = THexBuffer::DisplayChar(byte);
        }
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(hexX(0), y + ascent, hex);
        painter.drawText(textX(0), y + ascent, text);
    }

    // The caret: a box on the nibble or character in the active column, a frame in the other.
    const qsizetype caretRow = FCaret / Row;
    if (caretRow >= top && caretRow <= top + VisibleRows()) {
        const int column = int(FCaret % Row);
        const int y = int(caretRow - top + 1) * FLineHeight;
        // On the low nibble, the box moves one character to the right.
        const QRect hexBox(hexX(column) + (FLowNibble ? FCharWidth : 0), y, FCharWidth, FLineHeight);
        const QRect textBox(textX(column), y, FCharWidth, FLineHeight);
        painter.setPen(colours.color(QPalette::Text));
        // Insert mode draws a 2-pixel bar at the caret. Overwrite mode inverts the box by XOR, but
        // only while the view has focus. The other column always gets a frame.
        if (FInsert) {
            painter.fillRect(QRect((FInText ? textBox : hexBox).topLeft(), QSize(2, FLineHeight)), colours.color(QPalette::Text));
        } else if (hasFocus()) {
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(FInText ? textBox : hexBox, Qt::white);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        painter.drawRect((FInText ? hexBox : textBox).adjusted(0, 0, -1, -1));
    }
}

// Scrolls by the least amount: with 10 visible rows at value 0, row 12 sets the value to 3.
void THexView::ensureCaretVisible()
{
    const qsizetype row = FCaret / Row;
    QScrollBar *bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(int(row));
    else if (row >= bar->value() + VisibleRows())
        bar->setValue(int(row - VisibleRows() + 1));
}

void THexView::SetCaretPosition(qsizetype pos, bool select)
{
    // Size() itself is a valid caret position, the place where typing appends.
    FCaret = std::clamp<qsizetype>(pos, 0, FBuffer.Size());
    // Without `select`, the anchor follows the caret and the selection collapses.
    if (!select)
        FAnchor = FCaret;
    FLowNibble = false;
    ensureCaretVisible();
    viewport()->update();
}

void THexView::SetInTextColumn(bool text)
{
    FInText = text;
    FLowNibble = false;
    viewport()->update();
}

// Runs after every buffer change. It collapses the selection at the new caret, recomputes the
// scroll range because the row count may have changed, and emits `changed`.
void THexView::edited(qsizetype caret)
{
    FCaret = FAnchor = std::clamp<qsizetype>(caret, 0, FBuffer.Size());
    updateScrollBars();
    ensureCaretVisible();
    viewport()->update();
    emit changed();
}

void THexView::Undo()
{
    const qsizetype pos = FBuffer.Undo();
    if (pos >= 0) {
        FLowNibble = false;
        edited(pos);
    }
}

void THexView::CopyAsHex() const
{
    // Copies the selection. With nothing selected it copies the one byte at the caret, or nothing
    // at the end.
    const qsizetype count = SelectionLength() > 0 ? SelectionLength() : (FCaret < FBuffer.Size() ? 1 : 0);
    QApplication::clipboard()->setText(FBuffer.HexText(SelectionStart(), count));
}

void THexView::CopyAsText() const
{
    const qsizetype count = SelectionLength() > 0 ? SelectionLength() : (FCaret < FBuffer.Size() ? 1 : 0);
    QApplication::clipboard()->setText(FBuffer.PlainText(SelectionStart(), count));
}

// A selection is removed whole, leaving the caret at its start. Otherwise Backspace removes the
// byte before the caret and Delete the byte at it. At caret 0, Backspace asks for pos -1, which
// `Remove` refuses.
bool THexView::removeSelectionOrByte(bool backwards)
{
    if (SelectionLength() > 0) {
        const qsizetype from = SelectionStart();
        FBuffer.Remove(from, SelectionLength());
        edited(from);
        return true;
    }
    const qsizetype pos = backwards ? FCaret - 1 : FCaret;
    if (!FBuffer.Remove(pos, 1))
        return false;
    FLowNibble = false;
    edited(pos);
    return true;
}

bool THexView::focusNextPrevChild(bool)
{
    // Tab moves between the hex and the text column instead of leaving the view.
    return false;
}

void THexView::keyPressEvent(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const qsizetype page = qsizetype(VisibleRows()) * Row;
    // Copy and Undo are matched before the key switch so their platform shortcuts take effect;
    // Copy uses the active column's format.
    if (event->matches(QKeySequence::Copy)) {
        FInText ? CopyAsText() : CopyAsHex();
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        Undo();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        SetCaretPosition(FCaret - 1, shift);
        return;
    case Qt::Key_Right:
        SetCaretPosition(FCaret + 1, shift);
        return;
    case Qt::Key_Up:
        // Up stays put in the first row. Down moves only when a byte position exists a row below:
        // size 20, caret 10 stays because 26 > 20.
        SetCaretPosition(FCaret >= Row ? FCaret - Row : FCaret, shift);
        return;
    case Qt::Key_Down:
        SetCaretPosition(FCaret + Row <= FBuffer.Size() ? FCaret + Row : FCaret, shift);
        return;
    case Qt::Key_PageUp:
        // Moves back at most a page and no further than the start of the caret's row's offset,
        // keeping the column: caret 35 with a 160-byte page goes to 3.
        SetCaretPosition(FCaret - std::min(page, FCaret - FCaret % Row), shift);
        verticalScrollBar()->setValue(verticalScrollBar()->value() - VisibleRows());
        return;
    case Qt::Key_PageDown:
        SetCaretPosition(FCaret + page <= FBuffer.Size() ? FCaret + page : FBuffer.Size(), shift);
        return;
    case Qt::Key_Home:
        SetCaretPosition(ctrl ? 0 : FCaret - FCaret % Row, shift);
        return;
    case Qt::Key_End:
        // End goes to the row's last byte, or to Size() when the row is short: caret 35 goes to
        // 47.
        SetCaretPosition(ctrl ? FBuffer.Size() : std::min(FCaret - FCaret % Row + Row - 1, FBuffer.Size()), shift);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        SetInTextColumn(!FInText);
        return;
    case Qt::Key_Insert:
        // Only a plain Insert toggles the mode; Insert with modifiers goes on to the base handler.
        if (event->modifiers() == Qt::NoModifier) {
            FInsert = !FInsert;
            viewport()->update();
            return;
        }
        break;
    case Qt::Key_Backspace:
        removeSelectionOrByte(true);
        return;
    case Qt::Key_Delete:
        removeSelectionOrByte(false);
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Ctrl combinations and non-printable keys go to the base class.
    if (ctrl || typed.isEmpty() || !typed[0].isPrint()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (FInText) {
        const QByteArray bytes = typed.toLatin1();
        // Only one Latin-1 character is written; other input is ignored. The caret advances one
        // byte.
        if (bytes.size() == 1 && typed[0].unicode() < 256 && FBuffer.TypeByte(FCaret, bytes[0], FInsert))
            edited(FCaret + 1);
        return;
    }
    const int digit = hexDigit(typed);
    if (digit < 0)
        return;
    // Two keystrokes make one byte. Typing "4" then "1" at caret 5 sets the high nibble (caret
    // stays, low nibble next), then the low nibble (caret 6), giving 0x41.
    const bool high = !FLowNibble;
    if (!FBuffer.TypeNibble(FCaret, high, digit, FInsert))
        return;
    if (high) {
        edited(FCaret);
        FLowNibble = true;
    } else {
        FLowNibble = false;
        edited(FCaret + 1);
    }
}

// Maps a point to a byte position and reports the column. Rows start below the ruler, so a click
// on the ruler gives the top row.
qsizetype THexView::positionAt(const QPoint &point, bool *inText) const
{
    const int x = point.x() + horizontalScrollBar()->value();
    const int line = point.y() / FLineHeight - 1;
    const qsizetype row = TopRow() + std::max(line, 0);
    int column = 0;
    *inText = x >= textX(0) - FCharWidth / 2;
    if (*inText)
        column = (x - textX(0)) / FCharWidth;
    else
        column = (x - hexX(0) + FCharWidth / 2 - (x >= hexX(8) ? FCharWidth : 0)) / (3 * FCharWidth);
    column = std::clamp(column, 0, Row - 1);
    // Column and position are clamped, so clicks beyond the data land at Size().
    return std::min(row * Row + column, FBuffer.Size());
}

void THexView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    bool inText = false;
    const qsizetype pos = positionAt(event->position().toPoint(), &inText);
    FInText = inText;
    // A click picks the column and moves the caret; Shift extends the selection.
    SetCaretPosition(pos, event->modifiers() & Qt::ShiftModifier);
}

void THexView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    bool inText = false;
    // Dragging extends the selection but keeps the column chosen when the button was pressed.
    SetCaretPosition(positionAt(event->position().toPoint(), &inText), true);
}

} // namespace dorvel::ui
