// The value rules of the export and import.
#include "transfer_text.h"

#include "transfer_values.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace dorvel::tools {

namespace {

// Decides the text forms that export and import share. These are number texts, SQL literals, CSV
// fields and their splitting, separator detection, XML attribute text, line-wrapped Base64 and
// conversion to and from the system code page. The helpers in the unnamed namespaces let one
// template serve both QStringView and UTF-8 QByteArrayView input. Every character those templates
// look for is ASCII, so UTF-8 bytes can be scanned without decoding. SystemCodePageIsUtf8 works
// out its answer once, and the two code page conversions use it to choose plain UTF-8.
char ascii(QChar c)
{
    return c.toLatin1();
}
char ascii(char c)
{
    return c;
}

template <typename Text>
bool isNumber(const Text &text)
{
    // ascii() gives a char for both QChar and char, so the same comparisons work on UTF-16 and
    // UTF-8 text.
    const auto at = [&](qsizetype i) { return ascii(text[i]); };
    // isDigit also checks bounds, so it is false past the end of the text.
    const auto isDigit = [&](qsizetype i) { return i < text.size() && at(i) >= '0' && at(i) <= '9'; };
    qsizetype i = 0;
    if (i < text.size() && (at(i) == '+' || at(i) == '-'))
        ++i;
    // At least one digit must come before any fraction. For example ".5" and "-" are refused,
    // while "-1.5e+3" passes.
    if (!isDigit(i))
        return false;
    while (isDigit(i))
        ++i;
    if (i < text.size() && at(i) == '.') {
        ++i;
        // A '.' must be followed by a digit, so "1." is refused.
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ++i;
    }
    if (i < text.size() && (at(i) == 'e' || at(i) == 'E')) {
        ++i;
        if (i < text.size() && (at(i) == '+' || at(i) == '-'))
            ++i;
        // An exponent needs a digit after its optional sign, so "1e" and "1e+" are refused.
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ++i;
    }
    // Anything left over after the number, such as a blank, makes the text no number.
    return i == text.size();
}

} // namespace

bool IsNumberText(QStringView text)
{
    // Non-ASCII characters are refused here, because the shared check reads each character only
    // through toLatin1.
    for (const QChar c : text)
        if (c.unicode() > 127)
            return false;
    return isNumber(text);
}

bool IsNumberText(QByteArrayView text)
{
    return isNumber(text);
}

