// The rich text reader: a tokenizer over the bytes and a stack of group states.
#include "rtf_reader.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

namespace dorvel::tools {

namespace {

constexpr int MaxDepth = 512;      // deeper nesting is refused rather than followed
constexpr int MaxParameterDigits = 10;

enum class TDestination { Text, FontTable, ColourTable, Skip };

struct TGroupState {
    TDestination destination = TDestination::Text;
    bool bold = false, italic = false, underline = false;
    int font = -1;       // index into the font table, -1 for the document's default
    int halfPoints = 0;  // 0 for the default size
    int colour = 0;      // 0 for the default colour
    int unicodeSkip = 1; // characters that stand in for each \uN
};

// Characters 0x80..0x9F of code page 1252, used when the system offers no converter for it.
const char16_t Cp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                 0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

class TRtfParser {
public:
    TRtfParser(QByteArrayView rtf, QTextDocument &document) : FIn(rtf), FCursor(&document) {}

    bool parse(QString &error)
    {
        if (!FIn.startsWith("{\\rtf"))
            return fail(error, QStringLiteral("The text is not rich text: it does not begin with \"{\\rtf\"."));
        while (FPos < FIn.size()) {
            const char c = FIn[FPos];
            if (c == '{') {
                ++FPos;
                if (FStack.size() >= MaxDepth)
                    return fail(error, QStringLiteral("Rich text nested too deeply at offset %1.").arg(FPos));
                flushText();
                FStack.push_back(FStack.empty() ? TGroupState() : FStack.back());
                FTextState = FStack.back();
                continue;
            }
            if (c == '}') {
                ++FPos;
                if (FStack.empty())
                    return fail(error, QStringLiteral("Unbalanced braces in rich text: \"}\" without \"{\" at offset %1.").arg(FPos));
                endGroup();
                if (FStack.empty())
                    break; // text after the document's closing brace is ignored
                continue;
            }
            if (FStack.empty())
                return fail(error, QStringLiteral("Rich text outside the document's group at offset %1.").arg(FPos));
            if (c == '\\') {
                if (!controlSymbolOrWord(error))
                    return false;
                continue;
            }
            ++FPos;
            if (c == '\r' || c == '\n' || c == '\0')
                continue;
            character(QChar(decodeByte(static_cast<unsigned char>(c))));
        }
        flushText();
        if (!FStack.empty())
            return fail(error, QStringLiteral("Unbalanced braces in rich text: %1 group(s) not closed.").arg(FStack.size()));
        return true;
    }

private:
    bool fail(QString &error, const QString &message)
    {
        flushText();
        error = message;
        return false;
    }

    TGroupState &state() { return FStack.back(); }

    void endGroup()
    {
        flushText();
        const TDestination ended = FStack.back().destination;
        FStack.pop_back();
        if (ended == TDestination::FontTable && !FFontName.isEmpty())
            endFontEntry();
        if (!FStack.empty())
            FTextState = FStack.back();
    }

    // One \'hh byte or one plain byte as a character of the document's code page.
    char16_t decodeByte(unsigned char byte)
    {
        if (byte < 0x80)
            return byte;
        if (FDecoder.isValid()) {
            const char raw = char(byte);
            const QString decoded = FDecoder.decode(QByteArrayView(&raw, 1));
            if (decoded.size() == 1)
                return decoded[0].unicode();
        }
        return byte < 0xA0 ? Cp1252High[byte - 0x80] : byte;
    }

    void character(QChar c)
    {
        if (FSkipChars > 0) {
            --FSkipChars;
            return;
        }
        switch (state().destination) {
        case TDestination::Text:
            // Control characters other than the tab are no text: a raw one in the input, a
            // \'hh or a \uN of one would otherwise sit invisibly in the value, and the writer
            // leaves them out.
            if (c.unicode() >= 0x20 || c == QLatin1Char('\t'))
                FText += c;
            break;
        case TDestination::FontTable:
            if (c == QLatin1Char(';'))
                endFontEntry();
            else
                FFontName += c;
            break;
        case TDestination::ColourTable:
            if (c == QLatin1Char(';')) {
                FColours << (FColourSet ? FColour : QColor());
                FColour = QColor(0, 0, 0);
                FColourSet = false;
            }
            break;
        case TDestination::Skip:
            break;
        }
    }

