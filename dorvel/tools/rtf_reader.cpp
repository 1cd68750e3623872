// The rich text reader: a tokenizer over the bytes and a stack of group states.
#include "rtf_reader.h"

#include "rtf_code_page.h"
#include "rtf_vocabulary.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace dorvel::tools {

namespace {

// Depth is the size of the group stack: an opening brace met while 512 groups are open fails the
// whole parse.
constexpr int MaxDepth = 512;      // deeper nesting is refused rather than followed
// Ten digits still fit in a long long; the value is then checked against the int range.
constexpr int MaxParameterDigits = 10;
constexpr int DefaultHalfPoints = 24; // a text without \fs is 12 pt
// dropped() names only the first five unknown words and counts the rest.
constexpr int MaxOtherWordsNamed = 5;

// Where put() sends each character: visible text, a table entry, a field's instruction, or
// nowhere.
enum class TDestination { Text, FontTable, ColourTable, FieldInstruction, Skip };

// Paragraph properties, in twips as written.
struct TParagraph {
    int spaceBefore = 0, spaceAfter = 0;
    int lineSpacing = 0; // \sl: > 0 at least (or lines of 240 with \slmult1), < 0 exactly
    bool lineMultiple = false;
    int leftIndent = 0, rightIndent = 0, firstIndent = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// Copied from the parent on "{" and discarded on "}", so any formatting set inside a group ends
// with it.
struct TGroupState {
    TDestination destination = TDestination::Text;
    bool bold = false, italic = false, underline = false, strike = false;
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal;
    int font = -1;                     // index into the font table, -1 for the default (\deff)
    int halfPoints = DefaultHalfPoints;
    int colour = 0;                    // 0 for the default colour
    int highlight = 0;                 // 0 for none
    int unicodeSkip = 1;               // bytes that stand in for each \uN
    TParagraph paragraph;
    int field = -1;                    // the field whose group this is
    QString href;                      // the hyperlink of a field's result
};

// Twips are divided by 20 to give points. Example: \sb240 gives a 12 pt top margin. \sl360\slmult1
// gives 360*100/240 = 150% proportional height; \sl360 alone gives at least 18 pt; \sl-360 gives
// exactly 18 pt. Zero values leave the format untouched.
QTextBlockFormat blockFormat(const TParagraph &paragraph)
{
    QTextBlockFormat format;
    if (paragraph.spaceBefore)
        format.setTopMargin(paragraph.spaceBefore / 20.0);
    if (paragraph.spaceAfter)
        format.setBottomMargin(paragraph.spaceAfter / 20.0);
    if (paragraph.leftIndent)
        format.setLeftMargin(paragraph.leftIndent / 20.0);
    if (paragraph.rightIndent)
        format.setRightMargin(paragraph.rightIndent / 20.0);
    if (paragraph.firstIndent)
        format.setTextIndent(paragraph.firstIndent / 20.0);
    if (paragraph.alignment != Qt::AlignLeft)
        format.setAlignment(paragraph.alignment);
    if (paragraph.lineSpacing > 0 && paragraph.lineMultiple)
        format.setLineHeight(paragraph.lineSpacing * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
    else if (paragraph.lineSpacing > 0)
        format.setLineHeight(paragraph.lineSpacing / 20.0, QTextBlockFormat::MinimumHeight);
    else if (paragraph.lineSpacing < 0)
        format.setLineHeight(-paragraph.lineSpacing / 20.0, QTextBlockFormat::FixedHeight);
    return format;
}

// The target of a HYPERLINK field's instruction: HYPERLINK "url", HYPERLINK \l "anchor" (as
// "#anchor") or both. Empty for any other field, and for switches that the writer would not
// write again (\o, \t, ...), which leave the field as a field that is not kept.
QString hyperlinkTarget(const QString &instruction)
{
    // Example: HYPERLINK page.html \l "top" gives "page.html#top". A second address, a second
    // anchor, or any switch other than \l gives an empty result.
    static const QRegularExpression start(QStringLiteral("^\\s*HYPERLINK\\s+"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = start.match(instruction);
    if (!match.hasMatch())
        return {};
    QString url, anchor;
    bool anchorNext = false;
    for (qsizetype at = match.capturedEnd(); at < instruction.size();) {
        const QChar c = instruction[at];
        if (c.isSpace()) {
            ++at;
            continue;
        }
        QString argument;
        if (c == QLatin1Char('"')) {
            // Inside quotes \\ is one backslash and \" one quote.
            for (++at; at < instruction.size() && instruction[at] != QLatin1Char('"'); ++at) {
                // Skips the backslash and keeps the character after it, so the escaped quote does
                // not end the argument.
                if (instruction[at] == QLatin1Char('\\') && at + 1 < instruction.size())
                    ++at;
                argument += instruction[at];
            }
            // Steps past the closing quote, or past the end when the quote is unclosed, which ends
            // the loop.
            ++at;
        } else if (c == QLatin1Char('\\')) {
            const QChar name = at + 1 < instruction.size() ? instruction[at + 1] : QChar();
            if (name != QLatin1Char('l'))
                return {};
            anchorNext = true;
            // Skips the backslash and the l; the next argument becomes the anchor.
            at += 2;
            continue;
        } else {
            while (at < instruction.size() && !instruction[at].isSpace())
                argument += instruction[at++];
        }
        if (anchorNext) {
            if (!anchor.isEmpty())
                return {};
            anchor = argument;
            anchorNext = false;
        } else if (url.isEmpty()) {
            url = argument;
        } else {
            return {};
        }
    }
    if (url.isEmpty() && anchor.isEmpty())
        return {};
    return anchor.isEmpty() ? url : url + QLatin1Char('#') + anchor;
}

class TRtfParser {
public:
    // FIn only views the bytes, so they must outlive the parser. The cursor starts at the start of
    // the cleared document.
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
                // Waiting bytes and text are written before the push, so they keep the format of
                // the group they were read in.
                endBytes();
                flushText();
                // The first group starts from defaults; each inner group starts from its parent's
                // state.
                FStack.push_back(FStack.empty() ? TGroupState() : FStack.back());
                FTextState = FStack.back();
                continue;
            }
            if (c == '}') {
                ++FPos;
                if (FStack.empty())
                    return fail(error, QStringLiteral("Unbalanced braces in rich text: \"}\" without \"{\" at offset %1.").arg(FPos));
                endGroup();
                // An empty stack after a closing brace means the document's group has ended.
                // Anything but spaces and NULs after it is reported as dropped, not as an error.
                if (FStack.empty()) {
                    // Text after the document's closing brace is no part of it.
                    for (qsizetype rest = FPos; rest < FIn.size(); ++rest)
                        if (!std::isspace(static_cast<unsigned char>(FIn[rest])) && FIn[rest] != '\0') {
                            drop("text after the document's end");
                            break;
                        }
                    break;
                }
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
            textByte(static_cast<unsigned char>(c));
        }
        // A document whose groups are left open still gets its text written, but the parse returns
        // false.
        finish();
        if (!FStack.empty())
            return fail(error, QStringLiteral("Unbalanced braces in rich text: %1 group(s) not closed.").arg(FStack.size()));
        return true;
    }

    // What a rewrite would lose, in the order first met.
    QStringList dropped() const
    {
        // Example: seven unknown words give the dropped items met so far, then one entry naming
        // the first five and "2 more".
        QStringList all = FDropped;
        if (!FOtherWords.isEmpty()) {
            QStringList named = FOtherWords.mid(0, MaxOtherWordsNamed);
            if (FOtherWords.size() > MaxOtherWordsNamed)
                named << QStringLiteral("%1 more").arg(FOtherWords.size() - MaxOtherWordsNamed);
            all << QStringLiteral("%1 (%2)").arg(QLatin1String(OtherFormatting), named.join(QLatin1String(", ")));
        }
        return all;
    }

private:
    // finish() runs first, so the document keeps everything read before the failure.
    bool fail(QString &error, const QString &message)
    {
        finish();
        error = message;
        return false;
    }

    // Writes what is pending and gives the last paragraph its properties.
    void finish()
    {
        // The last paragraph has no \par after it, so it takes the properties of the last group
        // that closed.
        endBytes();
        flushText();
        FCursor.setBlockFormat(blockFormat(FLastParagraph));
    }

    void drop(const QString &what)
    {
        if (!FDropped.contains(what))
            FDropped << what;
    }

    // Callers must only call this while a group is open.
    TGroupState &state() { return FStack.back(); }

    // Text is flushed before the pop, so it keeps the ending group's format. A font table that
    // closes with a name but no ";" still records that entry. The text state then falls back to
    // the parent's.
    void endGroup()
    {
        endBytes();
        flushText();
        const TDestination ended = FStack.back().destination;
        FLastParagraph = FStack.back().paragraph;
        FStack.pop_back();
        if (ended == TDestination::FontTable && !FFontName.isEmpty())
            endFontEntry();
        if (!FStack.empty())
            FTextState = FStack.back();
    }

    // The code page of the bytes at this point: the current font's character set, else the
    // document's \ansicpg.
    TRtfCodePage &codePage()
    {
        // In the font table, the entry's own \fcharset decides; in text, the current font or \deff
        // decides; other destinations use the document's code page. A font with no recorded
        // charset counts as set 1, which maps to 0 and so to \ansicpg. Example: a font with
        // \fcharset128 decodes through 932.
        int font = -1;
        if (state().destination == TDestination::FontTable)
            font = FFontNumber;
        else if (state().destination == TDestination::Text)
            font = state().font >= 0 ? state().font : FDefaultFont;
        int page = font >= 0 ? TRtfCodePage::ForCharset(FFontCharsets.value(font, 1)) : 0;
        if (state().destination == TDestination::FontTable && FFontCharset >= 0)
            page = TRtfCodePage::ForCharset(FFontCharset);
        if (page == 0)
            page = FDocumentCodePage;
        // One converter per code page, made on first use and kept for the parser's life, so
        // FPendingLead can keep pointing at it.
        std::unique_ptr<TRtfCodePage> &converter = FCodePages[page];
        if (!converter)
            converter = std::make_unique<TRtfCodePage>(page);
        return *converter;
    }

    // One byte of text, plain or as \'hh: ASCII as it is, anything else (and the trail byte of a
    // double-byte character, whatever its value) through the code page.
    void textByte(unsigned char byte)
    {
        if (FSkipChars > 0) {
            --FSkipChars;
            return;
        }
        if (byte < 0x80 && !FPendingLead) {
            put(QChar(byte));
            return;
        }
        TRtfCodePage &page = codePage();
        // A byte for another code page ends the waiting character as unreadable before this byte
        // is fed.
        if (FPendingLead && FPendingLead != &page)
            endBytes();
        for (QChar c : page.Feed(byte))
            put(c);
        FPendingLead = page.Pending() ? &page : nullptr;
    }

    // A lead byte whose trail byte never came stands for a character that cannot be read.
    void endBytes()
    {
        // Called before anything that is not a byte, so a lead byte cannot pair with a byte that
        // comes after a control word or a group boundary.
        if (!FPendingLead)
            return;
        FPendingLead->Reset();
        FPendingLead = nullptr;
        put(QChar(QChar::ReplacementCharacter));
    }

    void character(QChar c)
    {
        endBytes();
        if (FSkipChars > 0) {
            --FSkipChars;
            return;
        }
        put(c);
    }

    void put(QChar c)
    {
        if (FStack.empty())
            return;
        switch (state().destination) {
        case TDestination::Text:
            // Control characters other than the tab are no text: a raw one in the input, a
            // \'hh or a \uN of one would otherwise sit invisibly in the value, and the writer
            // leaves them out.
            if (c.unicode() >= 0x20 || c == QLatin1Char('\t'))
                FText += c;
            break;
        case TDestination::FontTable:
            // ";" ends a font entry; every other character is part of the font's name.
            if (c == QLatin1Char(';'))
                endFontEntry();
            else
                FFontName += c;
            break;
        case TDestination::ColourTable:
            // Each ";" appends one colour. An entry with no colour word appends an invalid colour,
            // meaning the default, which charFormat ignores. Example:
            // {\colortbl;\red255\green0\blue0;} gives [invalid, red], so \cf1 is red.
            if (c == QLatin1Char(';')) {
                FColours << (FColourSet ? FColour : QColor());
                FColour = QColor(0, 0, 0);
                FColourSet = false;
            }
            break;
        case TDestination::FieldInstruction:
            if (state().field >= 0 && state().field < FFields.size())
                FFields[state().field] += c;
            break;
        case TDestination::Skip:
            break;
        }
    }

    // An entry is kept only once a \f number has been seen. The charset is cleared after each
    // entry, but the number is not.
    void endFontEntry()
    {
        if (FFontNumber >= 0) {
            FFonts.insert(FFontNumber, FFontName.trimmed());
            if (FFontCharset >= 0)
                FFontCharsets.insert(FFontNumber, FFontCharset);
        }
        FFontName.clear();
        FFontCharset = -1;
    }

    // Weight, italic and underline are always set, so a run never takes them from neighbouring
    // text. Colour indexes of 0 or beyond the table, and invalid table entries, leave the colours
    // unset.
    QTextCharFormat charFormat(const TGroupState &current) const
    {
        QTextCharFormat format;
        format.setFontWeight(current.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(current.italic);
        format.setFontUnderline(current.underline);
        if (current.strike)
            format.setFontStrikeOut(true);
        if (current.vertical != QTextCharFormat::AlignNormal)
            format.setVerticalAlignment(current.vertical);
        const int font = current.font >= 0 ? current.font : FDefaultFont;
        if (FFonts.contains(font))
            format.setFontFamilies({FFonts.value(font)});
        if (current.halfPoints > 0)
            format.setFontPointSize(current.halfPoints / 2.0);
        if (current.colour > 0 && current.colour < FColours.size() && FColours[current.colour].isValid())
            format.setForeground(FColours[current.colour]);
        if (current.highlight > 0 && current.highlight < FColours.size() && FColours[current.highlight].isValid())
            format.setBackground(FColours[current.highlight]);
        if (!current.href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(current.href);
        }
        return format;
    }

    // Writes the text gathered so far in the format of the state it was gathered in.
    void flushText()
    {
        // FTextState is the state the gathered text was read in; it can differ from state() once a
        // new group has opened.
        if (FText.isEmpty())
            return;
        const QTextCharFormat format = charFormat(FTextState);
        // Text typed at the start of the paragraph later takes the format of its first text.
        if (FCursor.atBlockStart())
            FCursor.setBlockCharFormat(format);
        FCursor.insertText(FText, format);
        FText.clear();
    }

    // Reads up to 32 letters. A "-" belongs to the word only when a digit follows it. At most ten
    // digits are read, and the value must fit an int: \li3000000000 fails at the range check, and
    // an eleventh digit fails at once.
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
        // Only a space is consumed as the delimiter; any other character after the word is read
        // next as input.
        if (FPos < FIn.size() && FIn[FPos] == ' ')
            ++FPos; // the delimiter belongs to the control word
        endBytes();
        controlWord(word, hasParameter, int(parameter));
        return true;
    }

    // Symbols other than \' end any waiting lead byte, except an escaped \, { or } that can be a
    // trail byte.
    bool controlSymbol(char c, QString &error)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            // Also the trail byte of a double-byte character (0x5C, 0x7B and 0x7D are trail bytes
            // in code page 932, written escaped).
            if (FPendingLead)
                textByte(static_cast<unsigned char>(c));
            else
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
            // An ignorable destination: skipped unless the word after it names one we read.
            endBytes();
            // Remembers the destination so that the next control word can restore it if it names a
            // destination this parser reads.
            FIgnorable = true;
            FBeforeIgnorable = state().destination;
            state().destination = TDestination::Skip;
            return true;
        case '\r':
        case '\n':
            endBytes();
            // A backslash before a line break is a paragraph break in text and is ignored
            // elsewhere.
            if (state().destination == TDestination::Text)
                newParagraph();
            return true;
        case '\'': {
            if (FPos + 2 > FIn.size())
                return fail(error, QStringLiteral("Truncated \\' escape at the end of the rich text."));
            bool ok = false;
            // Two characters are read as hex. The check against FIn.size() above keeps the read
            // within the input.
            const int byte = QByteArray(FIn.data() + FPos, 2).toInt(&ok, 16);
            if (!ok)
                return fail(error, QStringLiteral("Malformed \\' escape at offset %1.").arg(FPos));
            FPos += 2;
            textByte(static_cast<unsigned char>(byte));
            return true;
        }
        default:
            endBytes();
            return true; // other control symbols carry nothing we show
        }
    }

