// The value rules of the export and import: splitter, separator detection, CSV fields, number
// texts, literals and declared-type tests, the XML value text and Base64 lines, exact reals,
// affinities and BLOB texts.
#include "transfer_text.h"
#include "transfer_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

// Google Test prints values in failed EXPECT_EQ messages through a PrintTo overload, so this one
// makes a QString show up as its text in double quotes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace dorvel::tools {
namespace {

// Every case runs through both forms of the splitter: the QString form with a QChar separator, and
// the byte form the importer uses on raw UTF-8 lines.
TEST(CsvSplitter, FieldsOfOneLine)
{
    // complete is the splitter's return value. Only the line whose opening quote is never closed
    // expects false; its fields are still filled, up to the end of the line.
    struct Case {
        const char *line;
        char separator;
        QStringList fields;
        bool complete;
    };
    // The quote rules, traced: "\"ab\"cd,e" closes its quoted field after ab, so cd becomes a
    // field of its own. A quote in the middle of a plain field, as in a"b, stays as text.
    const Case cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}, true},
        {" a , b ", ',', {" a ", " b "}, true},                 // blanks are kept
        {"", ',', {}, true},                                     // an empty line has no fields
        {"a,", ',', {"a", ""}, true},                            // trailing separator: last empty field
        {",", ',', {"", ""}, true},
        {"\"x,y\",z", ',', {"x,y", "z"}, true},                  // separator inside quotes is text
        {"\"say \"\"hi\"\"\";2", ';', {"say \"hi\"", "2"}, true}, // doubled quotes stand for one
        {"\"\"\"\"", ',', {"\""}, true},
        {"\"\",b", ',', {"", "b"}, true},
        {"\"ab\"cd,e", ',', {"ab", "cd", "e"}, true},            // after the closing quote: a further field
        {"\"ab\",", ',', {"ab", ""}, true},
        {"a\"b,c", ',', {"a\"b", "c"}, true},                    // a quote inside a plain field is text
        {"\"open,rest", ',', {"open,rest"}, false},              // no closing quote: runs to the end
        {"1\t\"x\ty\"", '\t', {"1", "x\ty"}, true},
        {"l\u00e4nge;\u00fc", ';', {"l\u00e4nge", "\u00fc"}, true},
    };
    for (const Case &c : cases) {
        QStringList fields;
        const QString line = QString::fromUtf8(c.line);
        // The fields are compared even when the result is false, so an unclosed quote must still
        // hand back what it read.
        EXPECT_EQ(SplitCsvText(line, QLatin1Char(c.separator), fields), c.complete) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
        // The importer's UTF-8 form splits alike.
        QList<QByteArray> bytes;
        // The byte form takes a plain char separator. Its fields are decoded back to UTF-8 and
        // compared with the same expected list, so the umlaut case checks that a multi-byte
        // character is never cut at a separator.
        EXPECT_EQ(SplitCsvText(QByteArrayView(c.line), c.separator, bytes), c.complete) << c.line;
        QStringList decoded;
        for (const QByteArray &field : bytes)
            decoded << QString::fromUtf8(field);
        EXPECT_EQ(decoded, c.fields) << c.line;
    }
}

// The cases show a priority: a semicolon wins over a tab and a comma, and a tab wins over a comma.
// A comma is the result when none of them occurs, as for "abc".
TEST(CsvSplitter, SeparatorDetection)
{
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("a;b,c")), QLatin1Char(';'));
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("a,b,c")), QLatin1Char(','));
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("abc")), QLatin1Char(','));
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("a\tb,c")), QLatin1Char('\t'));
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("a\tb;c")), QLatin1Char(';'));
    // Separators inside quoted names do not count.
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("\"a;b\",\"c\td\",e")), QLatin1Char(','));
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("\"a;\"\"b\"\tc")), QLatin1Char('\t'));
    // With a second text given, that character is returned, even though the line holds a semicolon
    // that would win otherwise.
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("a;b"), QStringLiteral(",")), QLatin1Char(','));
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("a;b"), QStringLiteral("\t")), QLatin1Char('\t'));
}

