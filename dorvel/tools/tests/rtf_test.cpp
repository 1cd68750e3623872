// The rich text reader and writer: the subset they share, round trips, and malformed input.
#include "rtf_reader.h"
#include "rtf_writer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <vector>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace dorvel::tools {
namespace {

class RtfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "dorvel_record_data_tests";
        static char *argv[] = {name, nullptr};
        if (!QGuiApplication::instance())
            static QGuiApplication application(argc, argv);
    }

    // The format of the character at a position of the document's plain text.
    static QTextCharFormat formatAt(QTextDocument &document, int position)
    {
        QTextCursor cursor(&document);
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }
};

TEST_F(RtfTest, ReadsTextFormatsFontsColoursAndCharacters)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}"
        "{\\*\\generator Some Writer;}{\\info{\\title Hidden}}"
        "\\pard plain {\\b bold} {\\i italic} \\ul under\\ulnone\\tab{\\f1\\fs32 big}\\par\r\n"
        "{\\cf1 red} caf\\'e9 \\u8364?uro a\\{b\\}c\\\\ \\line x}";
    QTextDocument document;
    QString error;
    ASSERT_TRUE(ReadRtf(rtf, document, &error)) << error.toStdString();
    EXPECT_EQ(document.blockCount(), 2);
    const QString first = document.begin().text();
    const QString second = document.begin().next().text();
    EXPECT_EQ(first, QStringLiteral("plain bold italic under\tbig"));
    EXPECT_EQ(second, QStringLiteral("red caf\u00e9 \u20acuro a{b}c\\ \u2028x"));

    EXPECT_FALSE(formatAt(document, int(first.indexOf(QLatin1String("plain")))).fontWeight() >= QFont::Bold);
    EXPECT_GE(formatAt(document, int(first.indexOf(QLatin1String("bold")))).fontWeight(), QFont::Bold);
    EXPECT_FALSE(formatAt(document, int(first.indexOf(QLatin1String(" italic")))).fontItalic()) << "the group ended";
    EXPECT_TRUE(formatAt(document, int(first.indexOf(QLatin1String("italic")))).fontItalic());
    EXPECT_TRUE(formatAt(document, int(first.indexOf(QLatin1String("under")))).fontUnderline());
    const QTextCharFormat big = formatAt(document, int(first.indexOf(QLatin1String("big"))));
    EXPECT_EQ(big.fontFamilies().toStringList(), QStringList{QStringLiteral("Courier New")});
    EXPECT_EQ(big.fontPointSize(), 16);
    const int redAt = int(first.size() + 1);
    EXPECT_EQ(formatAt(document, redAt).foreground().color(), QColor(255, 0, 0));
}

TEST_F(RtfTest, UnicodeSkipCountsFollowUc)
{
    QTextDocument document;
    ASSERT_TRUE(ReadRtf("{\\rtf1\\uc2 \\u946\\'e2\\'a0x\\uc0\\u947 y}", document));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("\u03b2x\u03b3y"));
    ASSERT_TRUE(ReadRtf("{\\rtf1 \\u-3913?}", document));
    EXPECT_EQ(document.toPlainText(), QString(QChar(char16_t(65536 - 3913))));
}

// Found by fuzzing: a control character in the text was kept invisibly, and a document read
// and written again lost it, so the two readings differed.
TEST_F(RtfTest, ControlCharactersAreNoText)
{
    QTextDocument document;
    ASSERT_TRUE(ReadRtf("{\\rtf1 a\x15" "b\\'01c\\u27?d\tz}", document));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("abcd\tz"));
    QTextDocument again;
    ASSERT_TRUE(ReadRtf(WriteRtf(document), again));
    EXPECT_EQ(again.toPlainText(), document.toPlainText());
}

