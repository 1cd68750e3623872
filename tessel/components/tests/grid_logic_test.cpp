// Widget-free rules of table sheets: the layout record, the column a key makes current, the
// swaps of a dragged row, the look of a cell and the vertical scroll bar's rows.
#include <gtest/gtest.h>

#include "GridCellStyle.h"
#include "GridLayoutRecord.h"
#include "GridNavigation.h"
#include "GridScroll.h"

#include <cstdint>

namespace {

TEST(GridLayoutRecord, EncodesOrderThenWidths) {
    EXPECT_EQ((GridLayoutRecord{{0, 1, 2}, {40, 80, 80}}.encode()), "0,1,2,  40,80,80");
    EXPECT_EQ((GridLayoutRecord{{0}, {40}}.encode()), "0,  40");
}

TEST(GridLayoutRecord, FitsOnlyTheColumnCount) {
    struct Case {
        const char* text;
        int columns;
        bool applied;
    };
    const Case cases[] = {
        {"1,0,2,  40,80,80", 3, true},
        {"1,0,2,  40,80,80", 4, false},
        {"0,1,2,3,  40,80,80,80", 4, true},
        {"0,1,2,  40,80", 3, false},      // odd number of fields
        {"0", 1, false},                  // one field
        {"", 1, false},
        {"0,  40", 1, true},
        {"0,0,2,  40,80,80", 3, false},   // a column named twice
        {"0,1,3,  40,80,80", 3, false},   // a column that does not exist
        {"0,-1,2,  40,80,80", 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridLayoutRecord::parse(c.text, c.columns).has_value(), c.applied) << c.text << " / " << c.columns;
}

TEST(GridLayoutRecord, ReadsOrderAndWidths) {
    auto record = GridLayoutRecord::parse("2,0,1,40,  65616,7", 3);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->order, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(record->widths, (std::vector<int>{40, 80, 7}));  // 65616 = 0x10050: 16 bits kept
    auto spaced = GridLayoutRecord::parse("0, 1,   2,  40,  81,82", 3);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->widths, (std::vector<int>{40, 81, 82}));
}

TEST(GridNavigation, ColumnsInDisplayOrder) {
    using gridnav::Step;
    const std::vector<int> natural{0, 1, 2, 3};
    const std::vector<int> moved{0, 3, 1, 2};  // the user dragged column 3 to the front
    struct Case {
        const std::vector<int>* order;
        int current;
        Step step;
        bool ctrl;
        int expected;  // -1: stays
    };
    const Case cases[] = {
        {&natural, 2, Step::Left, false, 1},  {&natural, 1, Step::Left, false, -1},
        {&natural, 1, Step::Right, false, 2}, {&natural, 3, Step::Right, false, -1},
        {&natural, 0, Step::Right, false, 1}, {&natural, 3, Step::Left, true, 1},
        {&natural, 1, Step::Right, true, 3},  {&natural, 1, Step::Left, true, -1},
        {&moved, 2, Step::Left, true, 3},     {&moved, 1, Step::Left, false, 3},
        {&moved, 3, Step::Left, false, -1},   {&moved, 3, Step::Right, true, 2},
        {&moved, 2, Step::Right, false, -1},
    };
    for (const Case& c : cases) {
        auto found = gridnav::columnAfterKey(*c.order, c.current, c.step, c.ctrl);
        EXPECT_EQ(found.value_or(-1), c.expected) << "from " << c.current << (c.ctrl ? " with Ctrl" : "");
    }
    EXPECT_FALSE(gridnav::columnAfterKey({0}, 0, Step::Right, false));
    EXPECT_FALSE(gridnav::columnAfterKey({0}, 0, Step::Left, true));
}

TEST(GridNavigation, SwapsOfADraggedRow) {
    using Steps = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // List indexes 1 -> 4 are the rows 2 -> 5.
    EXPECT_EQ(gridnav::swapSteps(1, 4), (Steps{{2, 3}, {3, 4}, {4, 5}}));
    EXPECT_EQ(gridnav::swapSteps(4, 1), (Steps{{5, 4}, {4, 3}, {3, 2}}));
    EXPECT_EQ(gridnav::swapSteps(0, 1), (Steps{{1, 2}}));
    EXPECT_TRUE(gridnav::swapSteps(3, 3).empty());
    EXPECT_TRUE(gridnav::swapSteps(3, -1).empty());
}

TEST(GridCellStyle, Shades) {
    using gridstyle::Rgb;
    EXPECT_EQ(gridstyle::dark({206, 219, 230}), (Rgb{195, 208, 218}));
    EXPECT_EQ(gridstyle::light({206, 219, 230}), (Rgb{236, 251, 255}));
    EXPECT_EQ(gridstyle::light({100, 222, 223}), (Rgb{115, 255, 255}));
}

TEST(GridCellStyle, FillByStateAndStatus) {
    using gridstyle::CellLook;
    using gridstyle::Fill;
    struct Case {
        bool selected, current;
        int status;
        bool editorFocused, gridFocused;
        CellLook look;
    };
    const Case cases[] = {
        {false, false, 0, false, true, {Fill::Base, false, false}},
        {false, true, 1, false, true, {Fill::Dark, false, false}},
        {false, false, 2, false, true, {Fill::Dark, false, false}},
        {true, false, 0, false, true, {Fill::Light, false, false}},
        {true, false, 2, false, true, {Fill::Dark, false, false}},
        {true, true, 1, true, false, {Fill::Dark, false, false}},
        {true, true, 1, false, true, {Fill::Dark, false, true}},
        {true, true, 2, true, false, {Fill::Entry, true, false}},  // marked only: still editable
        {true, true, 0, false, true, {Fill::Entry, false, true}},
        {true, true, 0, false, false, {Fill::Entry, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gridstyle::cellLook(c.selected, c.current, c.status, c.editorFocused, c.gridFocused), c.look)
            << c.selected << c.current << c.status << c.editorFocused << c.gridFocused;
}

// The bar's values count top rows while they fit; beyond its limit they map proportionally,
// both ends stay exact, and every value shows a row that gives that value back.
TEST(GridScroll, BarValuesAndTopRows) {
    using namespace gridscroll;
    const std::int64_t big = (std::int64_t{1} << 31) - 30;  // 2^31 rows, 30 shown
    struct Case {
        const char* name;
        std::int64_t rows;
        int fullRows;
        std::int64_t maxTop;
        int barMaximum;
    };
    const Case cases[] = {
        {"no rows", 0, 30, 0, 0},
        {"fewer rows than fit", 10, 30, 0, 0},
        {"no room: one row counts", 5, 0, 4, 4},
        {"a million rows", 1000000, 30, 999970, 999970},
        {"2^31 rows", std::int64_t{1} << 31, 30, big, kBarLimit},
        {"the largest count", INT64_MAX, 30, INT64_MAX - 30, kBarLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t last = maxTop(c.rows, c.fullRows);
        EXPECT_EQ(last, c.maxTop);
        EXPECT_EQ(barMaximum(last), c.barMaximum);
        EXPECT_EQ(barValue(0, last), 0);
        EXPECT_EQ(topForBar(0, last), 0);
        EXPECT_EQ(barValue(last, last), c.barMaximum);
        EXPECT_EQ(topForBar(c.barMaximum, last), last);  // the bar's end shows the last row
        for (const int value : {1, c.barMaximum / 3, c.barMaximum / 2, c.barMaximum - 1}) {
            if (value < 0 || value > c.barMaximum)
                continue;
            const std::int64_t top = topForBar(value, last);
            EXPECT_EQ(barValue(top, last), value) << value;
            EXPECT_LE(topForBar(value, last), topForBar(std::min(value + 1, c.barMaximum), last)) << value;
        }
    }
    // Proportional: the middle of the bar is the middle of the rows; a row more than the last
    // top row and values past the bar clamp.
    EXPECT_EQ(topForBar(kBarLimit / 2, big), big / 2);
    EXPECT_EQ(barValue(big + 1, big), kBarLimit);
    EXPECT_EQ(topForBar(kBarLimit + 5, big), big);
    EXPECT_EQ(barValue(-3, big), 0);
}

TEST(GridScroll, TopRowThatShowsARow) {
    struct Case {
        std::int64_t row, top;
        int fullRows;
        std::int64_t expected;
    };
    const std::int64_t far = std::int64_t{1} << 40;
    const Case cases[] = {
        {5, 0, 10, 0},           // on the page: nothing moves
        {9, 0, 10, 0},           // the page's last row
        {10, 0, 10, 1},          // below: it becomes the last row shown
        {3, 8, 10, 3},           // above: it becomes the first
        {far, 0, 10, far - 9},   // far below, beyond any int
        {7, 0, 0, 7},            // no room: one row counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(gridscroll::topShowing(c.row, c.top, c.fullRows), c.expected) << c.row << " " << c.top;
}

}  // namespace
