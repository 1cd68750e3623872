// Logic behind the main window and the script functions, without a screen: placement,
// toolbar model, layout, text helpers, message and menu styles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "FileDialogFilter.h"
#include "KeyCommands.h"
#include "MainLayout.h"
#include "Paths.h"
#include "SingleInstance.h"
#include "StringDistance.h"
#include "TestSupport.h"
#include "ToolStyles.h"
#include "ToolText.h"
#include "ToolbarButtons.h"
#include "WindowPlacement.h"
#include "cIni.h"

namespace {

class Placement : public ::testing::Test {
protected:
    // Both the working directory and the start directory are the temporary folder, so Tessel.ini
    // is read and written there.
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        paths::setStartDir(dir.path());
    }
    TempFolder dir;
};

TEST_F(Placement, StoredRectangleReplacesTheCentredDefault) {
    struct Case {
        const char* stored;  // nullptr: no key
        int left, top, right, bottom;
    } cases[] = {
        {nullptr, 560, 240, 1360, 840},        // 800 x 600 centred on 1920 x 1080
        {"10, 20, 810, 620", 10, 20, 810, 620},
        {"1, 2, 3", 560, 240, 1360, 840},       // seven characters: ignored
        {"100,  200", 100, 200, 1360, 840},     // two numbers: left and top only
        {"5, 6,  7, 80", 5, 6, 7, 80},          // blanks after commas skipped
    };
    for (const Case& c : cases) {
        // With no stored key the file is empty, so the read falls back to the centred default.
        writeFile(dir / "Tessel.ini", c.stored ? std::string("[app]\nwin_rect=") + c.stored + "\n" : "");
        cIni ini((dir / "Tessel.ini"));
        WindowPlacement p = WindowPlacement::read(ini, 1920, 1080);
        EXPECT_EQ(p.left, c.left) << (c.stored ? c.stored : "none");
        EXPECT_EQ(p.top, c.top) << (c.stored ? c.stored : "none");
        EXPECT_EQ(p.right, c.right) << (c.stored ? c.stored : "none");
        EXPECT_EQ(p.bottom, c.bottom) << (c.stored ? c.stored : "none");
    }
}

TEST_F(Placement, SmallScreenPutsTheDefaultAtTheCorner) {
    cIni ini((dir / "Tessel.ini"));
    // The screen is smaller than the 800 x 600 default, so the window starts at 0, 0 and keeps its
    // full width of 800.
    WindowPlacement p = WindowPlacement::read(ini, 640, 480);
    EXPECT_EQ(p.left, 0);
    EXPECT_EQ(p.top, 0);
    EXPECT_EQ(p.width(), 800);
}

TEST_F(Placement, ZoomedIsReadWithAtoi) {
    // "1\\n" is a literal backslash and n after the 1, so an atoi-style read still gives 1. "x"
    // gives 0.
    for (auto [stored, zoomed] : std::vector<std::pair<std::string, bool>>{{"1", true}, {"0", false}, {"1\\n", true}, {"x", false}}) {
        writeFile(dir / "Tessel.ini", "[app]\nzoomed=" + stored + "\n");
        cIni ini((dir / "Tessel.ini"));
        EXPECT_EQ(WindowPlacement::read(ini, 1024, 768).zoomed, zoomed) << stored;
    }
}

TEST_F(Placement, ClosingMaximizedKeepsTheLastNormalRectangle) {
    writeFile(dir / "Tessel.ini", "[app]\nwin_rect=10, 20, 810, 620\nzoomed=0\n");
    cIni ini((dir / "Tessel.ini"));
    const int maximizedRect[4] = {0, 0, 1920, 1080};
    // Writing with zoomed true updates only zoomed=1 and leaves the stored normal rectangle
    // untouched.
    WindowPlacement::write(ini, true, false, maximizedRect);
    const std::string text = readFile(dir / "Tessel.ini");
    EXPECT_NE(text.find("zoomed=1"), std::string::npos) << text;
    EXPECT_NE(text.find("win_rect=10, 20, 810, 620"), std::string::npos) << text;

    const int normalRect[4] = {30, 40, 630, 540};
    // A normal write stores both the rectangle and zoomed=0, and a later read returns them.
    WindowPlacement::write(ini, false, false, normalRect);
    WindowPlacement p = WindowPlacement::read(ini, 1920, 1080);
    EXPECT_FALSE(p.zoomed);
    EXPECT_EQ(p.left, 30);
    EXPECT_EQ(p.bottom, 540);
}