QString QuoteSQLValue(const QString &text, int maxLength, bool emptyIsNull)
{
    // An empty text becomes the bare word null only when emptyIsNull is set; otherwise it becomes
    // the literal ''.
    if (emptyIsNull && text.isEmpty())
        return QStringLiteral("null");
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    if (maxLength > 0)
        doubled.truncate(maxLength);
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

bool IsExportTextType(const QString &declaredType)
{
    return declaredType.contains(QLatin1String("CHAR"), Qt::CaseInsensitive)
           || declaredType.contains(QLatin1String("TEXT"), Qt::CaseSensitive);
}

bool IsImportTextType(const QString &declaredType)
{
    for (const char *part : {"CHAR", "TEXT", "DATE", "TIME"})
        if (declaredType.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return false;
}

void AppendCsvField(QByteArray &out, QByteArrayView value, char separator, bool enclose)
{
    // One pass counts the double quotes and forces enclosing when the value holds the separator,
    // CR or LF.
    qsizetype quotes = 0;
    for (const char c : value) {
        if (c == '"')
            ++quotes;
        else if (c == separator || c == '\r' || c == '\n')
            enclose = true;
    }
    // A value with nothing to enclose or escape is copied through untouched.
    if (!enclose && quotes == 0) {
        out.append(value);
        return;
    }
    out.append('"');
    if (quotes == 0) {
        out.append(value);
    } else {
        for (const char c : value) {
            // Each double quote is written twice. For example `say "hi"` with ',' becomes `"say
            // ""hi"""`.
            if (c == '"')
                out.append('"');
            out.append(c);
        }
    }
    out.append('"');
}

namespace {

// owned() turns a slice of the view into the list's own owning type, QString or QByteArray.
QString owned(QStringView text)
{
    return text.toString();
}
QByteArray owned(QByteArrayView text)
{
    return text.toByteArray();
}

// The splitting rule on UTF-16 and on UTF-8 alike: every character it looks for is ASCII.
template <typename View, typename Text, typename Char>
bool splitCsv(View text, Char separator, Char quote, QList<Text> &fields, QList<bool> *quoted)
{
    fields.clear();
    if (quoted)
        quoted->clear();
    const qsizetype n = text.size();
    // An empty text yields no field at all, not one empty field.
    if (n == 0)
        return true;
    qsizetype i = 0;
    // Adds the plain field that begins at i; false when the text ended with it.
    const auto plainField = [&]() {
        const qsizetype end = text.indexOf(separator, i);
        if (quoted)
            *quoted << false;
        if (end < 0) {
            fields << owned(text.sliced(i));
            return false;
        }
        fields << owned(text.sliced(i, end - i));
        i = end + 1;
        return true;
    };
    while (true) {
        // A quoted field is built piece by piece between quotes. For example `a,"b""c",` gives a,
        // b"c and a last empty field.
        if (i < n && text[i] == quote) {
            Text field;
            bool closed = false;
            ++i;
            while (i < n) {
                const qsizetype next = text.indexOf(quote, i);
                if (next < 0) {
                    // With no closing quote, the rest of the text becomes the field; closed stays
                    // false, so the call returns false.
                    field += text.sliced(i);
                    i = n;
                    break;
                }
                field += text.sliced(i, next - i);
                if (next + 1 < n && text[next + 1] == quote) {
                    field += quote; // a doubled quote stands for one
                    i = next + 2;
                } else {
                    i = next + 1;
                    closed = true;
                    break;
                }
            }
            fields << field;
            if (quoted)
                *quoted << true;
            if (!closed)
                return false;
            if (i >= n)
                return true;
            // Text between a closing quote and the next separator becomes a field of its own. For
            // example `"a"b,c` gives a, b and c.
            if (text[i] == separator)
                ++i;
            else if (!plainField())
                return true;
        } else if (!plainField()) {
            return true;
        }
        if (i >= n) {
            // Reached only after a separator has been consumed, so "a," gives the two fields "a"
            // and "".
            fields << Text(); // the line ended with the separator
            if (quoted)
                *quoted << false;
            return true;
        }
    }
}

} // namespace

bool SplitCsvText(QStringView text, QChar separator, QStringList &fields)
{
    return splitCsv(text, separator, QChar(QLatin1Char('"')), fields, nullptr);
}

bool SplitCsvText(QByteArrayView utf8, char separator, QList<QByteArray> &fields, QList<bool> *quoted)
{
    return splitCsv(utf8, separator, '"', fields, quoted);
}

QStringList SplitCsvLine(QStringView line, QChar separator)
{
    QStringList fields;
    SplitCsvText(line, separator, fields);
    return fields;
}

QChar DetectCsvSeparator(const QString &firstLine, const QString &chosen)
{
    // An explicitly chosen single character always wins over detection.
    if (chosen.size() == 1)
        return chosen[0];
    // Names in double quotes may hold any of the separators: only what lies outside counts.
    bool inQuotes = false, semicolon = false, tab = false;
    for (const QChar c : firstLine) {
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (!inQuotes && c == QLatin1Char(';'))
            semicolon = true;
        else if (!inQuotes && c == QLatin1Char('\t'))
            tab = true;
    }
    // A semicolon wins over a tab, and ',' is used when neither appears. For example `"a;b",c`
    // holds its ';' only inside quotes, so ',' is chosen.
    return semicolon ? QLatin1Char(';') : tab ? QLatin1Char('\t') : QLatin1Char(',');
}

void AppendXmlText(QByteArray &out, QByteArrayView utf8)
{
    qsizetype from = 0;
    // from marks the start of bytes not yet copied; replace copies them up to i, appends the
    // entity and skips the replaced bytes.
    const auto replace = [&](qsizetype i, qsizetype length, const char *with) {
        out.append(utf8.sliced(from, i - from));
        out.append(with);
        from = i + length;
    };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        switch (utf8[i]) {
        case '\t': replace(i, 1, "&#x9;"); break;
        case '\n': replace(i, 1, "&#xA;"); break;
        case '\r': replace(i, 1, "&#xD;"); break;
        case '"': replace(i, 1, "&quot;"); break;
        case '&': replace(i, 1, "&amp;"); break;
        case '\'': replace(i, 1, "&apos;"); break;
        case '<': replace(i, 1, "&lt;"); break;
        case '>': replace(i, 1, "&gt;"); break;
        // Only the exact multi-byte sequences listed are replaced; other bytes are copied
        // unchanged by the final append.
        case '\xC2':
            if (i + 1 < utf8.size() && utf8[i + 1] == '\xA9')
                replace(i, 2, "&#xA9;");
            else if (i + 1 < utf8.size() && utf8[i + 1] == '\xAE')
                replace(i, 2, "&#x00AE;");
            break;
        case '\xE2':
            if (utf8.sliced(i).startsWith("\xE2\x84\xA2"))
                replace(i, 3, "&#x2122;");
            break;
        default: break;
        }
    }
    // This copies whatever follows the last replacement, or the whole input when nothing was
    // replaced.
    out.append(utf8.sliced(from));
}

QString XmlValueText(const QString &value)
{
    QByteArray out;
    AppendXmlText(out, value.toUtf8());
    return QString::fromUtf8(out);
}

bool IsXmlText(QByteArrayView utf8)
{
    bool ascii = true;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes are refused before anything else, including NUL.
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return false;
        ascii = ascii && byte < 0x80;
    }
    // Pure ASCII needs no UTF-8 check.
    if (ascii)
        return true;
    if (!IsUtf8(utf8))
        return false;
    // U+FFFE and U+FFFF are no XML characters; from well-formed UTF-8 no lone surrogate comes.
    return !utf8.contains("\xEF\xBF\xBE") && !utf8.contains("\xEF\xBF\xBF");
}

