// Text rules shared by the data layer.
#include "sql_text.h"

#include <algorithm>

namespace dorvel::db {

QString TrimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code from 0 to 32 counts as trimmable, so NUL, tab, CR and LF go too: "\t a \n" gives
    // "a". A text made only of such characters gives an empty text.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString QuoteIdentifier(const QString &name)
{
    QString quoted = name;
    // Doubling is the only escape a quoted name needs: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString QuoteLiteral(const QString &text)
{
    QString quoted = text;
    // Doubling is the only escape a literal needs: it's becomes 'it''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString EngineText(const unsigned char *utf8)
{
    return EngineText(reinterpret_cast<const char *>(utf8));
}

QString EngineText(const char *utf8)
{
    // A null pointer gives a null QString, which tests as empty.
    if (!utf8)
        return QString();
    return TrimControl(QString::fromUtf8(utf8));
}

QString NameText(const unsigned char *utf8)
{
    return NameText(reinterpret_cast<const char *>(utf8));
}

QString NameText(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

} // namespace dorvel::db

namespace dorvel::db {

namespace {

char32_t codeAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

char32_t codeAt(QByteArrayView text, qsizetype i)
{
    // The byte is read as unsigned, so a UTF-8 byte of 0x80 or above never equals an ASCII quote
    // or comment mark.
    return static_cast<unsigned char>(text[i]);
}

// The engine's tokenizer rules: a quote inside a quoted part is doubled; a bracketed name ends
// at the first "]"; an unclosed part runs to the end of the text.
template <typename Text>
qsizetype skipQuotedOrComment(Text text, qsizetype i)
{
    const qsizetype size = text.size();
    // A position outside the text is returned as it is, which callers read as "nothing starts
    // here".
    if (i < 0 || i >= size)
        return i;
    const char32_t first = codeAt(text, i);
    // At the last character second is 0, so a lone "-" or "/" there is plain text.
    const char32_t second = i + 1 < size ? codeAt(text, i + 1) : 0;
    switch (first) {
    case '\'':
    case '"':
    case '`':
        for (qsizetype k = i + 1; k < size; ++k) {
            if (codeAt(text, k) != first)
                continue;
            if (k + 1 < size && codeAt(text, k + 1) == first) {
                ++k; // a doubled quote stands for itself
                continue;
            }
            // Example 'a''b' from 0: at k 2 the quote is doubled and k jumps to 3; k 5 closes it,
            // and 6 is returned.
            return k + 1;
        }
        return size;
    case '[':
        for (qsizetype k = i + 1; k < size; ++k) {
            // There is no escape in a bracketed name: its first "]" ends it.
            if (codeAt(text, k) == ']')
                return k + 1;
        }
        return size;
    case '-':
        if (second != '-')
            return i;
        for (qsizetype k = i + 2; k < size; ++k) {
            const char32_t c = codeAt(text, k);
            // The line break's own position is returned, so callers keep the break itself.
            if (c == '\n' || c == '\r')
                return k;
        }
        return size;
    case '/':
        if (second != '*')
            return i;
        for (qsizetype k = i + 2; k + 1 < size; ++k) {
            if (codeAt(text, k) == '*' && codeAt(text, k + 1) == '/')
                return k + 2;
        }
        return size;
    default:
        return i;
    }
}

} // namespace

qsizetype SkipQuotedOrComment(QStringView text, qsizetype i)
{
    return skipQuotedOrComment(text, i);
}

qsizetype SkipQuotedOrComment(QByteArrayView text, qsizetype i)
{
    return skipQuotedOrComment(text, i);
}

QString RemoveLineComments(const QString &text)
{
    const QStringView view(text);
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < view.size()) {
        const qsizetype end = SkipQuotedOrComment(view, i);
        // An unchanged position means an ordinary character, which is copied one at a time.
        if (end == i) {
            result += view[i];
            ++i;
            continue;
        }
        // A "--" comment goes; its line break (at end) stays. Quoted parts and block
        // comments are copied whole, so a "--" inside them is never taken for a comment.
        if (view[i] != QLatin1Char('-'))
            result += view.mid(i, end - i);
        i = end;
    }
    return result;
}

QString WithoutLeadingComments(const QString &text)
{
    const QStringView view(text);
    qsizetype i = 0;
    while (i < view.size()) {
        if (view[i].unicode() <= 32) {
            ++i;
            continue;
        }
        // Only "-" and "/" can start a comment here. A quote is the first word and ends the scan.
        const bool comment = view[i] == QLatin1Char('-') || view[i] == QLatin1Char('/');
        const qsizetype end = comment ? SkipQuotedOrComment(view, i) : i;
        // The scan stops at a "-" or "/" that starts no comment, and at any other first word. An
        // unclosed comment runs to the end and leaves an empty text.
        if (end == i)
            break;
        i = end;
    }
    return text.mid(i);
}

qsizetype SkipEmptyStatements(QByteArrayView text, qsizetype from)
{
    qsizetype i = std::max<qsizetype>(from, 0);
    while (i < text.size()) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) <= 32 || c == ';') {
            ++i;
            continue;
        }
        // Example ";; -- c\n select": the semicolons, the blanks and the comment up to its line
        // break are passed, then the line break, and the position of "s" is returned.
        const qsizetype end = c == '-' || c == '/' ? SkipQuotedOrComment(text, i) : i;
        if (end == i)
            break;
        i = end;
    }
    return i;
}

qsizetype NextStatementSeparator(QByteArrayView text, qsizetype from)
{
    qsizetype i = std::max<qsizetype>(from, 0);
    while (i < text.size()) {
        // Quoted parts and comments are passed whole. So in a';';b the ";" inside quotes is
        // skipped and 5 is returned, the position after the second ";".
        const qsizetype end = SkipQuotedOrComment(text, i);
        if (end != i) {
            i = end;
            continue;
        }
        if (text[i] == ';')
            return i + 1;
        ++i;
    }
    return -1;
}

} // namespace dorvel::db
