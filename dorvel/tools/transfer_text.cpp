// The value rules of the export and import.
#include "transfer_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace dorvel::tools {

namespace {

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
    const auto at = [&](qsizetype i) { return ascii(text[i]); };
    const auto isDigit = [&](qsizetype i) { return i < text.size() && at(i) >= '0' && at(i) <= '9'; };
    qsizetype i = 0;
    if (i < text.size() && (at(i) == '+' || at(i) == '-'))
        ++i;
    if (!isDigit(i))
        return false;
    while (isDigit(i))
        ++i;
    if (i < text.size() && at(i) == '.') {
        ++i;
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ++i;
    }
    if (i < text.size() && (at(i) == 'e' || at(i) == 'E')) {
        ++i;
        if (i < text.size() && (at(i) == '+' || at(i) == '-'))
            ++i;
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ++i;
    }
    return i == text.size();
}

} // namespace

bool IsNumberText(QStringView text)
{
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

void AppendCsvField(QByteArray &out, QByteArrayView value, char separator, bool quoteStrings, bool alwaysQuote)
{
    if (!quoteStrings) {
        // The value on one line as the plain layout writes it: CR LF pairs go, the rest stays.
        qsizetype from = 0;
        for (qsizetype i = value.indexOf(QByteArrayView("\r\n")); i >= 0;
             i = value.indexOf(QByteArrayView("\r\n"), from)) {
            out.append(value.sliced(from, i - from));
            from = i + 2;
        }
        out.append(value.sliced(from));
        return;
    }
    bool enclose = alwaysQuote;
    qsizetype quotes = 0;
    for (const char c : value) {
        if (c == '"')
            ++quotes;
        else if (c == separator || c == '\r' || c == '\n')
            enclose = true;
    }
    if (!enclose && quotes == 0) {
        out.append(value);
        return;
    }
    out.append('"');
    if (quotes == 0) {
        out.append(value);
    } else {
        for (const char c : value) {
            if (c == '"')
                out.append('"');
            out.append(c);
        }
    }
    out.append('"');
}

namespace {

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
bool splitCsv(View text, Char separator, Char quote, QList<Text> &fields)
{
    fields.clear();
    const qsizetype n = text.size();
    if (n == 0)
        return true;
    qsizetype i = 0;
    // Adds the plain field that begins at i; false when the text ended with it.
    const auto plainField = [&]() {
        const qsizetype end = text.indexOf(separator, i);
        if (end < 0) {
            fields << owned(text.sliced(i));
            return false;
        }
        fields << owned(text.sliced(i, end - i));
        i = end + 1;
        return true;
    };
    while (true) {
        if (i < n && text[i] == quote) {
            Text field;
            bool closed = false;
            ++i;
            while (i < n) {
                const qsizetype next = text.indexOf(quote, i);
                if (next < 0) {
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
            if (!closed)
                return false;
            if (i >= n)
                return true;
            if (text[i] == separator)
                ++i;
            else if (!plainField())
                return true;
        } else if (!plainField()) {
            return true;
        }
        if (i >= n) {
            fields << Text(); // the line ended with the separator
            return true;
        }
    }
}

} // namespace

bool SplitCsvText(QStringView text, QChar separator, QStringList &fields)
{
    return splitCsv(text, separator, QChar(QLatin1Char('"')), fields);
}

bool SplitCsvText(QByteArrayView utf8, char separator, QList<QByteArray> &fields)
{
    return splitCsv(utf8, separator, '"', fields);
}

QStringList SplitCsvLine(QStringView line, QChar separator)
{
    QStringList fields;
    SplitCsvText(line, separator, fields);
    return fields;
}

QChar DetectCsvSeparator(const QString &firstLine, const QString &chosen)
{
    if (chosen.size() == 1)
        return chosen[0];
    return firstLine.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
}

QString XmlValueText(const QString &value, const QLocale &locale)
{
    qsizetype from = 0, to = value.size();
    while (from < to && value[from] == QLatin1Char(' '))
        ++from;
    while (to > from && value[to - 1] == QLatin1Char(' '))
        --to;
    QString text = value.sliced(from, to - from);
    if (text.isEmpty())
        return text;
    // Thousands separators are not part of a number here: "1,500" in an English locale is text.
    QLocale strict = locale;
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool isFloat = false;
    strict.toDouble(text, &isFloat);
    if (isFloat) {
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        if (comma >= 0)
            text[comma] = QLatin1Char('.');
        return text;
    }
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\t': out += QLatin1String("&#x9;"); break;
        case '\n': out += QLatin1String("&#xA;"); break;
        case '\r': out += QLatin1String("&#xD;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case 0x00A9: out += QLatin1String("&#xA9;"); break;
        case 0x00AE: out += QLatin1String("&#x00AE;"); break;
        case 0x2122: out += QLatin1String("&#x2122;"); break;
        default: out += c.unicode() < 32 ? QChar(QLatin1Char('_')) : c;
        }
    }
    return out;
}

QByteArray Base64Lines(QByteArrayView bytes)
{
    const QByteArray plain = QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64();
    QByteArray lines;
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
    static const bool utf8 = [] {
        QStringEncoder encoder(QStringConverter::System);
        return QByteArray(encoder(QStringView(u"\u00e9\u20ac"))) == QByteArray("\xc3\xa9\xe2\x82\xac");
    }();
    return utf8;
}

QByteArray ToSystemCodePage(const QString &text)
{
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
