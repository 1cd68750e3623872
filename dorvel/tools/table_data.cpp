// Cell texts and sorting of a table window's data page.
#include "table_data.h"

#include "sql_text.h"
#include "text_helpers.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace dorvel::tools {

namespace {

// Grid positions in the previous order: rows that compare equal keep it.
std::vector<std::uint32_t> previousPositions(const TTableRows &rows, const TRowOrder &previous)
{
    std::vector<std::uint32_t> positions(std::size_t(rows.RowCount()));
    if (previous.size() == positions.size()) {
        for (std::size_t position = 0; position < previous.size(); ++position)
            positions[previous[position]] = std::uint32_t(position);
    } else {
        for (std::size_t row = 0; row < positions.size(); ++row)
            positions[row] = std::uint32_t(row);
    }
    return positions;
}

// Sorts items that carry a key and the row's previous position; equal keys keep that position.
template <typename Item, typename Less>
TRowOrder sortItems(std::vector<Item> &items, const std::vector<std::uint32_t> &positions, bool ascending,
                    Less less)
{
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        if (less(a, b))
            return ascending;
        if (less(b, a))
            return !ascending;
        return positions[a.row] < positions[b.row];
    });
    TRowOrder order(items.size());
    for (std::size_t position = 0; position < items.size(); ++position)
        order[position] = items[position].row;
    return order;
}

template <typename Number, typename Read>
TRowOrder sortNumbers(const TTableRows &rows, int column, bool ascending,
                      const std::vector<std::uint32_t> &positions, Read read)
{
    struct Item {
        Number key;
        std::uint32_t row;
    };
    std::vector<Item> items(std::size_t(rows.RowCount()));
    for (int row = 0; row < rows.RowCount(); ++row)
        items[std::size_t(row)] = {read(rows.Bytes(row, column)), std::uint32_t(row)};
    return sortItems(items, positions, ascending, [](const Item &a, const Item &b) { return a.key < b.key; });
}

// Without a locale of its own the order is that of the characters' code points, which the
// UTF-8 bytes give directly. The first eight bytes ride along with each item, so most
// comparisons never reach the arena.
TRowOrder sortCodePoints(const TTableRows &rows, int column, bool ascending,
                         const std::vector<std::uint32_t> &positions)
{
    struct Item {
        std::uint64_t prefix;
        const char *bytes;
        std::uint32_t length;
        std::uint32_t row;
    };
    std::vector<Item> items(std::size_t(rows.RowCount()));
    for (int row = 0; row < rows.RowCount(); ++row) {
        const QByteArrayView text = rows.Bytes(row, column);
        unsigned char head[8] = {};
        // A NULL or empty cell has no bytes at all (its data pointer may be null).
        if (!text.isEmpty())
            std::memcpy(head, text.data(), std::min<std::size_t>(8, std::size_t(text.size())));
        std::uint64_t prefix = 0;
        for (unsigned char byte : head)
            prefix = (prefix << 8) | byte;
        items[std::size_t(row)] = {prefix, text.data(), std::uint32_t(text.size()), std::uint32_t(row)};
    }
    return sortItems(items, positions, ascending, [](const Item &a, const Item &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const std::uint32_t common = std::min(a.length, b.length);
        const int order = common > 8 ? std::memcmp(a.bytes + 8, b.bytes + 8, common - 8) : 0;
        return order != 0 ? order < 0 : a.length < b.length;
    });
}

// The locale's collator in its case-sensitive (tertiary) strength; null when ICU has none.
using TCollatorHandle = std::unique_ptr<UCollator, decltype(&ucol_close)>;

TCollatorHandle openCollator(const QLocale &locale)
{
    UErrorCode error = U_ZERO_ERROR;
    TCollatorHandle collator(ucol_open(locale.name().toLatin1().constData(), &error), &ucol_close);
    if (U_FAILURE(error))
        return TCollatorHandle(nullptr, &ucol_close);
    ucol_setStrength(collator.get(), UCOL_TERTIARY);
    return collator;
}

