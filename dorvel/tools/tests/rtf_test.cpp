// The rich text reader and writer: the subset they share, round trips, and malformed input.
#include "rtf_reader.h"
#include "rtf_writer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QImage>

#include <vector>

// Google Test looks this function up when it prints a QString in a failed expectation, so
// mismatches show the text in quotes rather than raw bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace dorvel::tools {
namespace {

class RtfTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any test. Fonts and text layout in QTextDocument need
    // a GUI application object, so one is created if none exists yet.
    static void SetUpTestSuite()
    {
        // A platform chosen from outside is kept. Otherwise the offscreen one is used, so the
        // tests run without a display.
        if (qgetenv("QT_QPA_PLATFORM").isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "dorvel_record_data_tests";
        static char *argv[] = {name, nullptr};
        // The application is a function-local static, so it lives until the process ends and every
        // later test reuses it.
        if (!QGuiApplication::instance())
            static QGuiApplication application(argc, argv);
    }

    // The format of the character at a position of the document's plain text.
    static QTextCharFormat formatAt(QTextDocument &document, int position)
    {
        QTextCursor cursor(&document);
        // QTextCursor::charFormat gives the format of the character before the cursor, hence the
        // +1. With a position of 0 it reports the first character.
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }
};

TEST_F(RtfTest, ReadsTextFormatsFontsColoursAndCharacters)
{
    // The generator and info groups are skipped as destinations, so "Hidden" and the writer's name
    // never reach the text.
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
    // \tab becomes a tab character, and the second \par-separated line starts the second block.
    EXPECT_EQ(first, QStringLiteral("plain bold italic under\tbig"));
    // \line becomes U+2028, the line separator kept inside the block. The escaped braces and
    // backslash come out literally.
    EXPECT_EQ(second, QStringLiteral("red caf\u00e9 \u20acuro a{b}c\\ \u2028x"));

    EXPECT_FALSE(formatAt(document, int(first.indexOf(QLatin1String("plain")))).fontWeight() >= QFont::Bold);
    EXPECT_GE(formatAt(document, int(first.indexOf(QLatin1String("bold")))).fontWeight(), QFont::Bold);
    // The space before "italic" lies outside the {\i ...} group, so it must not be italic. This
    // shows that closing a group restores the earlier format.
    EXPECT_FALSE(formatAt(document, int(first.indexOf(QLatin1String(" italic")))).fontItalic()) << "the group ended";
    EXPECT_TRUE(formatAt(document, int(first.indexOf(QLatin1String("italic")))).fontItalic());
    EXPECT_TRUE(formatAt(document, int(first.indexOf(QLatin1String("under")))).fontUnderline());
    const QTextCharFormat big = formatAt(document, int(first.indexOf(QLatin1String("big"))));
    EXPECT_EQ(big.fontFamilies().toStringList(), QStringList{QStringLiteral("Courier New")});
    // \fs counts half-points: \fs32 gives 32 / 2 = 16 pt.
    EXPECT_EQ(big.fontPointSize(), 16);
    // The first block's length plus one for the block separator is the first position of the
    // second block, where "red" begins.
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
    // Writing and reading again must give the same plain text, since no invisible character is
    // left to be lost.
    ASSERT_TRUE(ReadRtf(WriteRtf(document), again));
    EXPECT_EQ(again.toPlainText(), document.toPlainText());
}

TEST_F(RtfTest, DoubleByteCodePagesReadAPairAsOneCharacter)
{
    const struct {
        const char *name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"932", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2 a\\'82\\'a4}", QStringLiteral("\u3042\u3044 a\u3046")},
        {"936", "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0\\'ce\\'c4}", QStringLiteral("\u4e2d\u6587")},
        {"949", "{\\rtf1\\ansi\\ansicpg949 \\'c7\\'d1\\'b1\\'db}", QStringLiteral("\ud55c\uae00")},
        {"950", "{\\rtf1\\ansi\\ansicpg950 \\'a4\\'a4\\'a4\\'e5}", QStringLiteral("\u4e2d\u6587")},
        {"a trail byte that is a backslash", "{\\rtf1\\ansi\\ansicpg932 \\'95\\\\x}", QStringLiteral("\u8868x")},
        {"Unicode with a two-byte stand-in", "{\\rtf1\\ansi\\ansicpg932\\uc2\\u12354\\'82\\'a0\\u12356\\'82\\'a2!}",
         QStringLiteral("\u3042\u3044!")},
        {"the font's character set", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 Gothic;}}"
                                     "\\f0 caf\\'e9 \\f1 \\'82\\'a0\\f0\\'e9}",
         QStringLiteral("caf\u00e9 \u3042\u00e9")},
        {"a lead byte without its trail byte", "{\\rtf1\\ansi\\ansicpg932 {\\'82}a}", QStringLiteral("\ufffda")},
    };
    // Each case must read to the expected text and survive a write and a second read. SCOPED_TRACE
    // labels any failure with the case's name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        QString error;
        ASSERT_TRUE(ReadRtf(c.rtf, document, &error)) << error.toStdString();
        EXPECT_EQ(document.toPlainText(), c.text);
        const QByteArray written = WriteRtf(document);
        EXPECT_FALSE(written.contains("\\u8218")) << written.toStdString();
        QTextDocument again;
        ASSERT_TRUE(ReadRtf(written, again));
        EXPECT_EQ(again.toPlainText(), c.text);
    }

    // A font name in the document's code page.
    QTextDocument document;
    // Font names in the font table are decoded with the document's code page, like body text.
    ASSERT_TRUE(ReadRtf("{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fnil \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}}\\f0 x}", document));
    EXPECT_EQ(formatAt(document, 0).fontFamilies().toStringList(), QStringList{QStringLiteral("\uff2d\uff33 \u660e\u671d")});
}

