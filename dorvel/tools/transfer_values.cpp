// The exact value texts of the export and import.
#include "transfer_values.h"

#include "transfer_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace dorvel::tools {

// Order decides ties, since a type can hold several of the parts: "POINT" and "FLOATING POINT"
// both contain "INT" and give afInteger before the REAL test is reached, and "CHARBLOB" gives
// afText before the BLOB test.
TAffinity ColumnAffinity(const QString &declaredType)
{
    // Each test is a case-insensitive substring search anywhere in the declared type, not a match
    // on whole words.
    const auto has = [&](const char *part) { return declaredType.contains(QLatin1String(part), Qt::CaseInsensitive); };
    if (has("INT"))
        return afInteger;
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return afText;
    // A type that is empty or only blanks gives afBlob; it is tested after INT, CHAR, CLOB and
    // TEXT, which a blank type cannot contain anyway.
    if (has("BLOB") || declaredType.trimmed().isEmpty())
        return afBlob;
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return afReal;
    return afNumeric;
}

QByteArray RealText(double value)
{
    if (std::isnan(value))
        return {};
    if (std::isinf(value))
        return value > 0 ? QByteArray("1e999") : QByteArray("-1e999");
    // The shortest digits that read back to the value: [-]d[.ddd]e[+-]xx.
    char buffer[64];
    // std::to_chars with a format but no precision writes the shortest scientific form that reads
    // back to the same double, such as "1.2345e+02" for 123.45; 64 bytes is far more than any
    // double needs.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QByteArrayView scientific(buffer, written.ptr - buffer);
    const qsizetype e = scientific.indexOf('e');
    const bool negative = scientific.startsWith('-');
    QByteArray digits;
    // Only the digits are kept, so the sign and the point drop out: "-1.2345e+02" gives digits
    // "12345", negative true and exponent 2.
    for (const char c : scientific.first(e))
        if (c >= '0' && c <= '9')
            digits.append(c);
    const int exponent = scientific.sliced(e + 1).toByteArray().toInt();

    QByteArray text = negative ? QByteArray("-") : QByteArray();
    // Exponents -4 to 14 are written without an exponent; 1e15 and 1e-5 fall outside and take the
    // scientific branch below.
    if (exponent >= -4 && exponent < 15) {
        // Plain notation, as the engine writes reals of this size.
        if (exponent < 0) {
            // For 0.00123 the exponent is -3, so two zeros go between "0." and the digits "123",
            // giving "0.00123".
            text += "0." + QByteArray(-exponent - 1, '0') + digits;
        } else {
            const qsizetype whole = exponent + 1;
            if (digits.size() <= whole) {
                // When every digit is in the integer part, zeros fill it up and ".0" marks it as a
                // real: digits "1" with exponent 2 give "100.0", and -0.0 gives "-0.0".
                text += digits + QByteArray(whole - digits.size(), '0') + ".0";
            } else {
                // With digits "12345" and exponent 2, whole is 3, so this gives "123.45".
                text += digits.first(whole) + '.' + digits.sliced(whole);
            }
        }
        return text;
    }
    // A single digit still gets ".0", so 1e+308 is written "1.0e+308" and never reads as an
    // integer.
    text += digits.first(1) + '.' + (digits.size() > 1 ? digits.sliced(1) : QByteArray("0"));
    text += exponent < 0 ? "e-" : "e+";
    const QByteArray power = QByteArray::number(std::abs(exponent));
    // The exponent has at least two digits: -5 gives "e-05", while 308 stays "e+308".
    return text + (power.size() < 2 ? "0" + power : power);
}

bool ParseInteger(QByteArrayView text, std::int64_t &value)
{
    const char *first = text.data();
    const char *last = first + text.size();
    // Only one leading plus is dropped; the test below rejects a second one, so "++5" fails, and
    // so do "" and "+".
    if (first != last && *first == '+')
        ++first; // from_chars takes no plus sign
    if (first == last || *first == '+')
        return false;
    std::int64_t parsed = 0;
    const auto result = std::from_chars(first, last, parsed);
    // A value outside the 64-bit range sets result_out_of_range, and trailing text leaves ptr
    // short of last, so "9223372036854775808" and "12x" both fail and leave value untouched.
    if (result.ec != std::errc() || result.ptr != last)
        return false;
    value = parsed;
    return true;
}