// Every written field is read back by the byte splitter, so writer and reader must agree on
// quoting.
TEST(CsvWriter, FieldIsEnclosedWhenAskedOrWhenItMustBe)
{
    struct Case {
        const char *value;
        bool enclose;
        const char *written;
    };
    // The separator here is ';'. Only that character, a double quote or CR/LF forces quotes, so
    // "a,b", blanks and an apostrophe are written as they are.
    const Case cases[] = {
        {"plain", true, "\"plain\""},
        {"", true, "\"\""},
        {"plain", false, "plain"},
        {"", false, ""},
        {"a;b", false, "\"a;b\""},                  // holds the separator
        {"a,b", false, "a,b"},                        // another separator's character is plain
        {"say \"hi\"", false, "\"say \"\"hi\"\"\""},  // inner quotes are doubled
        {"\"", false, "\"\"\"\""},
        {"two\r\nlines", false, "\"two\r\nlines\""}, // line breaks kept inside quotes
        {"lone\nlf", false, "\"lone\nlf\""},
        {"cr\r", false, "\"cr\r\""},
        {" blanks ", false, " blanks "},
        {"it's", false, "it's"},
    };
    for (const Case &c : cases) {
        QByteArray out;
        AppendCsvField(out, c.value, ';', c.enclose);
        EXPECT_EQ(out, QByteArray(c.written)) << c.value;
        // The splitter reads the field back as it was.
        QList<QByteArray> fields;
        QList<bool> quoted;
        // quoted receives one flag per field, telling whether the field was written in quotes.
        EXPECT_TRUE(SplitCsvText(out, ';', fields, &quoted)) << c.value;
        // An empty unquoted field writes nothing, and the splitter gives no fields for an empty
        // line, so there is nothing to compare.
        if (out.isEmpty())
            continue;
        EXPECT_EQ(fields, QList<QByteArray>{QByteArray(c.value)}) << c.value;
        // The flag must be true exactly when the written text opens with a quote. This covers ""
        // written for an enclosed empty value.
        EXPECT_EQ(quoted, QList<bool>{out.startsWith('"')}) << c.value;
    }
}

// The accepted grammar is an optional sign, digits, an optional fraction with digits on both sides
// of the point, and an optional exponent with digits. Blanks, hex, decimal commas and a bare sign
// are refused.
TEST(ValueRules, NumberTexts)
{
    struct Case {
        const char *text;
        bool number;
    };
    const Case cases[] = {
        {"0", true}, {"-12", true}, {"+3", true}, {"1.5", true}, {"1e10", true}, {"-2.5E-3", true},
        {"", false}, {"-", false}, {".5", false}, {"5.", false}, {"1e", false}, {"1,5", false},
        {" 1", false}, {"1 ", false}, {"0x10", false}, {"1.2.3", false}, {"abc", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsNumberText(QString::fromLatin1(c.text)), c.number) << c.text;
        EXPECT_EQ(IsNumberText(QByteArrayView(c.text)), c.number) << c.text;
    }
    // Only ASCII 0 to 9 count as digits, so other Unicode digit characters fail even though they
    // are numeric characters.
    EXPECT_FALSE(IsNumberText(QStringView(u"\u0661"))); // an Arabic-Indic digit is no digit here
}

