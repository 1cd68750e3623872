/*
 * Finds the current column after a Left or Right key in display order, and expands a row drag into
 * swaps of neighbouring rows.
 */
#include "GridNavigation.h"

#include <algorithm>

namespace gridnav {

std::optional<int> columnAfterKey(const std::vector<int>& order, int current, Step step, bool ctrl) {
    if (order.empty())
        return std::nullopt;
    int found = -1;
    if (ctrl) {
        if (step == Step::Left) {
            // Ctrl+Left skips the number column wherever it is placed.
            const auto firstData = std::find_if(order.begin(), order.end(), [](int c) { return c != 0; });
            if (firstData != order.end())
                found = *firstData;
        } else {
            found = order.back();
        }
    } else {
        const auto at = std::find(order.begin(), order.end(), current);
        if (at == order.end())
            return std::nullopt;
        const long place = (at - order.begin()) + (step == Step::Left ? -1 : 1);
        if (place >= 0 && place < static_cast<long>(order.size()))
            found = order[static_cast<std::size_t>(place)];
    }
    // Stepping onto the number column or off either end returns nothing.
    if (found <= 0 || found == current)
        return std::nullopt;
    return found;
}

std::vector<std::pair<std::int64_t, std::int64_t>> swapSteps(std::int64_t from, std::int64_t to) {
    std::vector<std::pair<std::int64_t, std::int64_t>> steps;
    if (from < 0 || to < 0 || from == to)
        return steps;
    // Moving index 2 to index 4 gives (3,4), (4,5); moving index 4 to index 2 gives (5,4), (4,3).
    if (to > from) {
        for (std::int64_t k = from + 1; k <= to; ++k)
            steps.emplace_back(k, k + 1);
    } else {
        for (std::int64_t k = from; k >= to + 1; --k)
            steps.emplace_back(k + 1, k);
    }
    return steps;
}

}  // namespace gridnav
