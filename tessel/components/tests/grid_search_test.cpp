// The find-next search of table-sheet grids: the order in which cells are tried, the match
// rule, and that only the cells tried are read.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CodePage.h"
#include "GridSearch.h"

namespace {

using Cell = std::pair<int, int>;  // (0-based row, data column)

// A grid of texts (rows of data columns) that records every cell read.
struct RecordingGrid {
    // Each inner vector is one row, and data column c is stored at index c - 1, since column 0 is
    // the row's own column and never holds data; reads lists every (row, column) the search asked
    // for, in the order asked.
    std::vector<std::vector<std::string>> rows;
    std::vector<Cell> reads;

    // Passes findInGrid a reader that logs each request before returning the text. The column
    // count comes from the first row, so every row must be as wide as row 0, and an empty grid
    // gives 0 columns.
    std::optional<GridCellPos> find(const std::string& needle, GridSearchOptions options, GridCellPos current,
                                    bool afterCurrent = false) {
        const int columns = rows.empty() ? 0 : static_cast<int>(rows[0].size());
        return findInGrid(
            needle, options, static_cast<int>(rows.size()), columns, current,
            [this](int row, int column) {
                // Logged before the lookup, so a request outside the grid is still recorded before
                // rows.at throws and fails the test.
                reads.emplace_back(row, column);
                return rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(column - 1));
            },
            afterCurrent);
    }
};

// Here the first field of GridSearchOptions picks the direction (true: down), then whole word,
// then match case; the literals at the end of the file use the same order.
GridSearchOptions down(bool wholeWord = false, bool matchCase = false) { return {true, wholeWord, matchCase}; }
GridSearchOptions up(bool wholeWord = false, bool matchCase = false) { return {false, wholeWord, matchCase}; }

// A row of the table below: row -1 expects no match, and column is then not checked.
struct FindCase {
    const char* what;
    const char* needle;
    GridSearchOptions options;
    GridCellPos current;
    int row, column;  // expected match; row -1: none
    bool afterCurrent = false;  // a repeated search from the cell found last
};