// With a locale, each item carries the first bytes of its cell's sort key, made straight from
// the arena's UTF-8; only rows whose keys agree that far are compared in full. A whole key
// per row would cost as much memory again as the texts and more time than the sort.
TRowOrder sortCollated(const TTableRows &rows, int column, bool ascending,
                       const std::vector<std::uint32_t> &positions, const UCollator *collator)
{
    constexpr int keyBytes = 16;
    struct Item {
        std::array<std::uint8_t, keyBytes> key;
        std::uint32_t row;
        bool complete; // the key ended within its bytes: equal keys mean equal texts
    };
    std::vector<Item> items(std::size_t(rows.RowCount()));
    for (int row = 0; row < rows.RowCount(); ++row) {
        const QByteArrayView text = rows.Bytes(row, column);
        Item &item = items[std::size_t(row)];
        item.key.fill(0);
        item.row = std::uint32_t(row);
        UCharIterator characters;
        uiter_setUTF8(&characters, text.data(), std::int32_t(text.size()));
        std::uint32_t state[2] = {0, 0};
        UErrorCode error = U_ZERO_ERROR;
        const std::int32_t written = ucol_nextSortKeyPart(collator, &characters, state, item.key.data(),
                                                          keyBytes, &error);
        item.complete = U_SUCCESS(error) && written < keyBytes;
    }
    return sortItems(items, positions, ascending, [&](const Item &a, const Item &b) {
        const int order = std::memcmp(a.key.data(), b.key.data(), keyBytes);
        if (order != 0)
            return order < 0;
        if (a.complete && b.complete)
            return false;
        // Ill-formed UTF-8 reads as U+FFFD, so the full comparison cannot fail on a cell.
        const QByteArrayView textA = rows.Bytes(int(a.row), column);
        const QByteArrayView textB = rows.Bytes(int(b.row), column);
        UErrorCode error = U_ZERO_ERROR;
        return ucol_strcollUTF8(collator, textA.data(), std::int32_t(textA.size()), textB.data(),
                                std::int32_t(textB.size()), &error)
            == UCOL_LESS;
    });
}

} // namespace

bool IsBlobTyped(const QString &dataType)
{
    return db::TextPos(QStringLiteral("blob"), dataType) > 0;
}

TCellSortKind CellSortKind(const QString &dataType)
{
    if (dataType.contains(QLatin1String("int"), Qt::CaseInsensitive))
        return TCellSortKind::Integer;
    if (dataType.contains(QLatin1String("double"), Qt::CaseInsensitive)
        || dataType.startsWith(QLatin1String("float"), Qt::CaseInsensitive)
        || dataType.startsWith(QLatin1String("real"), Qt::CaseInsensitive)
        || dataType.contains(QLatin1String("num"), Qt::CaseInsensitive))
        return TCellSortKind::Float;
    return TCellSortKind::Text;
}

std::int64_t CellInteger(QByteArrayView utf8)
{
    // 64 bits: a 32-bit reading would sort 5,000,000,000 among the zeros.
    std::int64_t value = 0;
    const char *end = utf8.data() + utf8.size();
    const auto [stop, error] = std::from_chars(utf8.data(), end, value);
    return error == std::errc() && stop == end ? value : 0;
}

double CellFloat(QByteArrayView utf8)
{
    double value = 0;
    const char *end = utf8.data() + utf8.size();
    const auto [stop, error] = std::from_chars(utf8.data(), end, value, std::chars_format::general);
    // Infinities and NaN (the engine writes "Inf") would upset the order: they read as 0.
    return error == std::errc() && stop == end && std::isfinite(value) ? value : 0;
}

QString BlobCellText(std::int64_t size, const QLocale &locale)
{
    if (size == 0)
        return QStringLiteral("(blob)");
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return QStringLiteral("(BLOB - %1 B)").arg(grouped.toString(qlonglong(size)));
}

QString BlobValueText(std::int64_t size)
{
    if (size == 0)
        return QStringLiteral("(blob)");
    return QStringLiteral("(BLOB - %1 B)").arg(qlonglong(size));
}

TRowOrder SortedRowOrder(const TTableRows &rows, int column, TCellSortKind kind, bool ascending,
                         const TRowOrder &previous, const QLocale &locale)
{
    if (column < 0 || column >= rows.ColumnCount())
        return previous;
    const std::vector<std::uint32_t> positions = previousPositions(rows, previous);
    switch (kind) {
    case TCellSortKind::Integer:
        return sortNumbers<std::int64_t>(rows, column, ascending, positions, CellInteger);
    case TCellSortKind::Float:
        return sortNumbers<double>(rows, column, ascending, positions, CellFloat);
    case TCellSortKind::Text:
        break;
    }
    if (locale.language() != QLocale::C) {
        if (const TCollatorHandle collator = openCollator(locale))
            return sortCollated(rows, column, ascending, positions, collator.get());
    }
    return sortCodePoints(rows, column, ascending, positions);
}

QString EmptyTableStatement(const QString &table)
{
    return QStringLiteral("delete from %1;").arg(table);
}

} // namespace dorvel::tools
