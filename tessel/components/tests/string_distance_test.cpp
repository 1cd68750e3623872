// The edit distance behind pdf.setFont (and tool.stringDistance).
#include <gtest/gtest.h>

#include <string>

#include "StringDistance.h"

namespace {

struct DistanceCase {
    const char* a;
    const char* b;
    int distance;
};

TEST(StringDistance, CountsEditsOnBytes) {
    const DistanceCase cases[] = {
        {"kitten", "sitting", 3},
        {"", "abc", 3},
        {"abcd", "", 4},
        {"same", "same", 0},
        {"xab", "xba", 1},  // a swap of neighbours costs 1 from the third character on
        {"ab", "ba", 2},    // ... but not at the first two
        {"Courier", "courier", 1},
        {"caf\xc3\xa9", "cafe", 2},  // bytes, not characters
    };
    for (const DistanceCase& c : cases) {
        EXPECT_EQ(stringDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(stringDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

}  // namespace
