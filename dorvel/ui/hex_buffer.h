// The bytes behind the hex view: editing by nibbles and by characters, insertion and removal,
// undo, the modified flag, and the texts that the view paints and copies. No widgets, so tests
// drive it directly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace dorvel::ui {

class THexBuffer {
public:
    static constexpr int BytesPerRow = 16;

    // Replaces the bytes; forgets the undo history, and these bytes are the unmodified ones.
    void SetData(QByteArray data);
    const QByteArray &Data() const { return FData; }
    qsizetype Size() const { return FData.size(); }
    qsizetype RowCount() const { return (FData.size() + BytesPerRow - 1) / BytesPerRow; }

    // Modified: the bytes differ from those last set or marked unmodified. The bytes decide,
    // not the edits: typing a byte over itself is no change, and undoing past the mark is one.
    bool Modified() const;
    void SetUnmodified();

    // Writes one nibble (digit 0..15) of the byte at pos; the high nibble when high. At the end
    // of the data, or anywhere while inserting, a high nibble makes a new byte (digit << 4).
    // False when pos lies beyond the end or the digit is out of range.
    bool TypeNibble(qsizetype pos, bool high, int digit, bool insert);
    // Writes one byte at pos (typed in the text column): replaces it, or inserts it while
    // inserting or at the end. False when pos lies beyond the end.
    bool TypeByte(qsizetype pos, char byte, bool insert);
    // Inserts bytes before pos (0..Size()).
    bool Insert(qsizetype pos, QByteArrayView bytes);
    // Removes count bytes from pos (clipped to the end); false when nothing was removed.
    bool Remove(qsizetype pos, qsizetype count);

    bool CanUndo() const { return !FUndo.empty(); }
    // Undoes the last edit; returns the position it touched, -1 when there was nothing to undo.
    qsizetype Undo();

    // Copy texts of count bytes from pos: hexadecimal (upper-case, pairs separated by one
    // blank) and text (each byte as a Latin-1 character, control characters as ".").
    QString HexText(qsizetype pos, qsizetype count) const;
    QString PlainText(qsizetype pos, qsizetype count) const;
    QByteArray Bytes(qsizetype pos, qsizetype count) const;

    // The offset column: "0x" and upper-case hexadecimal digits, as many as the largest offset
    // of the data needs and at least 4.
    QString OffsetText(qsizetype offset) const;
    int OffsetDigits() const;

    // The character shown for a byte in the text column.
    static QChar DisplayChar(unsigned char byte);

private:
    struct TEdit {
        qsizetype pos = 0;
        QByteArray removed;  // bytes that were at pos before the edit
        QByteArray inserted; // bytes that are at pos after it
    };
    void apply(qsizetype pos, qsizetype removeCount, QByteArrayView insert);

    QByteArray FData;
    QByteArray FClean; // shares FData's bytes until the first edit
    std::vector<TEdit> FUndo;
};

} // namespace dorvel::ui
