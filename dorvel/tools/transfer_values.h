// The exact value texts of the export and import: a column's affinity from its declared type,
// reals in the shortest text that reads back to the same double, integers and reals read back
// exactly (the engine's own text-to-real conversion is off by one unit in the last place for
// some texts), and the X'...' text of a BLOB.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace dorvel::tools {

// The affinity the engine gives a column of this declared type: "INT" anywhere gives INTEGER;
// else "CHAR", "CLOB" or "TEXT" give TEXT; else "BLOB" or no type give none (afBlob); else
// "REAL", "FLOA" or "DOUB" give REAL; anything else NUMERIC. Case is ignored.
enum TAffinity { afText, afNumeric, afInteger, afReal, afBlob };
TAffinity ColumnAffinity(const QString &declaredType);
// INTEGER, REAL or NUMERIC: the engine turns a text that reads as a number into one.
inline bool IsNumericAffinity(TAffinity affinity)
{
    return affinity == afInteger || affinity == afReal || affinity == afNumeric;
}

// The text of a real: the fewest significant digits (17 at most) that read back to the same
// double, always with a "." or an exponent so it never reads as an integer ("1.0", "-0.0",
// "0.30000000000000004", "1.0e+308", "5.0e-324"); +Inf and -Inf as "1e999" and "-1e999",
// which the engine and the import read as infinities. Empty for NaN, which the engine never
// stores.
QByteArray RealText(double value);

// An optional sign and digits that fit in 64 bits, nothing else.
bool ParseInteger(QByteArrayView text, std::int64_t &value);
// A number text (IsNumberText) read exactly, correctly rounded: beyond the range of doubles it
// is an infinity, below it a zero, both with the text's sign. False for any other text.
bool ParseReal(QByteArrayView text, double &value);

// The number a number text stands for: an integer when it has neither fraction nor exponent and
// fits in 64 bits, else a real. False when the text is no number text.
struct TNumber {
    bool isInteger = false;
    std::int64_t integer = 0;
    double real = 0;
};
bool ParseNumber(QByteArrayView text, TNumber &number);

// A BLOB as text: X' then its bytes as pairs of upper-case hexadecimal digits, then '.
QByteArray BlobLiteral(QByteArrayView bytes);
// X'...' or x'...' with an even number of hexadecimal digits (either case) and nothing else;
// the bytes it stands for.
bool IsBlobLiteral(QByteArrayView text);
bool ParseBlobLiteral(QByteArrayView text, QByteArray &bytes);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(QByteArrayView bytes);

} // namespace dorvel::tools
