// The hex view: 16 bytes a row with the offset column, the hexadecimal column and the text
// column under a ruler, in a monospaced font. Paints only the rows in sight, so a value of
// hundreds of megabytes scrolls as fast as a small one. Overwrites by default; Insert toggles
// insertion; Backspace and Delete remove; Ctrl+Z undoes; Ctrl+C copies the selection as
// hexadecimal from the hex column and as text from the text column; Tab switches the columns.
#pragma once

#include "hex_buffer.h"

#include <QAbstractScrollArea>

namespace dorvel::ui {

class THexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit THexView(QWidget *parent = nullptr);

    void SetData(QByteArray data);
    const QByteArray &Data() const { return FBuffer.Data(); }
    THexBuffer &Buffer() { return FBuffer; }
    qsizetype DataSize() const { return FBuffer.Size(); }
    bool Modified() const { return FBuffer.Modified(); }
    void SetUnmodified();

    // The caret (byte position, 0..size) and the selection (from the anchor to the caret).
    qsizetype CaretPosition() const { return FCaret; }
    void SetCaretPosition(qsizetype pos, bool select = false);
    qsizetype SelectionStart() const { return std::min(FAnchor, FCaret); }
    qsizetype SelectionLength() const { return std::max(FAnchor, FCaret) - SelectionStart(); }
    bool InTextColumn() const { return FInText; }
    void SetInTextColumn(bool text);
    bool InsertMode() const { return FInsert; }
    void SetInsertMode(bool insert) { FInsert = insert; }

    void CopyAsHex() const;
    void CopyAsText() const;
    void Undo();

    // The first row painted (the scroll position) and how many rows the viewport shows.
    qsizetype TopRow() const;
    int VisibleRows() const;

signals:
    // The bytes or the modified flag changed.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void updateScrollBars();
    void ensureCaretVisible();
    void edited(qsizetype caret);
    qsizetype positionAt(const QPoint &point, bool *inText) const;
    bool removeSelectionOrByte(bool backwards);
    int hexX(int column) const;
    int textX(int column) const;

    THexBuffer FBuffer;
    qsizetype FCaret = 0;
    qsizetype FAnchor = 0;
    bool FLowNibble = false;
    bool FInText = false;
    bool FInsert = false;
    int FCharWidth = 8;
    int FLineHeight = 16;
};

} // namespace dorvel::ui