// The paragraph and character properties that the page keeps: a rewrite after an edit gives them
// back as they were read (RTF's default size is 12 pt, whatever the widget's font).
TEST_F(RtfTest, SizesFontsAndParagraphSpacingSurviveARewrite)
{
    // Paragraph measures are in twips (1/20 pt). \sb120 gives 6 pt, \sa240 gives 12, \li720 gives
    // 36, \ri360 gives 18 and \fi-360 gives -18. \sl360 with \slmult1 gives 360 / 240 = 150 %
    // proportional height.
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1 Arial;}}"
                           "{\\colortbl;\\red0\\green0\\blue255;\\red255\\green255\\blue0;}"
                           "\\pard\\sb120\\sa240\\sl360\\slmult1\\li720\\ri360\\fi-360\\qj body {\\strike gone} {\\super 2}\\par"
                           "\\pard\\qc\\sl-300\\f1\\fs28 {\\highlight2 centred}\\par"
                           "\\pard\\qr\\sl280\\slmult0 right}";
    QTextDocument read;
    ASSERT_TRUE(ReadRtf(rtf, read));
    QTextDocument again;
    ASSERT_TRUE(ReadRtf(WriteRtf(read), again));
    // Both the first reading and the written-and-read copy are checked, so every property must
    // survive the writer as well as the reader.
    for (QTextDocument *document : {&read, &again}) {
        SCOPED_TRACE(document == &read ? "read" : "written and read again");
        const QTextBlock body = document->begin();
        ASSERT_EQ(body.text(), QStringLiteral("body gone 2"));
        const QTextBlockFormat first = body.blockFormat();
        EXPECT_EQ(first.topMargin(), 6);
        EXPECT_EQ(first.bottomMargin(), 12);
        EXPECT_EQ(first.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
        EXPECT_EQ(first.lineHeight(), 150);
        EXPECT_EQ(first.leftMargin(), 36);
        EXPECT_EQ(first.rightMargin(), 18);
        EXPECT_EQ(first.textIndent(), -18);
        EXPECT_EQ(first.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
        const QTextCharFormat bodyText = formatAt(*document, 0);
        // The body text carries no \fs, so it gets RTF's default of 12 pt.
        EXPECT_EQ(bodyText.fontPointSize(), 12);
        EXPECT_EQ(bodyText.fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
        // In "body gone 2", position 5 is the first letter of "gone" (struck out) and position 10
        // is the "2" (superscript).
        EXPECT_TRUE(formatAt(*document, 5).fontStrikeOut());
        EXPECT_EQ(formatAt(*document, 10).verticalAlignment(), QTextCharFormat::AlignSuperScript);

        const QTextBlock centred = body.next();
        EXPECT_EQ(centred.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(centred.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
        EXPECT_EQ(centred.blockFormat().lineHeight(), 15);
        // The first position of the second block holds "centred". The \highlight2 index picks the
        // colour table's second entry, yellow here.
        const QTextCharFormat big = formatAt(*document, centred.position());
        EXPECT_EQ(big.fontPointSize(), 14);
        EXPECT_EQ(big.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
        EXPECT_EQ(big.background().color(), QColor(255, 255, 0));

        const QTextBlock right = centred.next();
        EXPECT_EQ(right.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        EXPECT_EQ(right.blockFormat().lineHeightType(), int(QTextBlockFormat::MinimumHeight));
        EXPECT_EQ(right.blockFormat().lineHeight(), 14);
    }
}

TEST_F(RtfTest, HyperlinksSurviveARewrite)
{
    // The first field's instruction sits in its own group. The second uses the \l switch, which
    // the reader turns into an anchor "#part2".
    const QByteArray rtf = "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a?b=1&c\"}}"
                           "{\\fldrslt{\\ul the {\\b site}}}} or {\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\"}{\\fldrslt below}}.}";
    QTextDocument read;
    ASSERT_TRUE(ReadRtf(rtf, read));
    const QByteArray written = WriteRtf(read);
    EXPECT_TRUE(written.contains("HYPERLINK \"https://example.org/a?b=1&c\"")) << written.toStdString();
    QTextDocument again;
    ASSERT_TRUE(ReadRtf(written, again));
    for (QTextDocument *document : {&read, &again}) {
        SCOPED_TRACE(document == &read ? "read" : "written and read again");
        ASSERT_EQ(document->toPlainText(), QStringLiteral("see the site or below."));
        EXPECT_FALSE(formatAt(*document, 0).isAnchor());
        // In "see the site or below.", positions 4, 8 and 9 fall in "the site", which lies inside
        // the first link's result. Position 9 is also inside the bold group.
        for (int at : {4, 8, 9})
            EXPECT_EQ(formatAt(*document, at).anchorHref(), QStringLiteral("https://example.org/a?b=1&c")) << at;
        EXPECT_GE(formatAt(*document, 9).fontWeight(), QFont::Bold);
        EXPECT_TRUE(formatAt(*document, 4).fontUnderline());
        EXPECT_EQ(formatAt(*document, 16).anchorHref(), QStringLiteral("#part2"));
        EXPECT_FALSE(formatAt(*document, 21).isAnchor()) << "the full stop";
    }
}

TEST_F(RtfTest, WhatARewriteWouldLoseIsNamed)
{
    const struct {
        const char *name;
        QByteArray body; // between "{\rtf1\ansi " and "}"
        QStringList dropped;
    } cases[] = {
        {"what the page keeps", "\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}{\\*\\generator Riched20;}\\viewkind4\\uc1"
                                "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Hello \\strike x\\strike0\\par",
         {}},
        {"a picture, with its copy for older readers",
         "a{\\*\\shppict{\\pict\\pngblip 89504e47}}{\\nonshppict{\\pict\\wmetafile8 0100}}b",
         {QStringLiteral("pictures")}},
        {"headers and footers", "{\\header head}{\\footerl foot}body", {QStringLiteral("headers and footers")}},
        {"styles and document information", "{\\stylesheet{\\s1 Heading;}}{\\info{\\title T}}x",
         {QStringLiteral("styles"), QStringLiteral("document information")}},
        {"a field that is no hyperlink", "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}", {QStringLiteral("fields")}},
        {"a hyperlink with a tooltip", "{\\field{\\*\\fldinst HYPERLINK \"u\" \\\\o \"tip\"}{\\fldrslt u}}",
         {QStringLiteral("fields")}},
        {"a table", "\\trowd\\trgaph108\\cellx1000\\intbl a\\cell\\row", {QStringLiteral("tables")}},
        {"page size", "\\paperw12240\\margl1440 x", {QStringLiteral("page layout")}},
        {"formatting the page does not know", "\\tx720\\keepn\\caps x\\tx1440",
         {QStringLiteral("other formatting (\\tx, \\keepn, \\caps)")}},
        {"an unknown ignorable destination", "{\\*\\unknownthing x}y", {QStringLiteral("other formatting (\\*\\unknownthing)")}},
        {"text after the end", "x}more{", {QStringLiteral("text after the document's end")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        QStringList dropped;
        QString error;
        // The case body is wrapped into a full document. The fourth argument collects the names of
        // what a rewrite would drop, in the order the reader reports them.
        ASSERT_TRUE(ReadRtf("{\\rtf1\\ansi " + c.body + "}", document, &error, &dropped)) << error.toStdString();
        EXPECT_EQ(dropped, c.dropped);
    }

    // The writer names what a document holds beyond what it writes.
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("text"));
    cursor.insertImage(QImage(2, 2, QImage::Format_RGB32));
    cursor.insertList(QTextListFormat::ListDisc);
    cursor.insertText(QStringLiteral("item"));
    cursor.insertTable(1, 2);
    QStringList dropped;
    const QByteArray written = WriteRtf(document, &dropped);
    // The writer reports each dropped kind once, in this order, though the document holds them in
    // another.
    EXPECT_EQ(dropped, (QStringList{QStringLiteral("tables"), QStringLiteral("pictures"), QStringLiteral("list numbering")}));
    QTextDocument read;
    ASSERT_TRUE(ReadRtf(written, read));
    // The picture and table are not written, so the list item follows the first paragraph at once.
    EXPECT_TRUE(read.toPlainText().startsWith(QLatin1String("text\nitem"))) << read.toPlainText().toStdString();
}

TEST_F(RtfTest, MalformedInputFailsClearly)
{
    struct Case {
        const char *name;
        QByteArray rtf;
        const char *message;
    };
    // A case with an empty message is one that must succeed. Stray text after the final brace is
    // only reported, not an error.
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
        // An empty expected message marks a case that must read without error.
        if (*c.message == '\0') {
            EXPECT_TRUE(ok) << c.name << ": " << error.toStdString();
            continue;
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.name << ": " << error.toStdString();
    }
    // What was read before the fault stays.
    QTextDocument document;
    // A failed read leaves the text read before the fault in the document. The unclosed bold group
    // adds nothing.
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
    // The loop runs to i == size, so the full text is one of the prefixes. At that index,
    // replacing, removing and doubling all leave the valid text as it is.
    for (qsizetype i = 0; i <= valid.size(); ++i) {
        inputs.push_back(valid.left(i));
        // For each position there are 12 inputs: the prefix, nine replacements, one removal and
        // one doubled byte.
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
        // A successful read needs no check. Only a failure must come with a non-empty message.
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
    // The last character lies outside the Basic Multilingual Plane, so it is a surrogate pair in
    // the QString and must survive as one character.
    cursor.insertText(QStringLiteral("\u20ac\ttab \U0001F600"), fancy);

    const QByteArray rtf = WriteRtf(source);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // Every byte must be below 128, so the writer must escape all non-ASCII text.
    for (char c : rtf)
        ASSERT_LT(static_cast<unsigned char>(c), 128) << "the writer writes ASCII only";

    QTextDocument read;
    QString error;
    ASSERT_TRUE(ReadRtf(rtf, read, &error)) << error.toStdString();
    EXPECT_EQ(read.toPlainText(), source.toPlainText());
    // Position 1 is in "Caf" (plain) and position 3 is the accented letter written bold. Position
    // 3 checks that an escaped character keeps its run's format.
    EXPECT_LT(formatAt(read, 1).fontWeight(), QFont::Bold);
    EXPECT_GE(formatAt(read, 3).fontWeight(), QFont::Bold) << "the non-ASCII letter keeps bold";
    // The second block starts one past the first block's text, which skips the separator, where
    // the fancy run begins.
    const QTextCharFormat second = formatAt(read, int(read.begin().text().size() + 1));
    EXPECT_TRUE(second.fontItalic());
    EXPECT_TRUE(second.fontUnderline());
    EXPECT_EQ(second.fontFamilies().toStringList(), QStringList{QStringLiteral("Serif Face")});
    EXPECT_EQ(second.fontPointSize(), 14);
    EXPECT_EQ(second.foreground().color(), QColor(0, 128, 255));
}

} // namespace
} // namespace dorvel::tools
