/*
 * Splits a semicolon-separated layout text into columns. Before the first fixed column the columns
 * stretch: their widths add up to m_baseWidth, and their weights are rescaled to per mille. From
 * that column on the widths add up to m_restWidth. columnWidth shares out the client width above
 * m_baseWidth by those per mille weights. readListRow turns the script's value for a row into
 * flags and fields.
 */
#include "ListGridLayout.h"

#include "FormTemplate.h"

#include "lua.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

// Takes a piece such as "R60e:Qty". The first letter sets the alignment, and the number after it
// is the width, clamped to 0..100000. The letters h, m, > and e anywhere before the colon add
// flags, and e also makes the width the weight. Any other first letter gives width 10 and no
// flags.
ListColumn parseColumn(const std::string& text, int number) {
    ListColumn column;
    const size_t colon = text.find(':');
    const std::string head = text.substr(0, colon);
    column.title = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    const char first = head.empty() ? '\0' : head[0];
    if (first == 'C' || first == 'L' || first == 'R') {
        column.flags = first == 'C' ? 1 : first == 'R' ? 2 : 0;
        long width = std::strtol(head.c_str() + 1, nullptr, 10);
        column.width = static_cast<int>(width < 0 ? 0 : width > 100000 ? 100000 : width);
        if (head.find('h') != std::string::npos)
            column.flags |= ListColumn::kHeaderCell;
        if (head.find('m') != std::string::npos)
            column.flags |= ListColumn::kMultiLine;
        if (head.find('>') != std::string::npos)
            column.flags |= ListColumn::kFixed;
        if (head.find('e') != std::string::npos)
            column.weight = column.width;
    } else {
        column.width = 10;
    }
    // A missing or empty title becomes the column's 1-based number.
    if (column.title.empty())
        column.title = std::to_string(number);
    return column;
}

}  // namespace

bool ListGridLayout::parse(const std::string& text) {
    m_columns.clear();
    m_baseWidth = m_restWidth = 0;
    if (text.size() <= 2)
        return false;
    size_t pos = text.find_first_not_of(' ');
    // Leading spaces of each piece are skipped, but trailing ones stay in it, so they can end up
    // in a title.
    while (pos != std::string::npos && pos < text.size()) {
        const size_t end = text.find(';', pos);
        m_columns.push_back(parseColumn(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos),
                                        static_cast<int>(m_columns.size()) + 1));
        if (end == std::string::npos)
            break;
        pos = text.find_first_not_of(' ', end + 1);
    }
    // From the first fixed column on nothing stretches.
    bool fixed = false;
    int weights = 0;
    for (ListColumn& c : m_columns) {
        fixed = fixed || (c.flags & ListColumn::kFixed);
        if (fixed) {
            c.flags |= ListColumn::kFixed;
            c.weight = 0;
            m_restWidth += c.width;
        } else {
            m_baseWidth += c.width;
            weights += c.weight;
        }
    }
    // Weights become per mille shares of the sum of the stretching columns' weights, so together
    // they come to about 1000.
    for (ListColumn& c : m_columns)
        c.weight = weights > 0 ? mulDiv(c.weight, 1000, weights) : 0;
    return !m_columns.empty();
}

int ListGridLayout::columnWidth(int i, int clientWidth) const {
    if (i < 0 || i >= count())
        return 0;
    const ListColumn& c = m_columns[static_cast<size_t>(i)];
    // A weighted column grows only when the client area is wider than the stretching columns' sum;
    // otherwise it keeps its parsed width.
    if (c.weight != 0 && clientWidth > m_baseWidth)
        return c.width + mulDiv(clientWidth - m_baseWidth, c.weight, 1000);
    return c.width;
}

ListRow readListRow(lua_State* L, int index, int columns) {
    ListRow row;
    if (lua_type(L, index) == LUA_TTABLE) {
        const int table = lua_absindex(L, index);
        // Element 0 counts only when it is a string. Each of elements 1..columns that is not a
        // string gives an empty field, so a table yields one field per column.
        if (lua_rawgeti(L, table, 0) == LUA_TSTRING)
            row.flags = lua_tostring(L, -1);
        lua_pop(L, 1);
        for (int i = 1; i <= columns; ++i) {
            lua_rawgeti(L, table, i);
            size_t length = 0;
            const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
            row.fields.emplace_back(text ? std::string(text, length) : std::string());
            lua_pop(L, 1);
        }
    } else if (lua_type(L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        row.fields.emplace_back(text, length);
    } else {
        row.fields.emplace_back();
    }
    return row;
}
