// The general text routines: blank tests, positions of one text in another, hexadecimal bytes.
#include "text_helpers.h"

#include <gtest/gtest.h>

namespace dorvel::db::test {
namespace {

// The rows pin the boundary by code value: 0, 31 and 32 are blank. U+00A0 and U+3000, which
// Unicode treats as spaces, are not blank.
TEST(TextHelpersTest, IsBlankRemovesOnlyCodesUpTo32)
{
    const struct {
        QString text;
        bool blank;
    } cases[] = {
        {QString(), true},
        {QStringLiteral(""), true},
        {QStringLiteral(" \t\r\n"), true},
        {QString(QChar(0)) + QChar(31) + QChar(32), true},
        {QStringLiteral("  x  "), false},
        {QStringLiteral("\u00a0"), false}, // a no-break space is text, not a control character
        {QStringLiteral("\u3000"), false},
        {QStringLiteral("0"), false},
    };
    // Each row's text is streamed so a failure names the row.
    for (const auto &c : cases)
        EXPECT_EQ(IsBlank(c.text), c.blank) << c.text.toStdString();
}

// The rows cover the 1-based result, where a match at index 0 gives 1, and the case flag. They
// also cover a match inside a longer word ("int" in "POINT" at 3) and 0 for an empty part or an
// empty text. The last row needs case folding beyond ASCII: "É" is found at 4 in "caté".
TEST(TextHelpersTest, TextPosIsOneBasedAndIgnoresCaseUnlessAsked)
{
    const struct {
        QString part, text;
        bool caseSensitive;
        qsizetype position;
    } cases[] = {
        {QStringLiteral("blob"), QStringLiteral("BLOB"), false, 1},
        {QStringLiteral("blob"), QStringLiteral("longblob(10)"), false, 5},
        {QStringLiteral("blob"), QStringLiteral("BLOB"), true, 0},
        {QStringLiteral("BLOB"), QStringLiteral("xBLOB"), true, 2},
        {QStringLiteral("int"), QStringLiteral("POINT"), false, 3},
        {QStringLiteral("int"), QStringLiteral("text"), false, 0},
        {QStringLiteral("ab"), QStringLiteral("abab"), false, 1}, // the first occurrence
        {QStringLiteral("abc"), QStringLiteral("ab"), false, 0},
        {QString(), QStringLiteral("text"), false, 0},
        {QStringLiteral("x"), QString(), false, 0},
        {QStringLiteral("É"), QStringLiteral("caté"), false, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextPos(c.part, c.text, c.caseSensitive), c.position)
            << c.part.toStdString() << " in " << c.text.toStdString() << (c.caseSensitive ? " (case)" : "");
}

// QByteArray("\x00", 1) needs its explicit length because the const char * constructor stops at
// the NUL and would give empty bytes. In the third row the bytes 0A FF 10 AB give "0AFF10AB",
// which shows high bytes are not sign-extended.
TEST(TextHelpersTest, StreamToHexWritesTwoUpperCaseDigitsPerByte)
{
    const struct {
        QByteArray bytes;
        QString hex;
    } cases[] = {
        {QByteArray(), QString()},
        {QByteArray("\x00", 1), QStringLiteral("00")},
        {QByteArray("\x0a\xff\x10\xab", 4), QStringLiteral("0AFF10AB")},
        {QByteArray("AZ"), QStringLiteral("415A")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StreamToHex(c.bytes), c.hex) << c.hex.toStdString();
}

} // namespace
} // namespace dorvel::db::test