    void endFontEntry()
    {
        if (FFontNumber >= 0)
            FFonts.insert(FFontNumber, FFontName.trimmed());
        FFontName.clear();
    }

    // Writes the text gathered so far in the format of the state it was gathered in.
    void flushText()
    {
        if (FText.isEmpty())
            return;
        const TGroupState &current = FTextState;
        QTextCharFormat format;
        format.setFontWeight(current.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(current.italic);
        format.setFontUnderline(current.underline);
        if (current.font >= 0 && FFonts.contains(current.font))
            format.setFontFamilies({FFonts.value(current.font)});
        if (current.halfPoints > 0)
            format.setFontPointSize(current.halfPoints / 2.0);
        if (current.colour > 0 && current.colour < FColours.size() && FColours[current.colour].isValid())
            format.setForeground(FColours[current.colour]);
        FCursor.insertText(FText, format);
        FText.clear();
    }

    bool controlSymbolOrWord(QString &error)
    {
        ++FPos; // the backslash
        if (FPos >= FIn.size())
            return fail(error, QStringLiteral("Truncated escape at the end of the rich text."));
        const char c = FIn[FPos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++FPos;
            return controlSymbol(c, error);
        }
        const qsizetype start = FPos;
        while (FPos < FIn.size() && std::isalpha(static_cast<unsigned char>(FIn[FPos])) && FPos - start < 32)
            ++FPos;
        const QByteArray word = FIn.sliced(start, FPos - start).toByteArray();
        bool hasParameter = false;
        long long parameter = 0;
        bool negative = false;
        if (FPos < FIn.size() && FIn[FPos] == '-' && FPos + 1 < FIn.size() && std::isdigit(static_cast<unsigned char>(FIn[FPos + 1]))) {
            negative = true;
            ++FPos;
        }
        const qsizetype digitsStart = FPos;
        while (FPos < FIn.size() && std::isdigit(static_cast<unsigned char>(FIn[FPos]))) {
            if (FPos - digitsStart >= MaxParameterDigits)
                return fail(error, QStringLiteral("Number too large after \\%1 at offset %2.").arg(QString::fromLatin1(word)).arg(digitsStart));
            parameter = parameter * 10 + (FIn[FPos] - '0');
            ++FPos;
            hasParameter = true;
        }
        if (negative)
            parameter = -parameter;
        if (parameter > std::numeric_limits<int>::max() || parameter < std::numeric_limits<int>::min())
            return fail(error, QStringLiteral("Number too large after \\%1 at offset %2.").arg(QString::fromLatin1(word)).arg(digitsStart));
        if (FPos < FIn.size() && FIn[FPos] == ' ')
            ++FPos; // the delimiter belongs to the control word
        controlWord(word, hasParameter, int(parameter));
        return true;
    }

    bool controlSymbol(char c, QString &error)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            character(QLatin1Char(c));
            return true;
        case '~':
            character(QChar(QChar::Nbsp));
            return true;
        case '_':
            character(QChar(0x2011));
            return true;
        case '-':
            return true; // optional hyphen
        case '*':
            // An ignorable destination: none of them holds text that we show.
            state().destination = TDestination::Skip;
            return true;
        case '\r':
        case '\n':
            if (state().destination == TDestination::Text)
                newParagraph();
            return true;
        case '\'': {
            if (FPos + 2 > FIn.size())
                return fail(error, QStringLiteral("Truncated \\' escape at the end of the rich text."));
            bool ok = false;
            const int byte = QByteArray(FIn.data() + FPos, 2).toInt(&ok, 16);
            if (!ok)
                return fail(error, QStringLiteral("Malformed \\' escape at offset %1.").arg(FPos));
            FPos += 2;
            character(QChar(decodeByte(static_cast<unsigned char>(byte))));
            return true;
        }
        default:
            return true; // other control symbols carry nothing we show
        }
    }

    void newParagraph()
    {
        flushText();
        FCursor.insertBlock();
    }

    void setFormat(void (*apply)(TGroupState &, int), int value)
    {
        flushText();
        apply(state(), value);
        FTextState = state();
    }

