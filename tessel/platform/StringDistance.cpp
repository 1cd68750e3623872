/*
 * Computes the distance with a full dynamic-programming table, where cell (i, j) holds the
 * distance between the first i bytes of a and the first j bytes of b.
 */
#include "StringDistance.h"

#include <algorithm>
#include <vector>

int stringDistance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    if (n == 0)
        return static_cast<int>(m);
    if (m == 0)
        return static_cast<int>(n);
    // Full table: the swap rule looks two rows back. Cells are plain ints, so long texts get
    // their true distance.
    std::vector<int> d((n + 1) * (m + 1));
    auto at = [&](std::size_t i, std::size_t j) -> int& { return d[i * (m + 1) + j]; };
    for (std::size_t i = 0; i <= n; ++i)
        at(i, 0) = static_cast<int>(i);
    for (std::size_t j = 0; j <= m; ++j)
        at(0, j) = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            int best = std::min({at(i - 1, j - 1) + (a[i - 1] != b[j - 1] ? 1 : 0), at(i, j - 1) + 1, at(i - 1, j) + 1});
            if (i >= 3 && j >= 3) {
                // For "xab"/"xba" at i = j = 3: at(1, 1) = 0, plus 1, and both crossed bytes
                // match, so the swap gives 1 where two substitutions would give 2.
                int swap = at(i - 2, j - 2) + 1 + (a[i - 2] != b[j - 1] ? 1 : 0) + (a[i - 1] != b[j - 2] ? 1 : 0);
                best = std::min(best, swap);
            }
            at(i, j) = best;
        }
    }
    return at(n, m);
}
