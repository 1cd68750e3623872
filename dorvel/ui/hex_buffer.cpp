// The hex view's bytes and their edits.
#include "hex_buffer.h"

#include <algorithm>

namespace dorvel::ui {

namespace {
const char HexDigits[] = "0123456789ABCDEF";
} // namespace

// `FClean` is assigned from `FData` and shares its bytes, which `Modified` relies on. The undo
// history is cleared.
void THexBuffer::SetData(QByteArray data)
{
    FData = std::move(data);
    FClean = FData;
    FUndo.clear();
}

// Different sizes mean modified. The same storage pointer means `FClean` still shares `FData`'s
// bytes, so no comparison is needed; otherwise the bytes are compared.
bool THexBuffer::Modified() const
{
    if (FData.size() != FClean.size())
        return true;
    return FData.constData() != FClean.constData() && FData != FClean;
}

void THexBuffer::SetUnmodified()
{
    FClean = FData;
}

// Records the bytes removed and inserted at `pos`, then edits `FData` and pushes the edit on the
// undo stack. An edit of equal size is written in place. The non-const `begin()` detaches `FData`,
// so `FClean` keeps the old bytes.
void THexBuffer::apply(qsizetype pos, qsizetype removeCount, QByteArrayView insert)
{
    TEdit edit;
    edit.pos = pos;
    edit.removed = FData.mid(pos, removeCount);
    edit.inserted = insert.toByteArray();
    if (removeCount == insert.size())
        std::copy(insert.begin(), insert.end(), FData.begin() + pos);
    else
        FData.replace(pos, removeCount, insert.toByteArray());
    FUndo.push_back(std::move(edit));
}

bool THexBuffer::TypeNibble(qsizetype pos, bool high, int digit, bool insert)
{
    if (pos < 0 || pos > FData.size() || digit < 0 || digit > 15)
        return false;
    // Past the end, or when inserting, a high nibble starts a new byte. A low nibble in insert
    // mode therefore overwrites the byte its high nibble just made.
    const bool newByte = pos == FData.size() || (insert && high);
    if (newByte) {
        if (!high)
            return false;
        const char byte = char(digit << 4);
        apply(pos, 0, QByteArrayView(&byte, 1));
        return true;
    }
    const auto old = static_cast<unsigned char>(FData[pos]);
    // With old byte 0x3A and digit 7, a high nibble gives 0x7A and a low nibble gives 0x37. A new
    // byte from digit 7 is 0x70.
    const auto byte = static_cast<char>(high ? (old & 0x0F) | (digit << 4) : (old & 0xF0) | digit);
    apply(pos, 1, QByteArrayView(&byte, 1));
    return true;
}

bool THexBuffer::TypeByte(qsizetype pos, char byte, bool insert)
{
    if (pos < 0 || pos > FData.size())
        return false;
    // Replaces one byte, or inserts when inserting or at the end, where there is nothing to
    // replace.
    apply(pos, insert || pos == FData.size() ? 0 : 1, QByteArrayView(&byte, 1));
    return true;
}

bool THexBuffer::Insert(qsizetype pos, QByteArrayView bytes)
{
    if (pos < 0 || pos > FData.size() || bytes.isEmpty())
        return false;
    apply(pos, 0, bytes);
    return true;
}

bool THexBuffer::Remove(qsizetype pos, qsizetype count)
{
    if (pos < 0 || pos >= FData.size() || count <= 0)
        return false;
    // The count is clipped to the bytes left: size 10, pos 8, count 5 removes 2 bytes.
    apply(pos, std::min(count, FData.size() - pos), {});
    return true;
}

// Puts the removed bytes back where the inserted ones now are, and returns that position.
qsizetype THexBuffer::Undo()
{
    if (FUndo.empty())
        return -1;
    const TEdit edit = std::move(FUndo.back());
    FUndo.pop_back();
    FData.replace(edit.pos, edit.inserted.size(), edit.removed);
    return edit.pos;
}

QByteArray THexBuffer::Bytes(qsizetype pos, qsizetype count) const
{
    if (pos < 0 || pos >= FData.size() || count <= 0)
        return {};
    // `mid` clips the count at the end of the data.
    return FData.mid(pos, count);
}

// Two upper-case digits per byte, separated by blanks: bytes 0x0A and 0xFF give "0A FF".
QString THexBuffer::HexText(qsizetype pos, qsizetype count) const
{
    const QByteArray bytes = Bytes(pos, count);
    QString text;
    text.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += QLatin1Char(HexDigits[byte >> 4]);
        text += QLatin1Char(HexDigits[byte & 0x0F]);
    }
    return text;
}

QChar THexBuffer::DisplayChar(unsigned char byte)
{
    // Bytes 0..31 and 127..159 show as '.'; any other byte shows as its Latin-1 character, so 0x41
    // is 'A' and 0x7F is '.'.
    return byte < 32 || (byte >= 127 && byte < 160) ? QLatin1Char('.') : QChar(QLatin1Char(char(byte)));
}

QString THexBuffer::PlainText(qsizetype pos, qsizetype count) const
{
    const QByteArray bytes = Bytes(pos, count);
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = DisplayChar(static_cast<unsigned char>(bytes[i]));
    return text;
}

// Counts hex digits of the largest offset, Size() - 1. Size 0x12345 gives 0x12344, which is 5
// digits; size 100 gives 99 = 0x63, which is 2 digits and is raised to 4.
int THexBuffer::OffsetDigits() const
{
    int digits = 1;
    for (auto last = quint64(std::max<qsizetype>(FData.size() - 1, 0)); last >= 16; last >>= 4)
        ++digits;
    return std::max(digits, 4);
}

QString THexBuffer::OffsetText(qsizetype offset) const
{
    // With 4 digits, offset 255 becomes "0x00FF".
    return QStringLiteral("0x") + QString::number(quint64(offset), 16).toUpper().rightJustified(OffsetDigits(), QLatin1Char('0'));
}

} // namespace dorvel::ui