    void controlWord(const QByteArray &word, bool hasParameter, int parameter)
    {
        TGroupState &current = state();
        // Destinations that hold no text of the document.
        static const QList<QByteArray> skipped = {"stylesheet", "info", "pict", "header", "footer", "headerl", "headerr",
                                                  "headerf", "footerl", "footerr", "footerf", "object", "filetbl",
                                                  "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator",
                                                  "xmlnstbl", "themedata", "colorschememapping", "latentstyles",
                                                  "datastore", "footnote", "fldinst", "bkmkstart", "bkmkend"};
        if (word == "fonttbl") {
            current.destination = TDestination::FontTable;
            return;
        }
        if (word == "colortbl") {
            current.destination = TDestination::ColourTable;
            FColours.clear();
            return;
        }
        if (skipped.contains(word)) {
            current.destination = TDestination::Skip;
            return;
        }
        if (current.destination == TDestination::FontTable) {
            if (word == "f")
                FFontNumber = parameter;
            return;
        }
        if (current.destination == TDestination::ColourTable) {
            const int value = std::clamp(parameter, 0, 255);
            FColourSet = true;
            if (word == "red")
                FColour.setRed(value);
            else if (word == "green")
                FColour.setGreen(value);
            else if (word == "blue")
                FColour.setBlue(value);
            return;
        }
        if (word == "ansicpg" && hasParameter) {
            const QByteArray name = "windows-" + QByteArray::number(parameter);
            FDecoder = QStringDecoder(name.constData());
            return;
        }
        if (word == "uc") {
            current.unicodeSkip = std::clamp(parameter, 0, 16);
            return;
        }
        if (word == "u" && hasParameter) {
            const int code = parameter < 0 ? parameter + 65536 : parameter;
            FSkipChars = 0;
            if (code >= 0 && code <= 0xFFFF)
                character(QChar(char16_t(code)));
            FSkipChars = current.unicodeSkip;
            return;
        }
        if (current.destination != TDestination::Text)
            return;
        const bool on = !hasParameter || parameter != 0;
        if (word == "par" || word == "sect" || word == "page")
            newParagraph();
        else if (word == "line")
            character(QChar(QChar::LineSeparator));
        else if (word == "tab")
            character(QLatin1Char('\t'));
        else if (word == "emdash")
            character(QChar(0x2014));
        else if (word == "endash")
            character(QChar(0x2013));
        else if (word == "lquote")
            character(QChar(0x2018));
        else if (word == "rquote")
            character(QChar(0x2019));
        else if (word == "ldblquote")
            character(QChar(0x201C));
        else if (word == "rdblquote")
            character(QChar(0x201D));
        else if (word == "bullet")
            character(QChar(0x2022));
        else if (word == "b")
            setFormat([](TGroupState &s, int v) { s.bold = v != 0; }, on);
        else if (word == "i")
            setFormat([](TGroupState &s, int v) { s.italic = v != 0; }, on);
        else if (word == "ul")
            setFormat([](TGroupState &s, int v) { s.underline = v != 0; }, on);
        else if (word == "ulnone")
            setFormat([](TGroupState &s, int) { s.underline = false; }, 0);
        else if (word == "f")
            setFormat([](TGroupState &s, int v) { s.font = v; }, parameter);
        else if (word == "fs")
            setFormat([](TGroupState &s, int v) { s.halfPoints = std::clamp(v, 0, 3276); }, parameter);
        else if (word == "cf")
            setFormat([](TGroupState &s, int v) { s.colour = std::max(v, 0); }, parameter);
        else if (word == "plain")
            setFormat([](TGroupState &s, int) {
                s.bold = s.italic = s.underline = false;
                s.font = -1;
                s.halfPoints = 0;
                s.colour = 0;
            }, 0);
    }

    QByteArrayView FIn;
    qsizetype FPos = 0;
    QTextCursor FCursor;
    std::vector<TGroupState> FStack;
    TGroupState FTextState;
    QString FText;
    int FSkipChars = 0;
    QStringDecoder FDecoder{"windows-1252"};
    QHash<int, QString> FFonts;
    int FFontNumber = -1;
    QString FFontName;
    QList<QColor> FColours;
    QColor FColour{0, 0, 0};
    bool FColourSet = false;
};

} // namespace

bool ReadRtf(QByteArrayView rtf, QTextDocument &document, QString *error)
{
    document.clear();
    QString message;
    TRtfParser parser(rtf, document);
    const bool ok = parser.parse(message);
    if (error)
        *error = message;
    return ok;
}

} // namespace dorvel::tools