TEST(ValueRules, DeclaredTypesAndLiterals)
{
    // The export test is case sensitive for TEXT, yet it accepts lower-case nvarchar(20). The
    // import test accepts date and time types in any case.
    EXPECT_TRUE(IsExportTextType(QStringLiteral("TEXT")));
    EXPECT_FALSE(IsExportTextType(QStringLiteral("text"))); // TEXT counts only as written in upper case
    EXPECT_TRUE(IsExportTextType(QStringLiteral("nvarchar(20)")));
    EXPECT_FALSE(IsExportTextType(QStringLiteral("DATE")));
    for (const char *type : {"text", "Varchar(5)", "date", "DATETIME", "time"})
        EXPECT_TRUE(IsImportTextType(QString::fromLatin1(type))) << type;
    for (const char *type : {"integer", "REAL", "", "BLOB", "numeric"})
        EXPECT_FALSE(IsImportTextType(QString::fromLatin1(type))) << type;

    EXPECT_EQ(QuoteSQLValue(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    // A null QString is written as an empty literal unless the third argument is true. With that
    // argument it becomes the SQL word null.
    EXPECT_EQ(QuoteSQLValue(QString()), QStringLiteral("''"));
    EXPECT_EQ(QuoteSQLValue(QString(), 0, true), QStringLiteral("null"));
    // The second argument limits the text before quoting: abcdef cut to 3 characters gives 'abc'.
    EXPECT_EQ(QuoteSQLValue(QStringLiteral("abcdef"), 3), QStringLiteral("'abc'"));
}

// Tab, CR and LF become character references. In an XML attribute value a parser would turn a
// literal tab or line break into a space, so the references keep them as written.
TEST(XmlPacket, ValueText)
{
    struct Case {
        const char *value;
        const char *written;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"  padded  ", "  padded  "},                     // blanks stay
        {"a\"b", "a&quot;b"},
        {"a&b", "a&amp;b"},
        {"it's", "it&apos;s"},
        {"<tag>", "&lt;tag&gt;"},
        {"\u00a9 \u00ae \u2122", "&#xA9; &#x00AE; &#x2122;"},
        {"tab\there", "tab&#x9;here"},
        {"line\r\nbreak", "line&#xD;&#xA;break"},
        {"1,500", "1,500"},                               // texts stay texts, in any locale
        {"1,5", "1,5"},
        {"", ""},
        {"\u00e4\u00f6\u00fc", "\u00e4\u00f6\u00fc"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(XmlValueText(QString::fromUtf8(k.value)), QString::fromUtf8(k.written)) << k.value;

    // What XML cannot hold: control characters, NUL, U+FFFE, U+FFFF, bytes that are no UTF-8.
    for (const QByteArray &text : {QByteArray("bell\x07"), QByteArray("a\0b", 3), QByteArray("\xef\xbf\xbe"),
                                   QByteArray("\xef\xbf\xbf"), QByteArray("\xff"), QByteArray("\xc3"),
                                   QByteArray("\xc0\x80"), QByteArray("\xed\xa0\x80")})
        EXPECT_FALSE(IsXmlText(text)) << text.toHex().toStdString();
    // Accepted are tab, CR and LF, multi-byte and four-byte UTF-8 sequences, and the replacement
    // character itself.
    for (const QByteArray &text : {QByteArray(""), QByteArray("tab\t\r\n"), QByteArray("\xe2\x82\xac \xf0\x9f\x98\x80"),
                                   QByteArray("\xef\xbf\xbd")})
        EXPECT_TRUE(IsXmlText(text)) << text.toHex().toStdString();
}

// 100 bytes encode to 136 Base64 characters: 33 full groups of 4, plus 4 for the last byte. That
// gives a first line of 76 characters ended by CR LF and a second line of 60 with no line end, so
// the split on LF yields two parts.
TEST(XmlPacket, Base64InLinesOf76)
{
    EXPECT_EQ(Base64Lines(QByteArrayView("")), QByteArray());
    EXPECT_EQ(Base64Lines(QByteArrayView("abc")), QByteArray("YWJj"));
    const QByteArray bytes(100, '\xff');
    const QByteArray lines = Base64Lines(bytes);
    const QList<QByteArray> parts = lines.split('\n');
    ASSERT_EQ(parts.size(), 2);
    // Bytes of all ones encode to '/' characters, so the first line is 76 of them.
    EXPECT_EQ(parts[0], QByteArray(76, '/') + '\r');
    EXPECT_EQ(QByteArray::fromBase64(lines), bytes);
}

// The raw bytes are compared as hex, so -0.0 and 0.0 count as different, which == on doubles would
// not show.
std::string bits(double value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value).toHex().toStdString();
}

TEST(ExactValues, RealsAreWrittenShortAndReadBackExactly)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char *text;
    };
    // Texts always carry a point or an exponent, so a real never reads back as an integer. The
    // exponent form starts at 1e15 and below 1e-4: 100000.0 and 0.0001 stay plain, 0.00001 gives
    // 1.0e-05. Infinity is written as 1e999, which overflows back to infinity when parsed.
    const Case cases[] = {
        {0.1 + 0.2, "0.30000000000000004"}, {1.0 / 3, "0.3333333333333333"}, {1e308, "1.0e+308"},
        {5e-324, "5.0e-324"}, {-0.0, "-0.0"}, {0.0, "0.0"}, {1.0, "1.0"}, {-2.5, "-2.5"}, {100000.0, "100000.0"},
        {1e15, "1.0e+15"}, {123456789012345.6, "123456789012345.6"}, {0.0001, "0.0001"}, {0.00001, "1.0e-05"},
        {1.7976931348623157e308, "1.7976931348623157e+308"}, {inf, "1e999"}, {-inf, "-1e999"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RealText(c.value), QByteArray(c.text)) << c.text;
        double back = 0;
        EXPECT_TRUE(ParseReal(c.text, back)) << c.text;
        EXPECT_EQ(bits(back), bits(c.value)) << c.text;
    }
    // NaN has no text; it gives an empty result.
    EXPECT_TRUE(RealText(std::nan("")).isEmpty());

    // Doubles of every size and sign: the text is a number text, at most 17 digits, and reads
    // back to the same bits.
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 100000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        double value = 0;
        // The generator's bits are copied into a double as they are, so each pattern is a double
        // of its own, not a conversion of an integer.
        std::memcpy(&value, &state, sizeof value);
        // NaN patterns are skipped because RealText gives no text for them.
        if (std::isnan(value))
            continue;
        const QByteArray text = RealText(value);
        ASSERT_TRUE(IsNumberText(text)) << text.toStdString();
        QByteArray digits;
        // Only the digits of the mantissa are counted, the part before any 'e'.
        for (const char c : text.first(text.contains('e') ? text.indexOf('e') : text.size()))
            if (c >= '0' && c <= '9')
                digits.append(c);
        // Leading zeros, as in 0.0001, and trailing zeros, as in 100000.0, are not significant
        // digits. Only what remains must fit in 17.
        while (digits.startsWith('0'))
            digits.remove(0, 1);
        while (digits.endsWith('0'))
            digits.chop(1);
        ASSERT_LE(digits.size(), 17) << text.toStdString();
        double back = 0;
        ASSERT_TRUE(ParseReal(text, back)) << text.toStdString();
        ASSERT_EQ(bits(back), bits(value)) << text.toStdString();
    }
}

