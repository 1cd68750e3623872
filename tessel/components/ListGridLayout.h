// The columns of a list-box grid, read from the list box's layout text (for example
// "L120e:Name; R60:Qty"), their stretching, and the rows the script gives for it.
#pragma once

#include <string>
#include <vector>

struct lua_State;

struct ListColumn {
    static constexpr int kAlignMask = 0x3;  // 0 left, 1 centred, 2 right
    static constexpr int kHeaderCell = 0x4;
    static constexpr int kMultiLine = 0x8;
    static constexpr int kFixed = 0x10;
    int flags = 0;
    int width = 0;
    int weight = 0;  // per mille of the growth, after parsing
    std::string title;
};

class ListGridLayout {
public:
    // Reads the layout text; false when it gives no column (texts of 2 characters or fewer
    // describe no grid).
    bool parse(const std::string& text);

    const std::vector<ListColumn>& columns() const { return m_columns; }
    int count() const { return static_cast<int>(m_columns.size()); }
    // Sum of the widths before the first fixed column, and of the others.
    int baseWidth() const { return m_baseWidth; }
    int restWidth() const { return m_restWidth; }
    // The width of column i in a list whose client area is clientWidth pixels wide.
    int columnWidth(int i, int clientWidth) const;
    // The list's scrollable width for an average character width.
    int horizontalExtent(int averageCharWidth) const { return averageCharWidth + 3 * m_baseWidth + m_restWidth; }

private:
    std::vector<ListColumn> m_columns;
    int m_baseWidth = 0;
    int m_restWidth = 0;
};

// One row of a grid as the script answered LBNU_GET.
struct ListRow {
    std::string flags;
    std::vector<std::string> fields;
    bool has(char flag) const { return flags.find(flag) != std::string::npos; }
    std::string field(int i) const {
        return i >= 0 && i < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(i)] : std::string();
    }
};

// Reads the value at index: a table (element 0 the flags, 1..columns the fields), a string
// (one field), anything else one empty field.
ListRow readListRow(lua_State* L, int index, int columns);
