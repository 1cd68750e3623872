#include "StringDistance.h"

#include <algorithm>
#include <cstdint>
#include <vector>

int stringDistance(std::string_view a, std::string_view b) {
    if (a.empty())
        return static_cast<int>(b.size());
    if (b.empty())
        return static_cast<int>(a.size());
    const std::size_t rows = a.size() + 1;
    const std::size_t cols = b.size() + 1;
    // 8-bit cells, as the scripts have always seen them: each cell is stored wrapped.
    std::vector<std::int8_t> d(rows * cols);
    auto at = [&](std::size_t i, std::size_t j) -> std::int8_t& { return d[i * cols + j]; };
    for (std::size_t i = 0; i < rows; ++i)
        at(i, 0) = static_cast<std::int8_t>(i);
    for (std::size_t j = 0; j < cols; ++j)
        at(0, j) = static_cast<std::int8_t>(j);
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < cols; ++j) {
            int cost = a[i - 1] != b[j - 1] ? 1 : 0;
            int best = std::min({at(i - 1, j - 1) + cost, at(i, j - 1) + 1, at(i - 1, j) + 1});
            if (i >= 3 && j >= 3) {
                int swap = at(i - 2, j - 2) + 1 + (a[i - 2] != b[j - 1] ? 1 : 0) + (a[i - 1] != b[j - 2] ? 1 : 0);
                best = std::min(best, swap);
            }
            at(i, j) = static_cast<std::int8_t>(best);
        }
    }
    return at(rows - 1, cols - 1);
}
