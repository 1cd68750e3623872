// The value rules of the export and import: splitter, separator detection, CSV fields, number
// texts, literals and declared-type tests, the XML value text and Base64 lines.
#include "transfer_text.h"

#include <gtest/gtest.h>

#include <QLocale>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace dorvel::tools {
namespace {

TEST(CsvSplitter, FieldsOfOneLine)
{
    struct Case {
        const char *line;
        char separator;
        QStringList fields;
        bool complete;
    };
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
        EXPECT_EQ(SplitCsvText(line, QLatin1Char(c.separator), fields), c.complete) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
        // The importer's UTF-8 form splits alike.
        QList<QByteArray> bytes;
        EXPECT_EQ(SplitCsvText(QByteArrayView(c.line), c.separator, bytes), c.complete) << c.line;
        QStringList decoded;
        for (const QByteArray &field : bytes)
            decoded << QString::fromUtf8(field);
        EXPECT_EQ(decoded, c.fields) << c.line;
    }
}

TEST(CsvSplitter, SeparatorDetection)
{
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("a;b,c")), QLatin1Char(';'));
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("a,b,c")), QLatin1Char(','));
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("abc")), QLatin1Char(','));
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("a;b"), QStringLiteral(",")), QLatin1Char(','));
    EXPECT_EQ(DetectCsvSeparator(QStringLiteral("a;b"), QStringLiteral("\t")), QLatin1Char('\t'));
}

TEST(CsvWriter, FieldTextByDeclaredTypeAndOption)
{
    struct Case {
        const char *value;
        bool quote;
        bool alwaysQuote;
        const char *written;
    };
    const Case cases[] = {
        {"plain", true, true, "\"plain\""},
        {"", true, true, "\"\""},                        // a TEXT field: the empty value too
        {"plain", true, false, "plain"},
        {"a;b", true, false, "\"a;b\""},                 // holds the separator
        {"a,b", true, false, "a,b"},                     // another separator's character is plain
        {"say \"hi\"", true, false, "\"say \"\"hi\"\"\""}, // inner quotes are doubled
        {"say \"hi\"", true, true, "\"say \"\"hi\"\"\""},
        {"two\r\nlines", true, false, "\"two\r\nlines\""}, // line breaks kept inside quotes
        {"lone\nlf", true, true, "\"lone\nlf\""},
        {"a;b", false, true, "a;b"},                     // unchecked: nothing enclosed
        {"say \"hi\"", false, false, "say \"hi\""},
        {"two\r\nlines", false, false, "twolines"},      // unchecked: CR LF pairs removed
        {"lone\nlf", false, false, "lone\nlf"},          // a lone LF stays
        {"it's", true, false, "it's"},
    };
    for (const Case &c : cases) {
        QByteArray out;
        AppendCsvField(out, c.value, ';', c.quote, c.alwaysQuote);
        EXPECT_EQ(out, QByteArray(c.written)) << c.value;
    }
}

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
    EXPECT_FALSE(IsNumberText(QStringView(u"\u0661"))); // an Arabic-Indic digit is no digit here
}

TEST(ValueRules, DeclaredTypesAndLiterals)
{
    EXPECT_TRUE(IsExportTextType(QStringLiteral("TEXT")));
    EXPECT_FALSE(IsExportTextType(QStringLiteral("text"))); // TEXT counts only as written in upper case
    EXPECT_TRUE(IsExportTextType(QStringLiteral("nvarchar(20)")));
    EXPECT_FALSE(IsExportTextType(QStringLiteral("DATE")));
    for (const char *type : {"text", "Varchar(5)", "date", "DATETIME", "time"})
        EXPECT_TRUE(IsImportTextType(QString::fromLatin1(type))) << type;
    for (const char *type : {"integer", "REAL", "", "BLOB", "numeric"})
        EXPECT_FALSE(IsImportTextType(QString::fromLatin1(type))) << type;

    EXPECT_EQ(QuoteSQLValue(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(QuoteSQLValue(QString()), QStringLiteral("''"));
    EXPECT_EQ(QuoteSQLValue(QString(), 0, true), QStringLiteral("null"));
    EXPECT_EQ(QuoteSQLValue(QStringLiteral("abcdef"), 3), QStringLiteral("'abc'"));
}

TEST(XmlPacket, ValueText)
{
    const QLocale c = QLocale::c();
    struct Case {
        const char *value;
        const char *written;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"  padded  ", "padded"},
        {"a\"b", "a&quot;b"},
        {"a&b", "a&amp;b"},
        {"it's", "it&apos;s"},
        {"<tag>", "&lt;tag&gt;"},
        {"\u00a9 \u00ae \u2122", "&#xA9; &#x00AE; &#x2122;"},
        {"tab\there", "tab&#x9;here"},                    // comes back, unlike "_"
        {"line\r\nbreak", "line&#xD;&#xA;break"},
        {"bell\x07", "bell_"},                            // other control characters: "_"
        {"1,500", "1,500"},                               // no number: group separators are text
        {"1.5", "1.5"},
        {"", ""},
        {"\u00e4\u00f6\u00fc", "\u00e4\u00f6\u00fc"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(XmlValueText(QString::fromUtf8(k.value), c), QString::fromUtf8(k.written)) << k.value;

    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(XmlValueText(QStringLiteral("1,5"), german), QStringLiteral("1.5"));
    EXPECT_EQ(XmlValueText(QStringLiteral("-0,25"), german), QStringLiteral("-0.25"));
}

TEST(XmlPacket, Base64InLinesOf76)
{
    EXPECT_EQ(Base64Lines(QByteArrayView("")), QByteArray());
    EXPECT_EQ(Base64Lines(QByteArrayView("abc")), QByteArray("YWJj"));
    const QByteArray bytes(100, '\xff');
    const QByteArray lines = Base64Lines(bytes);
    const QList<QByteArray> parts = lines.split('\n');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], QByteArray(76, '/') + '\r');
    EXPECT_EQ(QByteArray::fromBase64(lines), bytes);
}

} // namespace
} // namespace dorvel::tools