QByteArray Base64Lines(QByteArrayView bytes)
{
    const QByteArray plain = QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64();
    QByteArray lines;
    // Each 76-character line after the first adds two bytes of CR LF, about size/38 in all. For
    // example 200 Base64 characters form 3 lines with 2 breaks.
    lines.reserve(plain.size() + plain.size() / 38 + 2);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i > 0)
            lines.append("\r\n");
        lines.append(plain.mid(i, 76));
    }
    return lines;
}

bool SystemCodePageIsUtf8()
{
    // The test runs once, the first time it is needed. It encodes two non-ASCII characters with
    // the system encoder and compares the result with their UTF-8 bytes.
    static const bool utf8 = [] {
        QStringEncoder encoder(QStringConverter::System);
        return QByteArray(encoder(QStringView(u"\u00e9\u20ac"))) == QByteArray("\xc3\xa9\xe2\x82\xac");
    }();
    return utf8;
}

QByteArray ToSystemCodePage(const QString &text)
{
    // On a UTF-8 system the encoder is skipped and the text is simply converted to UTF-8.
    if (SystemCodePageIsUtf8())
        return text.toUtf8();
    QStringEncoder encoder(QStringConverter::System);
    return encoder(text);
}

QString FromSystemCodePage(QByteArrayView bytes)
{
    if (SystemCodePageIsUtf8())
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringConverter::System);
    return decoder(bytes);
}

} // namespace dorvel::tools
