/*
 * Serves a sheet's titles and cells to the grid through the table model interface. It converts the
 * sheet's byte strings for display and translates between view rows counted from 0 and sheet rows
 * counted from 1. setColumns resets the model, while setRows only stores the count and calls the
 * handler.
 */
#include "GridModel.h"

#include <algorithm>
#include <climits>

#include "CodePage.h"
#include "cDBase.h"

bool GridModel::isAscii(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString GridModel::fromBytes(const std::string& bytes) {
    // Plain ASCII reads the same in every code page: most cell texts need no conversion.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromStdString(CodePage::toUtf8(bytes));
}

GridModel::GridModel(cDBase& base, QObject* parent) : QAbstractTableModel(parent), m_base(base) {}

int GridModel::rowCount(const QModelIndex& parent) const {
    // A row count over INT_MAX, such as 3,000,000,000, reports INT_MAX.
    return parent.isValid() ? 0 : static_cast<int>(std::min<std::int64_t>(m_rows, INT_MAX));
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
}

QString GridModel::cellText(std::int64_t row, int column) const {
    // Column 0 shows the 1-based row number and is never asked of the sheet.
    if (column == 0)
        return QString::number(row + 1);
    return fromBytes(m_base.cellText(row + 1, column));
}

QString GridModel::title(int column) const {
    return column >= 0 && column < static_cast<int>(m_titles.size()) ? m_titles[static_cast<std::size_t>(column)] : QString();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return cellText(index.row(), index.column());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return title(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    // Every valid cell can be selected, but none are editable through the model.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QString GridModel::numberColumnTitle() { return QString(7, QChar(0xA0)) + QStringLiteral("| "); }

void GridModel::setColumns(int dataColumns) {
    beginResetModel();
    m_titles.clear();
    // A negative count leaves no columns, not even column 0, so dataColumns() returns -1.
    if (dataColumns >= 0) {
        m_titles.push_back(numberColumnTitle());
        for (int i = 1; i <= dataColumns; ++i)
            m_titles.push_back(fromBytes(m_base.columnTitle(i)));
    }
    endResetModel();
}

void GridModel::setRows(std::int64_t rows) {
    rows = std::max<std::int64_t>(0, rows);
    // A count clamped to the stored one, such as -5 when no rows are kept, calls no handler.
    if (rows == m_rows)
        return;
    m_rows = rows;
    if (m_rowsChanged)
        m_rowsChanged();
}