TEST(ExactValues, NumberTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *text;
        bool number;
        bool isInteger;
        std::int64_t integer;
        double real;
    };
    // Texts without a point or exponent that fit in int64 are integers, leading zeros and a sign
    // allowed. Everything else is a real: 9223372036854775808, one past the int64 maximum, becomes
    // 2^63 as a double. Overflow gives infinity, and underflow gives zero with its sign kept.
    const Case cases[] = {
        {"007", true, true, 7, 0},
        {"+5", true, true, 5, 0},
        {"-0", true, true, 0, 0},
        {"-9223372036854775808", true, true, std::numeric_limits<std::int64_t>::min(), 0},
        {"9223372036854775807", true, true, std::numeric_limits<std::int64_t>::max(), 0},
        {"9223372036854775808", true, false, 0, 9223372036854775808.0}, // beyond 64 bits: a real
        {"1.0", true, false, 0, 1.0},
        {"1e5", true, false, 0, 100000.0},
        {"0.30000000000000004", true, false, 0, 0.1 + 0.2},
        {"1e999", true, false, 0, inf},
        {"-1e999", true, false, 0, -inf},
        {"123.5e400", true, false, 0, inf},
        {"1e-400", true, false, 0, 0.0},
        {"-0.00001e-400", true, false, 0, -0.0},
        {"2e-324", true, false, 0, 0.0},
        {"", false, false, 0, 0}, {" 12", false, false, 0, 0}, {".5", false, false, 0, 0},
        {"5.", false, false, 0, 0}, {"Inf", false, false, 0, 0}, {"0x10", false, false, 0, 0},
    };
    for (const Case &c : cases) {
        TNumber number;
        // ASSERT ends the test on a mismatch, so a text that was wrongly refused never has its
        // unset number fields read.
        ASSERT_EQ(ParseNumber(c.text, number), c.number) << c.text;
        if (!c.number)
            continue;
        EXPECT_EQ(number.isInteger, c.isInteger) << c.text;
        if (c.isInteger)
            EXPECT_EQ(number.integer, c.integer) << c.text;
        else
            EXPECT_EQ(bits(number.real), bits(c.real)) << c.text;
    }
    std::int64_t integer = 0;
    // ParseInteger takes only what ParseNumber marks as an integer. It refuses reals, values
    // beyond int64, empty text, a lone or doubled sign and trailing blanks.
    for (const char *text : {"1.0", "1e5", "9223372036854775808", "", "+", "-", "++1", "1 "})
        EXPECT_FALSE(ParseInteger(text, integer)) << text;
}