TEST_F(RtfTest, MalformedInputFailsClearly)
{
    struct Case {
        const char *name;
        QByteArray rtf;
        const char *message;
    };
    const Case cases[] = {
        {"not rich text", "hello", "not rich text"},
        {"empty", "", "not rich text"},
        {"unclosed group", "{\\rtf1 {\\b bold", "Unbalanced braces"},
        {"closing too often", "{\\rtf1 a}}", ""}, // text after the document's end is ignored
        {"huge number", "{\\rtf1\\fs99999999999999999999 x}", "Number too large"},
        {"number beyond int", "{\\rtf1\\fs4294967296 x}", "Number too large"},
        {"truncated hex escape", "{\\rtf1 a\\'e", "Truncated"},
        {"bad hex escape", "{\\rtf1 a\\'zz}", "Malformed"},
        {"lone backslash at end", "{\\rtf1 a\\", "Truncated"},
        {"deep nesting", "{\\rtf1" + QByteArray(100000, '{'), "nested too deeply"},
    };
    for (const Case &c : cases) {
        QTextDocument document;
        QString error;
        const bool ok = ReadRtf(c.rtf, document, &error);
        if (*c.message == '\0') {
            EXPECT_TRUE(ok) << c.name << ": " << error.toStdString();
            continue;
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.name << ": " << error.toStdString();
    }
    // What was read before the fault stays.
    QTextDocument document;
    EXPECT_FALSE(ReadRtf("{\\rtf1 kept {\\b", document));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("kept "));
}

TEST_F(RtfTest, DamagedCopiesOfAValidTextNeverCrash)
{
    // Every prefix, and copies with bytes replaced, dropped or doubled, of a text that uses
    // every construct the reader knows: each read either succeeds or fails with a message.
    const QByteArray valid =
        "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\fonttbl{\\f0\\fnil Arial;}}{\\colortbl;\\red1\\green2\\blue3;}"
        "{\\*\\x y}\\pard\\plain\\f0\\fs20\\b\\i\\ul\\cf1 a\\'e9\\u8364?\\tab\\line\\par\\{\\}\\\\}";
    const char replacements[] = {'{', '}', '\\', '\'', '9', '-', ' ', 'u', '\0'};
    std::vector<QByteArray> inputs;
    for (qsizetype i = 0; i <= valid.size(); ++i) {
        inputs.push_back(valid.left(i));
        for (char c : replacements) {
            QByteArray replaced = valid;
            if (i < replaced.size())
                replaced[i] = c;
            inputs.push_back(replaced);
        }
        inputs.push_back(QByteArray(valid).remove(i, 1));
        inputs.push_back(QByteArray(valid).insert(i, valid.mid(i, 1)));
    }
    for (const QByteArray &input : inputs) {
        QTextDocument document;
        QString error;
        if (!ReadRtf(input, document, &error)) {
            EXPECT_FALSE(error.isEmpty()) << input.toStdString();
        }
    }
}

TEST_F(RtfTest, WrittenDocumentReadsBackWithItsFormats)
{
    QTextDocument source;
    QTextCursor cursor(&source);
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat fancy;
    fancy.setFontItalic(true);
    fancy.setFontUnderline(true);
    fancy.setFontFamilies({QStringLiteral("Serif Face")});
    fancy.setFontPointSize(14);
    fancy.setForeground(QColor(0, 128, 255));
    cursor.insertText(QStringLiteral("Caf"), plain);
    cursor.insertText(QStringLiteral("\u00e9 {x}\\"), bold);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("\u20ac\ttab \U0001F600"), fancy);

    const QByteArray rtf = WriteRtf(source);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    for (char c : rtf)
        ASSERT_LT(static_cast<unsigned char>(c), 128) << "the writer writes ASCII only";

    QTextDocument read;
    QString error;
    ASSERT_TRUE(ReadRtf(rtf, read, &error)) << error.toStdString();
    EXPECT_EQ(read.toPlainText(), source.toPlainText());
    EXPECT_LT(formatAt(read, 1).fontWeight(), QFont::Bold);
    EXPECT_GE(formatAt(read, 3).fontWeight(), QFont::Bold) << "the non-ASCII letter keeps bold";
    const QTextCharFormat second = formatAt(read, int(read.begin().text().size() + 1));
    EXPECT_TRUE(second.fontItalic());
    EXPECT_TRUE(second.fontUnderline());
    EXPECT_EQ(second.fontFamilies().toStringList(), QStringList{QStringLiteral("Serif Face")});
    EXPECT_EQ(second.fontPointSize(), 14);
    EXPECT_EQ(second.foreground().color(), QColor(0, 128, 255));
}

} // namespace
} // namespace dorvel::tools