TEST(ToolbarModel, SeparatorsTakeNoIdAndNoName) {
    ToolbarButtons tb;
    // Command ids start at 33000 and advance only for buttons that are not separators.
    EXPECT_EQ(tb.add("a", 0xE710, "A", "", 1).commandId, 33000);
    // The "-" style makes a separator: commandId 0, with the image still recorded.
    const ToolbarButton& sep = tb.add("-", 0, "", "-", 2);
    EXPECT_TRUE(sep.separator);
    EXPECT_EQ(sep.commandId, 0);
    EXPECT_EQ(sep.image, 2);
    EXPECT_EQ(tb.add("b", 0xE711, "B", "", 2).commandId, 33001);
    // A name first used by a separator is still free.
    tb.add("c", 0, "", "-", 3);
    EXPECT_EQ(tb.add("c", 0xE711, "C", "", 3).commandId, 33002);
    // nameOf answers only for ids that were handed out, so 33003 and 32999 give nullopt.
    EXPECT_EQ(tb.nameOf(33001).value_or(""), "b");
    EXPECT_FALSE(tb.nameOf(33003).has_value());
    EXPECT_FALSE(tb.nameOf(32999).has_value());
}

TEST(ToolbarModel, DuplicateAndUnknownNamesAreScriptErrors) {
    ToolbarButtons tb;
    tb.add("a", 1, "A", "", 1);
    // A duplicate name and an unknown name both throw std::runtime_error with the exact texts a
    // script sees.
    try {
        tb.add("a", 2, "A again", "", 2);
        FAIL() << "duplicate accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot have same function in different button");
    }
    try {
        tb.byName("nobody");
        FAIL() << "unknown name found";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ToolBar button function not found");
    }
}

TEST(ToolbarModel, StyleLettersAndStateBits) {
    ToolbarButtons tb;
    // The style "Dcybm" is expected to produce a disabled, checkable, checked, bold,
    // whole-drop-down button without an arrow. The 0x1E710 glyph keeps only its low 16 bits.
    const ToolbarButton& b = tb.add("x", 0x1E710, "X", "Dcybm", 1);
    EXPECT_FALSE(b.enabled);
    EXPECT_TRUE(b.checkable);
    EXPECT_TRUE(b.checked);
    EXPECT_TRUE(b.bold);
    EXPECT_TRUE(b.wholeDropDown);
    EXPECT_FALSE(b.dropDownArrow);
    EXPECT_EQ(b.glyph, 0xE710);  // low 16 bits

    // Enabling and checking change one bit each.
    tb.add("y", 1, "Y", "cy", 2);
    // byName returns a reference, so writes go straight into the stored button.
    ToolbarButton& c = tb.byName("y");
    c.enabled = false;
    EXPECT_TRUE(tb.byName("y").checked);
    c.checked = false;
    EXPECT_FALSE(tb.byName("y").enabled);
}

TEST(KeyCommandsTable, NamesById) {
    // Ids 32819 to 32828 map to F1 to F10. F11, F12 and ids with no key give nullptr.
    EXPECT_STREQ(cmd::keyName(32819), "F1");
    EXPECT_STREQ(cmd::keyName(32820), "F2");
    EXPECT_STREQ(cmd::keyName(32828), "F10");
    EXPECT_STREQ(cmd::keyName(32813), "^DOWN");
    EXPECT_STREQ(cmd::keyName(32837), "^P");
    EXPECT_STREQ(cmd::keyName(32843), "PG-UP");
    EXPECT_STREQ(cmd::keyName(32841), "PG-DOWN");
    EXPECT_EQ(cmd::keyName(32829), nullptr);  // F11
    EXPECT_EQ(cmd::keyName(32830), nullptr);  // F12
    EXPECT_EQ(cmd::keyName(32797), nullptr);
}

TEST(MainWindowLayout, BandTabsAndSheet) {
    // The band takes the top 40 pixels. The tab strip starts at 40 with height 600 - 40 - 22 =
    // 538. The sheet starts at 40 + 28 + 1 = 69 with height 600 - 28 - 40 - 22 - 1 = 509.
    MainLayout l = MainLayout::compute(800, 600, 22, 40, 24);
    EXPECT_EQ(l.band, (LayoutRect{0, 0, 800, 40}));
    EXPECT_EQ(l.tabStrip, (LayoutRect{0, 40, 800, 538}));
    EXPECT_EQ(l.sheet, (LayoutRect{0, 40 + 28 + 1, 800, 600 - 28 - 40 - 22 - 1}));
    // With -1 for every size, the band height becomes 24 and the sheet starts at 24 + 32 + 1 = 57.
    MainLayout missing = MainLayout::compute(800, 600, -1, -1, -1);
    EXPECT_EQ(missing.band.height, 24);
    EXPECT_EQ(missing.sheet.y, 24 + 32 + 1);
}