    // The finished block takes the current paragraph properties; the new block starts with a
    // default block format and the current character format.
    void newParagraph()
    {
        flushText();
        FCursor.setBlockFormat(blockFormat(state().paragraph));
        FCursor.insertBlock(QTextBlockFormat(), charFormat(state()));
    }

    // Flushes first, so the text read before the change keeps its old format.
    void setFormat(void (*apply)(TGroupState &, int), int value)
    {
        flushText();
        apply(state(), value);
        FTextState = state();
    }

    // A destination: fields, the font and colour tables, and the ones skipped whole.
    bool destination(const QByteArray &word, bool ignorable)
    {
        // "field" gives the group a new index into FFields, so nested fields each collect their
        // own instruction. fldinst outside a field is skipped.
        TGroupState &current = state();
        if (word == "fonttbl") {
            current.destination = TDestination::FontTable;
            return true;
        }
        if (word == "colortbl") {
            current.destination = TDestination::ColourTable;
            FColours.clear();
            return true;
        }
        if (word == "field") {
            current.field = int(FFields.size());
            FFields << QString();
            return true;
        }
        if (word == "fldinst") {
            current.destination = current.field >= 0 ? TDestination::FieldInstruction : TDestination::Skip;
            return true;
        }
        if (word == "fldrslt") {
            if (current.field >= 0 && current.field < FFields.size()) {
                flushText();
                // The href is stored in the group's state, so the result's text and its inner
                // groups become the link, and it ends with the group. Other fields keep their
                // result text as plain text and are reported as dropped.
                current.href = hyperlinkTarget(FFields[current.field]);
                FTextState = current;
                if (current.href.isEmpty() && !FFields[current.field].trimmed().isEmpty())
                    drop(QStringLiteral("fields"));
            }
            return true;
        }
        // Known skipped destinations are dropped whole, with a named loss where one is given. An
        // unknown destination after \* is skipped and listed as an unknown word.
        const TSkippedDestination skipped = SkippedDestination(word);
        if (skipped.skipped || ignorable) {
            current.destination = TDestination::Skip;
            if (skipped.dropped)
                drop(QLatin1String(skipped.dropped));
            else if (!skipped.skipped)
                otherWord("*\\" + word);
            return true;
        }
        return false;
    }