bool ParseReal(QByteArrayView text, double &value)
{
    if (!IsNumberText(text))
        return false;
    const bool negative = text.startsWith('-');
    // The sign is stripped before parsing and put back at the end, so an underflow to zero keeps
    // its sign as -0.0.
    const char *first = text.data() + (text.startsWith('+') || negative ? 1 : 0);
    const char *last = text.data() + text.size();
    double parsed = 0;
    const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
    // The magnitude is the power of ten of the first nonzero digit, plus one.
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the doubles or below them: which one the decimal exponent of the first digit
        // that is not zero tells.
        const QByteArrayView digits(first, last - first);
        // indexOf gives -1 for an absent letter, so qMax picks the position of whichever of 'e' or
        // 'E' occurs.
        const qsizetype e = qMax(digits.indexOf('e'), digits.indexOf('E'));
        const QByteArrayView mantissa = e < 0 ? digits : digits.first(e);
        const long long exponent = e < 0 ? 0 : digits.sliced(e + 1).toByteArray().toLongLong();
        const qsizetype point = mantissa.indexOf('.') < 0 ? mantissa.size() : mantissa.indexOf('.');
        qsizetype firstDigit = 0;
        while (firstDigit < mantissa.size() && (mantissa[firstDigit] == '0' || mantissa[firstDigit] == '.'))
            ++firstDigit;
        // For "1e400", point is 1 and firstDigit 0, so magnitude is 400 + 1 = 401, which is
        // positive and gives HUGE_VAL. For "0.001e-400", firstDigit is 4, past point 1, so the
        // magnitude is -400 + (1 - 4 + 1) = -402, which gives zero.
        const long long magnitude = exponent + (firstDigit < point ? point - firstDigit : point - firstDigit + 1);
        parsed = magnitude > 0 ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc() || result.ptr != last) {
        return false;
    }
    // Negating 0.0 gives -0.0 and negating HUGE_VAL gives -Inf, so "-1e999" reads as negative
    // infinity.
    value = negative ? -parsed : parsed;
    return true;
}

bool ParseNumber(QByteArrayView text, TNumber &number)
{
    if (!IsNumberText(text))
        return false;
    const bool whole = !text.contains('.') && !text.contains('e') && !text.contains('E');
    // An integer text too large for 64 bits fails ParseInteger and falls through to a real:
    // "99999999999999999999" becomes 1e20.
    if (whole && ParseInteger(text, number.integer)) {
        number.isInteger = true;
        return true;
    }
    number.isInteger = false;
    return ParseReal(text, number.real);
}

QByteArray BlobLiteral(QByteArrayView bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QByteArray text;
    // The 3 covers the X, the opening quote and the closing quote.
    text.reserve(bytes.size() * 2 + 3);
    text.append("X'");
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The high nibble comes first: byte 0xA5 gives "A5".
        text.append(digits[byte >> 4]);
        text.append(digits[byte & 15]);
    }
    text.append('\'');
    return text;
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

bool IsBlobLiteral(QByteArrayView text)
{
    // The three framing characters make the size odd whenever the digit count is even: "X''" (size
    // 3) is a valid empty BLOB, while "X'A'" (size 4) is rejected.
    if (text.size() < 3 || (text[0] != 'X' && text[0] != 'x') || text[1] != '\'' || !text.endsWith('\'')
        || text.size() % 2 == 0)
        return false;
    // The scan runs from after the opening quote up to, but not including, the closing quote.
    for (qsizetype i = 2; i + 1 < text.size(); ++i)
        if (hexDigit(text[i]) < 0)
            return false;
    return true;
}

bool ParseBlobLiteral(QByteArrayView text, QByteArray &bytes)
{
    if (!IsBlobLiteral(text))
        return false;
    const qsizetype count = (text.size() - 3) / 2;
    bytes.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        bytes[i] = char(hexDigit(text[2 + 2 * i]) << 4 | hexDigit(text[3 + 2 * i]));
    return true;
}

bool IsUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t code = 0, least = 0;
        // The lead byte fixes how many continuation bytes follow and the smallest code that length
        // may encode; a stray continuation byte (10xxxxxx) or an F8–FF byte lands in the else
        // branch and fails.
        if ((c & 0xE0) == 0xC0) {
            more = 1, code = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, code = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, code = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The lead byte plus its continuation bytes must fit before end; a sequence cut off by the
        // end of the buffer fails.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC gives (0x2 << 12) | (0x02 << 6) |
            // 0x2C = 0x20AC.
            code = code << 6 | (p[i] & 0x3F);
        }
        // No overlong forms, no surrogates, nothing beyond U+10FFFF.
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        // The lead byte and its continuation bytes are skipped together.
        p += more + 1;
    }
    return true;
}

} // namespace dorvel::tools