TEST(ToolTexts, CompactPath) {
    const std::string shortPath = "C:\\data\\file.txt";
    EXPECT_EQ(tooltext::compactPath(shortPath), shortPath);
    // A 260-character path with no separator is cut to 259 characters.
    EXPECT_EQ(tooltext::compactPath(std::string(260, 'a')).size(), 259u);

    const std::string last(200, 'z');
    const std::string longPath = std::string(99, 'a') + "\\" + last;
    ASSERT_EQ(longPath.size(), 300u);
    // The 99 leading characters and their backslash are dropped, leaving the 200-character last
    // component. A forward slash separates components just the same.
    EXPECT_EQ(tooltext::compactPath(longPath), last);
    EXPECT_EQ(tooltext::compactPath(std::string(99, 'a') + "/" + last), last);
    // Components are dropped only until the rest fits.
    const std::string kept = std::string(48, 'b') + "\\" + last;
    // Only the first 50-character component goes. The remaining 48 + 1 + 200 = 249 characters fit,
    // so the b component is kept.
    EXPECT_EQ(tooltext::compactPath(std::string(50, 'a') + "\\" + kept), kept);

    std::string single;
    for (int i = 0; i < 300; ++i)
        single += static_cast<char>('a' + i % 26);
    // A single 300-character component keeps 255 characters taken from offset 22, framed by ".."
    // on each side: 2 + 255 + 2 = 259.
    const std::string middle = tooltext::compactPath(single);
    ASSERT_EQ(middle.size(), 259u);
    EXPECT_EQ(middle.substr(0, 2), "..");
    EXPECT_EQ(middle.substr(257), "..");
    EXPECT_EQ(middle.substr(2, 255), single.substr(20 + 2, 255));
}

TEST(ToolTexts, WeekNumbers) {
    struct Case {
        int y, m, d, week;
    } cases[] = {
        {2014, 12, 29, 1},  {2016, 1, 1, 53}, {2016, 1, 4, 1},   {2021, 1, 3, 53}, {2020, 12, 31, 53},
        {2026, 12, 16, 51}, {2015, 6, 15, 25}, {2008, 12, 29, 1}, {2010, 1, 3, 53}, {2023, 1, 1, 52},
    };
    // The expected values follow ISO 8601 weeks. 2014-12-29 falls in week 1 of the next year, and
    // 2016-01-01 in week 53 of the year before. An all-zero date gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(tooltext::weekNum(c.y, c.m, c.d), c.week) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(tooltext::weekNum(0, 0, 0), 0);
}