    void otherWord(const QByteArray &word)
    {
        const QString named = QLatin1Char('\\') + QString::fromLatin1(word);
        if (!FOtherWords.contains(named))
            FOtherWords << named;
    }

    // Order: \* handling, destinations, font-table and colour-table words, document-wide words,
    // Unicode, then words that only apply to text.
    void controlWord(const QByteArray &word, bool hasParameter, int parameter)
    {
        TGroupState &current = state();
        if (FIgnorable) {
            FIgnorable = false;
            // A \* inside a skipped group stays skipped. Otherwise the destination is restored and
            // the word is tried as an ignorable destination, which skips it when unknown.
            if (FBeforeIgnorable != TDestination::Skip) {
                current.destination = FBeforeIgnorable;
                destination(word, true);
            }
            return;
        }
        if (current.destination == TDestination::Skip)
            return;
        if (destination(word, false))
            return;
        if (current.destination == TDestination::FontTable) {
            if (word == "f")
                FFontNumber = parameter;
            else if (word == "fcharset")
                FFontCharset = parameter;
            return;
        }
        if (current.destination == TDestination::ColourTable) {
            // Colour components are clamped to 0..255.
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
            // \ansicpg with a value of 0 or below means 1252; without a parameter the word is
            // ignored.
            FDocumentCodePage = parameter > 0 ? parameter : 1252;
            return;
        }
        if (word == "deff") {
            FDefaultFont = parameter;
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
        // Character, paragraph and format words only take effect in text.
        if (current.destination != TDestination::Text)
            return;
        if (characterWord(word) || paragraphWord(word, hasParameter, parameter) || formatWord(word, hasParameter, parameter))
            return;
        const char *dropped = DroppedWithWord(word);
        if (dropped == OtherFormatting)
            otherWord(word);
        else if (dropped)
            drop(QLatin1String(dropped));
        // Table cells and rows read as tabs and paragraphs, so their text does not run together.
        if (word == "cell" || word == "nestcell")
            character(QLatin1Char('\t'));
        else if (word == "row" || word == "nestrow")
            newParagraph();
    }

    // Words that stand for a character or a break.
    bool characterWord(const QByteArray &word)
    {
        static const QHash<QByteArray, char16_t> named = {
            {"line", QChar::LineSeparator}, {"tab", u'\t'},     {"emdash", 0x2014},    {"endash", 0x2013},
            {"lquote", 0x2018},             {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
            {"bullet", 0x2022},
        };
        // \par, \sect and \page all start a new paragraph.
        if (word == "par" || word == "sect" || word == "page") {
            newParagraph();
            return true;
        }
        const auto found = named.constFind(word);
        if (found == named.constEnd())
            return false;
        character(QChar(found.value()));
        return true;
    }

    bool paragraphWord(const QByteArray &word, bool hasParameter, int parameter)
    {
        TParagraph &paragraph = state().paragraph;
        // \pard resets every paragraph property to its default. \slmult with no parameter counts
        // as on.
        if (word == "pard")
            paragraph = TParagraph();
        else if (word == "sb")
            paragraph.spaceBefore = parameter;
        else if (word == "sa")
            paragraph.spaceAfter = parameter;
        else if (word == "sl")
            paragraph.lineSpacing = parameter;
        else if (word == "slmult")
            paragraph.lineMultiple = !hasParameter || parameter != 0;
        else if (word == "li" || word == "lin")
            paragraph.leftIndent = parameter;
        else if (word == "ri" || word == "rin")
            paragraph.rightIndent = parameter;
        else if (word == "fi")
            paragraph.firstIndent = parameter;
        else if (word == "ql")
            paragraph.alignment = Qt::AlignLeft;
        else if (word == "qc")
            paragraph.alignment = Qt::AlignHCenter;
        else if (word == "qr")
            paragraph.alignment = Qt::AlignRight;
        else if (word == "qj")
            paragraph.alignment = Qt::AlignJustify;
        else
            return false;
        return true;
    }

    bool formatWord(const QByteArray &word, bool hasParameter, int parameter)
    {
        // Toggle words are on with no parameter or a nonzero one, so \b0 turns bold off. \fs is
        // clamped to 0..3276 half points, and 0 leaves the size unset. Negative colour indexes
        // become the default.
        const bool on = !hasParameter || parameter != 0;
        if (word == "b")
            setFormat([](TGroupState &s, int v) { s.bold = v != 0; }, on);
        else if (word == "i")
            setFormat([](TGroupState &s, int v) { s.italic = v != 0; }, on);
        else if (word == "ul")
            setFormat([](TGroupState &s, int v) { s.underline = v != 0; }, on);
        else if (word == "ulnone")
            setFormat([](TGroupState &s, int) { s.underline = false; }, 0);
        else if (word == "strike")
            setFormat([](TGroupState &s, int v) { s.strike = v != 0; }, on);
        else if (word == "super")
            setFormat([](TGroupState &s, int) { s.vertical = QTextCharFormat::AlignSuperScript; }, 0);
        else if (word == "sub")
            setFormat([](TGroupState &s, int) { s.vertical = QTextCharFormat::AlignSubScript; }, 0);
        else if (word == "nosupersub")
            setFormat([](TGroupState &s, int) { s.vertical = QTextCharFormat::AlignNormal; }, 0);
        else if (word == "f")
            setFormat([](TGroupState &s, int v) { s.font = v; }, parameter);
        else if (word == "fs")
            setFormat([](TGroupState &s, int v) { s.halfPoints = std::clamp(v, 0, 3276); }, parameter);
        else if (word == "cf")
            setFormat([](TGroupState &s, int v) { s.colour = std::max(v, 0); }, parameter);
        else if (word == "highlight" || word == "cb")
            setFormat([](TGroupState &s, int v) { s.highlight = std::max(v, 0); }, parameter);
        else if (word == "plain")
            setFormat([](TGroupState &s, int) {
                s.bold = s.italic = s.underline = s.strike = false;
                s.vertical = QTextCharFormat::AlignNormal;
                s.font = -1;
                s.halfPoints = DefaultHalfPoints;
                s.colour = 0;
                s.highlight = 0;
            }, 0);
        else
            return false;
        return true;
    }

    QByteArrayView FIn;
    qsizetype FPos = 0;
    QTextCursor FCursor;
    std::vector<TGroupState> FStack;
    TGroupState FTextState;
    TParagraph FLastParagraph;
    QString FText;
    int FSkipChars = 0;
    bool FIgnorable = false; // a \* waits for its word
    TDestination FBeforeIgnorable = TDestination::Text;
    int FDocumentCodePage = 1252;
    std::map<int, std::unique_ptr<TRtfCodePage>> FCodePages;
    // Set when a converter holds a lead byte. endBytes clears it and resets that converter.
    TRtfCodePage *FPendingLead = nullptr; // the code page holding a lead byte
    QHash<int, QString> FFonts;
    QHash<int, int> FFontCharsets;
    int FDefaultFont = -1;
    int FFontNumber = -1;
    int FFontCharset = -1;
    QString FFontName;
    QList<QColor> FColours;
    QColor FColour{0, 0, 0};
    bool FColourSet = false;
    // Indexed by the field number stored in the group's state.
    QStringList FFields; // the instructions of the fields met
    QStringList FDropped;
    QStringList FOtherWords;
};

} // namespace

// The document is cleared first. error and dropped are filled even on success, when error is
// empty.
bool ReadRtf(QByteArrayView rtf, QTextDocument &document, QString *error, QStringList *dropped)
{
    document.clear();
    QString message;
    TRtfParser parser(rtf, document);
    const bool ok = parser.parse(message);
    if (error)
        *error = message;
    if (dropped)
        *dropped = parser.dropped();
    return ok;
}

} // namespace dorvel::tools
