#include "GridSearch.h"

#include <QString>

#include "CodePage.h"

namespace {

QString fromCodePage(const std::string& text) { return QString::fromStdString(CodePage::toUtf8(text)); }

// The search text converted once per search, then matched against each cell tried.
class CellMatcher {
public:
    CellMatcher(const std::string& needle, const GridSearchOptions& options)
        : m_needle(fromCodePage(needle)),
          m_wholeWord(options.wholeWord),
          m_case(options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) {}

    bool empty() const { return m_needle.isEmpty(); }

    bool matches(const std::string& cell) const {
        if (m_needle.isEmpty())
            return false;
        const QString text = fromCodePage(cell);
        return m_wholeWord ? text.compare(m_needle, m_case) == 0 : text.contains(m_needle, m_case);
    }

private:
    QString m_needle;
    bool m_wholeWord;
    Qt::CaseSensitivity m_case;
};

}  // namespace

bool gridCellMatches(const std::string& cell, const std::string& needle, const GridSearchOptions& options) {
    return CellMatcher(needle, options).matches(cell);
}

std::optional<GridCellPos> findInGrid(const std::string& needle, const GridSearchOptions& options,
    std::int64_t rowCount, int columnCount, GridCellPos current,
    const std::function<std::string(std::int64_t, int)>& cellText, bool afterCurrent) {
    const CellMatcher matcher(needle, options);
    if (matcher.empty() || rowCount <= 0 || columnCount <= 0 || current.column < 0 || current.column > columnCount)
        return std::nullopt;
    auto tryCell = [&](std::int64_t row, int column) { return matcher.matches(cellText(row, column)); };

    const int c = current.column;
    const int skip = afterCurrent && c >= 1 && current.row >= 0 ? 1 : 0;
    if (options.down) {
        // Without a current row the search covers the grid from its first row.
        for (std::int64_t row = current.row < 0 ? 0 : current.row + skip; row < rowCount; ++row) {
            if (c >= 1) {
                if (tryCell(row, c))
                    return GridCellPos{row, c};
                continue;
            }
            for (int column = 1; column <= columnCount; ++column)
                if (tryCell(row, column))
                    return GridCellPos{row, column};
        }
        return std::nullopt;
    }

    // Upwards: from column 0 the rows above the current one, from a data column the current
    // row itself first. A current row past the end (the rows shrank) starts at the last row.
    const std::int64_t first = c == 0 ? current.row - 1 : current.row - skip;
    for (std::int64_t row = first < rowCount ? first : rowCount - 1; row >= 0; --row) {
        if (c >= 1) {
            if (tryCell(row, c))
                return GridCellPos{row, c};
            continue;
        }
        for (int column = columnCount; column >= 1; --column)
            if (tryCell(row, column))
                return GridCellPos{row, column};
    }
    return std::nullopt;
}