TEST(ToolTexts, IncRefNum) {
    const std::pair<const char*, const char*> cases[] = {
        {"AB123", "AB124"}, {"AB129", "AB130"}, {"A0099", "A0100"}, {"X999", "X1000"},
        {"ABC", "ABC1"},    {"", "1"},          {"9", "10"},        {"R-0", "R-1"},
        {"Z99999999999999999999", "Z100000000000000000000"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(tooltext::incRefNum(in), out) << in;
}

TEST(ToolTexts, GetTextTotal) {
    EXPECT_DOUBLE_EQ(tooltext::getTextTotal("a:10_ b:5", 2), 10);
    // With 0, the numbers after each colon add up: 10 + 5 = 15. Text without a colon totals 0.
    EXPECT_DOUBLE_EQ(tooltext::getTextTotal("a:10_ b:5", 0), 15);
    EXPECT_DOUBLE_EQ(tooltext::getTextTotal("x:1.5 y:-0.5 z:", 1), 1);
    EXPECT_DOUBLE_EQ(tooltext::getTextTotal("no colon 12", 1), 0);
    EXPECT_DOUBLE_EQ(tooltext::getTextTotal("a:3_b:4_", 4), 1.75);
}

TEST(ToolTexts, QuotedAndLohi) {
    EXPECT_EQ(tooltext::quoted("it's", '\'', '\''), "'it''s'");
    // The quote character inside the text gets the escape character before it, and so does the
    // escape character itself. When the two are the same, a quote is simply doubled.
    EXPECT_EQ(tooltext::quoted("a\"b\\c", '"', '\\'), "\"a\\\"b\\\\c\"");
    // The pair holds the low 16 bits first and the high 16 bits second. All bits set gives 0xFFFF
    // twice.
    EXPECT_EQ(tooltext::lohi(0x12345678u), std::make_pair(0x5678u, 0x1234u));
    EXPECT_EQ(tooltext::lohi(static_cast<std::uint32_t>(-1)), std::make_pair(0xFFFFu, 0xFFFFu));
}

TEST(ToolTexts, StringDistance) {
    struct Case {
        const char* a;
        const char* b;
        int distance;
    } cases[] = {
        {"kitten", "sitting", 3}, {"xab", "xba", 1}, {"ab", "ba", 2}, {"", "abc", 3},
        {"abc", "", 3},           {"same", "same", 0}, {"flaw", "lawn", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    // Long texts keep their true distance.
    EXPECT_EQ(stringDistance(std::string(300, 'a'), std::string(300, 'b')), 300);
}

TEST(ToolStyles, MessageBoxStyleTokens) {
    const std::pair<const char*, unsigned> cases[] = {
        {"OK", 0}, {"YN+?+2", 0x124}, {"CRC", 6}, {"OC+w", 0x31}, {"ARI+e+3", 0x212},
        {"YNC+i+4", 0x343}, {"RC+u", 0x85}, {"OK+!+*", 0x70}, {"bogus", 0}, {"", 0},
    };
    // Unknown tokens and the empty style give 0.
    for (auto [style, type] : cases)
        EXPECT_EQ(toolstyle::messageBoxType(style), type) << style;
}

TEST(ToolStyles, ButtonLetters) {
    const std::string expected[] = {"", "o", "c", "a", "r", "i", "y", "n", "t", "e", "", ""};
    // Ids 0, 10 and 11 have no letter and give an empty string.
    for (int id = 0; id <= 11; ++id)
        EXPECT_EQ(toolstyle::buttonLetter(id), expected[id]) << id;
}

TEST(ToolStyles, MenuNumberingAndFlags) {
    // Both "-" and "" become separators, and numbering counts only real items: 1, 2, 3. The second
    // list is expected to leave item 2 checked and enabled, and item 3 disabled and unchecked.
    std::vector<MenuItem> m = toolstyle::buildMenu({"A", "-", "B", "", "C"}, {-2, 3, 9});
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].number, 1);
    EXPECT_TRUE(m[1].separator);
    EXPECT_EQ(m[2].number, 2);
    EXPECT_TRUE(m[2].checked);
    EXPECT_TRUE(m[2].enabled);
    EXPECT_TRUE(m[3].separator);
    EXPECT_EQ(m[4].number, 3);
    EXPECT_FALSE(m[4].enabled);
    EXPECT_FALSE(m[4].checked);
}

TEST(ToolStyles, DelayLimit) {
    const std::pair<std::int64_t, std::uint32_t> cases[] = {{500, 500}, {20000, 10000}, {0, 0}, {-1, 10000}, {0x100000064LL, 100}};
    // Delays above 10000 are limited to 10000, and so is -1. 0x100000064 gives 100, which is its
    // low 32 bits.
    for (auto [in, out] : cases)
        EXPECT_EQ(toolstyle::delayLimitMs(in), out) << in;
}

TEST(FileFilters, DescriptionPatternPairs) {
    EXPECT_EQ(fileDialogFilters("Lua files, *.lua, All files, *.*"),
              (std::vector<std::string>{"Lua files (*.lua)", "All files (*.*)"}));
    // Entries come in description, pattern pairs, and a semicolon in a pattern becomes a blank.
    // After an empty description, no further pairs are produced.
    EXPECT_EQ(fileDialogFilters("Images,*.png;*.jpg,,Ignored,*.x"), (std::vector<std::string>{"Images (*.png *.jpg)"}));
    EXPECT_TRUE(fileDialogFilters("").empty());
}

}  // namespace

namespace {

TEST(SingleInstanceLock, SecondHolderIsNotFirst) {
    TempFolder dir;
    {
        // A second holder in the same process on the same folder is not first while the first one
        // lives. The lock is released when the holder is destroyed, so a new one is first again.
        SingleInstance first(dir.path());
        EXPECT_TRUE(first.first());
        SingleInstance second(dir.path());
        EXPECT_FALSE(second.first());
    }
    // The lock goes with its holder.
    SingleInstance again(dir.path());
    EXPECT_TRUE(again.first());
}

}  // namespace