TEST(GridSearch, FindsTheFirstMatchInSearchOrder) {
    // Rows 0..3, data columns 1..3.
    const std::vector<std::vector<std::string>> cells = {
        {"ab", "", "AB"},
        {"xaby", "ab", "zz"},
        {"ab", "q", "ab"},
        {"", "ab", ""},
    };
    // A trace of the first case: column 0 at row 1 starts at data column 1, whose text "xaby"
    // contains "ab", so (1, 1) is found. With whole word on, the same start rejects "xaby" and
    // moves on to "ab" in (1, 2).
    const FindCase cases[] = {
        {"down from column 0 finds ab in xaby in the first data column of the current row before any later row",
         "ab", down(), {1, 0}, 1, 1},
        {"down with a data column current finds the current cell itself", "ab", down(), {1, 2}, 1, 2},
        {"down in a data column stays in that column", "ab", down(), {2, 2}, 3, 2},
        {"down from column 0 in the last row", "ab", down(), {3, 0}, 3, 2},
        {"down without a current row starts at the first row", "ab", down(), {-1, 0}, 0, 1},
        {"up from column 0 skips the current row and tries the last column first", "ab", up(), {2, 0}, 1, 2},
        {"up from column 0 in the first row finds nothing", "ab", up(), {0, 0}, -1, 0},
        {"up with a data column current finds the current cell itself", "ab", up(), {2, 3}, 2, 3},
        {"up in a data column goes towards the first row", "ab", up(), {1, 3}, 0, 3},
        {"up without a current row finds nothing", "ab", up(), {-1, 1}, -1, 0},
        {"whole word needs the whole text", "ab", down(true), {1, 0}, 1, 2},
        {"case off matches other case", "AB", down(false, false), {0, 2}, 1, 2},
        {"case on needs the same case", "AB", down(false, true), {0, 0}, 0, 3},
        {"whole word with case on", "aB", down(true, true), {0, 0}, -1, 0},
        {"whole word with case off", "aB", up(true, false), {3, 0}, 2, 3},
        {"no match", "nothing", down(), {0, 0}, -1, 0},
        {"an empty search text finds nothing", "", down(), {0, 0}, -1, 0},
        {"a current column past the last finds nothing", "ab", down(), {0, 4}, -1, 0},
        {"a current row past the end searching up starts at the last row", "ab", up(), {9, 2}, 3, 2},
        {"a repeated search down leaves the cell found out", "ab", down(), {1, 2}, 3, 2, true},
        {"a repeated search up leaves the cell found out", "ab", up(), {2, 3}, 0, 3, true},
        {"a repeated search in the last matching row finds nothing", "ab", down(), {3, 2}, -1, 0, true},
        {"a repeated search from column 0 still tries the current row", "ab", down(), {1, 0}, 1, 1, true},
    };
    // A fresh grid per case, so reads holds only this search's requests.
    for (const FindCase& c : cases) {
        RecordingGrid grid{cells, {}};
        const std::optional<GridCellPos> found = grid.find(c.needle, c.options, c.current, c.afterCurrent);
        if (c.row < 0) {
            EXPECT_FALSE(found.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c.what;
        EXPECT_EQ(found->row, c.row) << c.what;
        EXPECT_EQ(found->column, c.column) << c.what;
        // Cells after the match are never read.
        ASSERT_FALSE(grid.reads.empty()) << c.what;
        // The last read being the match shows that the search stops at the first hit.
        EXPECT_EQ(grid.reads.back(), Cell(c.row, c.column)) << c.what;
    }
}

// The exact sequence of cells a search that never matches should read.
struct OrderCase {
    const char* what;
    GridSearchOptions options;
    GridCellPos current;
    std::vector<Cell> reads;
};

// The needle "zz" never matches the 3 by 2 grid, so each search runs to its end and its whole path
// is recorded. For example, up from (2, 0) skips row 2 and reads (1, 2), (1, 1), (0, 2), (0, 1).
TEST(GridSearch, ReadsEachCellTriedOnceInOrder) {
    const OrderCase cases[] = {
        {"down from column 0", down(), {1, 0}, {{1, 1}, {1, 2}, {2, 1}, {2, 2}}},
        {"up from column 0", up(), {2, 0}, {{1, 2}, {1, 1}, {0, 2}, {0, 1}}},
        {"down in column 2", down(), {1, 2}, {{1, 2}, {2, 2}}},
        {"up in column 1", up(), {1, 1}, {{1, 1}, {0, 1}}},
        {"up from column 0 in the first row", up(), {0, 0}, {}},
        {"down past the last row", down(), {3, 0}, {}},
    };
    for (const OrderCase& c : cases) {
        RecordingGrid grid{{{"a", "b"}, {"c", "d"}, {"e", "f"}}, {}};
        EXPECT_FALSE(grid.find("zz", c.options, c.current).has_value()) << c.what;
        EXPECT_EQ(grid.reads, c.reads) << c.what;
    }

    // Nothing is read when nothing can match.
    RecordingGrid grid{{{"a", "b"}}, {}};
    // An empty needle, column 3 in a grid of two data columns, and column -1 must all fail without
    // reading; the one grid collects every read, so the check at the end covers all three calls.
    EXPECT_FALSE(grid.find("", down(), {0, 0}).has_value());
    EXPECT_FALSE(grid.find("a", down(), {0, 3}).has_value());
    EXPECT_FALSE(grid.find("a", down(), {0, -1}).has_value());
    RecordingGrid empty{{}, {}};
    EXPECT_FALSE(empty.find("a", down(), {0, 0}).has_value());
    EXPECT_TRUE(grid.reads.empty());
    EXPECT_TRUE(empty.reads.empty());
}

// The selected code page is process-wide, so the test selects 0 again at the end, and later tests
// do not run with 1252.
TEST(GridSearch, CaseIsFoldedInTheSelectedCodePage) {
    CodePage::select(1252);
    // "\xC9T\xC9" is "ÉTÉ" and "\xE9t\xE9" is "été" in code page 1252.
    const GridSearchOptions caseOff{true, true, false};
    const GridSearchOptions caseOn{true, true, true};
    EXPECT_TRUE(gridCellMatches("\xC9T\xC9", "\xE9t\xE9", caseOff));
    EXPECT_FALSE(gridCellMatches("\xC9T\xC9", "\xE9t\xE9", caseOn));
    // Whole word is off here, so a needle that holds a blank matches inside the longer text, with
    // case folded on both sides of the blank.
    EXPECT_TRUE(gridCellMatches("d\xE9j\xE0 vu", "\xC0 V", {true, false, false}));
    CodePage::select(0);
}

}  // namespace
