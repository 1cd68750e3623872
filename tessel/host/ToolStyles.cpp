/*
 * Turns script style texts into numbers and menus: message box style tokens into type bits, button
 * ids into letters, item lists with flags into menu entries, and delay arguments into a bounded
 * millisecond value.
 */
#include "ToolStyles.h"

#include <algorithm>

namespace toolstyle {

namespace {

struct Token {
    const char* text;
    unsigned value;
};

constexpr Token kTokens[] = {
    {"OK", 0},      {"OC", 1},      {"ARI", 2},     {"YNC", 3},     {"YN", 4},     {"RC", 5},    {"CRC", 6},
    {"h", 0x10},    {"?", 0x20},    {"!", 0x30},    {"u", 0x80},    {"w", 0x30},   {"e", 0x10},  {"i", 0x40},
    {"s", 0x10},    {"1", 0},       {"2", 0x100},   {"3", 0x200},   {"4", 0x300},  {"*", 0x40},
};

}  // namespace

unsigned messageBoxType(std::string_view style) {
    unsigned type = 0;
    std::size_t pos = 0;
    // Tokens are split at '+' and their values are ORed together, while unknown tokens add
    // nothing. So "YN+?+2" gives 0x124, and an empty style gives 0.
    while (pos <= style.size()) {
        std::size_t plus = style.find('+', pos);
        std::string_view token = style.substr(pos, plus == std::string_view::npos ? std::string_view::npos : plus - pos);
        for (const Token& t : kTokens)
            if (token == t.text)
                type |= t.value;
        if (plus == std::string_view::npos)
            break;
        pos = plus + 1;
    }
    return type;
}

std::string buttonLetter(int id) {
    static const char letters[] = "ocariynte";
    // Ids 1 to 9 map to single letters, with 1 giving "o". Anything else gives an empty text.
    if (id < 1 || id > 9)
        return {};
    return std::string(1, letters[id - 1]);
}

std::vector<MenuItem> buildMenu(const std::vector<std::string>& items, const std::vector<std::int64_t>& flags) {
    std::vector<MenuItem> menu;
    int number = 0;
    for (const std::string& text : items) {
        MenuItem item;
        if (text.empty() || text == "-") {
            item.separator = true;
        } else {
            item.text = text;
            // Only text items are numbered, so {"A", "-", "B"} numbers B as 2.
            item.number = ++number;
        }
        menu.push_back(item);
    }
    for (std::int64_t flag : flags) {
        // A positive flag disables the item with that number, and a negative one checks it. A flag
        // of 0, or one matching no item, changes nothing.
        const std::int64_t n = flag < 0 ? -flag : flag;
        for (MenuItem& item : menu) {
            if (item.separator || item.number != n)
                continue;
            if (flag > 0)
                item.enabled = false;
            else if (flag < 0)
                item.checked = true;
        }
    }
    return menu;
}

std::uint32_t delayLimitMs(std::int64_t argument) {
    // Negative arguments wrap to large unsigned values, so -1 also ends at the 10000 ms cap.
    return std::min<std::uint32_t>(static_cast<std::uint32_t>(argument), 10000u);
}

}  // namespace toolstyle