TEST(ExactValues, BlobTextsAndAffinities)
{
    // The literal is written with an upper-case X and upper-case hex digits. Zero bytes give X''.
    EXPECT_EQ(BlobLiteral(QByteArrayView("\x00\x0a\xff", 3)), QByteArray("X'000AFF'"));
    EXPECT_EQ(BlobLiteral(QByteArrayView()), QByteArray("X''"));
    QByteArray bytes;
    // Reading accepts a lower-case x and mixed-case digits, so this literal holds two bytes.
    EXPECT_TRUE(ParseBlobLiteral("x'0aFf'", bytes));
    EXPECT_EQ(bytes, QByteArray("\x0a\xff"));
    EXPECT_TRUE(ParseBlobLiteral("X''", bytes));
    EXPECT_TRUE(bytes.isEmpty());
    // Refused are an odd digit count, a non-hex digit, a missing closing quote, no prefix, double
    // quotes, any surrounding blank and any letter other than X.
    for (const char *text : {"X'0'", "X'0G'", "X'00", "'00'", "X\"00\"", " X'00'", "X'00' ", "Y'00'"})
        EXPECT_FALSE(IsBlobLiteral(text)) << text;

    struct Case {
        const char *type;
        TAffinity affinity;
    };
    // These follow SQLite's affinity rules, checked in order: INT anywhere, then CHAR, CLOB or
    // TEXT, then BLOB or an empty type, then REAL, FLOA or DOUB, and NUMERIC otherwise. Since INT
    // is checked first, charint and point are integer.
    const Case cases[] = {
        {"INTEGER", afInteger}, {"bigint", afInteger}, {"point", afInteger}, // "INT" anywhere
        {"TEXT", afText}, {"nvarchar(20)", afText}, {"clob", afText}, {"charint", afInteger},
        {"", afBlob}, {"BLOB", afBlob}, {"longblob", afBlob}, {"REAL", afReal}, {"floating", afReal},
        {"double precision", afReal}, {"NUMERIC(10,2)", afNumeric}, {"date", afNumeric}, {"any", afNumeric},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColumnAffinity(QString::fromLatin1(c.type)), c.affinity) << c.type;
}

} // namespace
} // namespace dorvel::tools
