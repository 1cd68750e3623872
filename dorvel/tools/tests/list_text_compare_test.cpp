// Sorting and type-ahead of the property lists: dates, numbers and texts in a given locale.
#include "list_text_compare.h"

#include <gtest/gtest.h>

namespace dorvel::tools::test {
namespace {

// Fixed locales make the results independent of the machine. English here reads month/day/year
// with "," for thousands; German reads day.month.year with "." for thousands and "," for decimals.
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);

// Each case gives the expected sign of CompareListTexts(first, second). The number and date cases
// show that values are compared by what they read as only when both texts read the same way;
// otherwise they are compared as texts.
TEST(CompareListTextsTest, DatesNumbersAndTextsSortByWhatBothReadAs)
{
    // The 25-digit text is compared as text: "1..." comes before "9", giving -1. The 24-digit one
    // reads as a number larger than 9, giving 1.
    const QString long25 = QStringLiteral("1000000000000000000000000");
    const QString long24 = QStringLiteral("100000000000000000000000");
    // "two-digit years" expects 1/1/20 after 12/31/99. "impossible date" compares as text, where
    // '3' comes after '/', giving 1.
    const struct {
        const char *what;
        QLocale locale;
        QString first, second;
        int order;
    } cases[] = {
        // Numbers, where text order would differ.
        {"numbers", English, QStringLiteral("10"), QStringLiteral("9"), 1},
        {"equal numbers written apart", English, QStringLiteral("10.0"), QStringLiteral("10"), 0},
        {"thousands separator", English, QStringLiteral("1,234"), QStringLiteral("999"), 1},
        {"thousands and decimals", English, QStringLiteral("1,234.5"), QStringLiteral("1234.4"), 1},
        {"negative numbers", English, QStringLiteral("-1"), QStringLiteral("-10"), 1},
        {"negative and positive", English, QStringLiteral("-5"), QStringLiteral("3"), -1},
        {"text after a blank", English, QStringLiteral("12 rows"), QStringLiteral("9 rows"), 1},
        {"German decimals", German, QStringLiteral("1.234,5"), QStringLiteral("999,9"), 1},
        {"German thousands", German, QStringLiteral("2.000.000"), QStringLiteral("999"), 1},
        // A number and a text compare as texts.
        {"number vs text", English, QStringLiteral("10"), QStringLiteral("9x"), -1},
        {"text vs number", English, QStringLiteral("9x"), QStringLiteral("10"), 1},
        // Date-times in the locale's own format.
        {"dates", English, QStringLiteral("10/1/2019"), QStringLiteral("9/30/2019"), 1},
        {"two-digit years", English, QStringLiteral("1/1/20"), QStringLiteral("12/31/99"), 1},
        {"date and time", English, QStringLiteral("1/5/2020 9:30 AM"), QStringLiteral("1/5/2020 10:15 AM"), -1},
        {"afternoon", English, QStringLiteral("1/5/2020 1:00 PM"), QStringLiteral("1/5/2020 11:00 AM"), 1},
        {"equal date-times", English, QStringLiteral("1/5/2020 1:00 PM"), QStringLiteral("01/05/2020 13:00"), 0},
        {"German dates", German, QStringLiteral("01.10.2019"), QStringLiteral("30.09.2019"), 1},
        {"German date and time", German, QStringLiteral("01.10.2019 09:30"), QStringLiteral("01.10.2019 10:15:00"), -1},
        {"times", English, QStringLiteral("9:30"), QStringLiteral("10:15"), -1},
        {"time before date", English, QStringLiteral("23:59"), QStringLiteral("1/1/1900"), -1},
        {"impossible date is text", English, QStringLiteral("13/45/2020"), QStringLiteral("1/1/2020"), 1},
        {"other locale's date is text", English, QStringLiteral("30.09.2019"), QStringLiteral("01.10.2019"), 1},
        // Texts, ignoring case.
        {"equal texts", English, QStringLiteral("Name"), QStringLiteral("Name"), 0},
        {"case only", English, QStringLiteral("NAME"), QStringLiteral("name"), 0},
        {"case ignored in order", English, QStringLiteral("apple"), QStringLiteral("Banana"), -1},
        {"empty first", English, QString(), QStringLiteral("a"), -1},
        // A first text of 25 characters or more is compared as text, whatever it holds.
        {"long digits as text", English, long25, QStringLiteral("9"), -1},
        {"24 digits as number", English, long24, QStringLiteral("9"), 1},
        {"only the first text's length counts", English, QStringLiteral("9"), long25, -1},
        {"long texts ignore case", English, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
         QStringLiteral("abcdefghijklmnopqrstuvwxyz"), 0},
        {"long dates as text", English, QStringLiteral("10/1/2019 10:00:00 AM   xx"), QStringLiteral("9/30/2019"), -1},
    };
    // The comparer may return any magnitude; (order > 0) - (order < 0) reduces it to -1, 0 or 1.
    for (const auto &c : cases) {
        const int order = CompareListTexts(c.first, c.second, c.locale);
        EXPECT_EQ((order > 0) - (order < 0), c.order)
            << c.what << ": " << c.first.toStdString() << " vs " << c.second.toStdString();
    }
}

// The match ignores case, including non-ASCII such as "é" against "Été". Only the first
// min(length) characters are compared, so "abcd" matches "ab" and an empty typed text matches
// everything.
TEST(CompareListTextsTest, TypeAheadAgreesOverTheShorterLength)
{
    const struct {
        QString typed, text;
        bool matches;
    } cases[] = {
        {QStringLiteral("ab"), QStringLiteral("Abc"), true},
        {QStringLiteral("ABC"), QStringLiteral("abc"), true},
        {QStringLiteral("abd"), QStringLiteral("Abc"), false},
        {QStringLiteral("abcd"), QStringLiteral("ab"), true},
        {QStringLiteral("x"), QStringLiteral("Abc"), false},
        {QString(), QStringLiteral("Abc"), true},
        {QStringLiteral("é"), QStringLiteral("Été"), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TypeAheadMatches(c.typed, c.text), c.matches) << c.typed.toStdString() << " / " << c.text.toStdString();
}

} // namespace
} // namespace dorvel::tools::test
