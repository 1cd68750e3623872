// Column descriptions, widths and row texts of fetched rows.
#include "result_layout.h"

#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <algorithm>
#include <cstring>

namespace dorvel::workspace {

namespace {

bool containsNoCase(const QString &text, const char *part)
{
    return text.contains(QLatin1String(part), Qt::CaseInsensitive);
}

// How a value's UTF-8 bytes show in a cell, measured without making a QString: the bytes
// between the blanks trimmed at both ends, their length in UTF-16 units (the length AppendCell
// counts) and, for a value longer than the cell, the bytes of its first width - 3 units.
struct CellText {
    const char *text = nullptr;
    qsizetype bytes = 0;
    qsizetype units = 0;
    qsizetype shownBytes = 0;
};

// False when the value must take the way through QString: a control character inside (line
// breaks become spaces there), bytes that are no strict UTF-8 or that the decoder might treat
// specially (byte order mark, noncharacters), or a cut that would fall inside a surrogate pair.
// Otherwise EngineText and AppendCell would give exactly these bytes.
bool measureCell(const unsigned char *value, int width, CellText &cell)
{
    qsizetype begin = 0;
    qsizetype end = qsizetype(std::strlen(reinterpret_cast<const char *>(value)));
    while (begin < end && value[begin] <= 32)
        ++begin;
    while (end > begin && value[end - 1] <= 32)
        --end;
    const qsizetype shown = std::max(width - 3, 0);
    qsizetype units = 0;
    qsizetype shownBytes = -1; // where the first `shown` units end; -1 while not reached
    bool straddles = false;
    for (qsizetype i = begin; i < end;) {
        if (units == shown && shownBytes < 0)
            shownBytes = i - begin;
        const unsigned char c = value[i];
        if (c < 0x80) {
            if (c < 0x20)
                return false;
            ++units;
            ++i;
            continue;
        }
        const auto continuation = [&](qsizetype at) { return at < end && (value[at] & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF) {
            if (!continuation(i + 1))
                return false;
            ++units;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!continuation(i + 1) || !continuation(i + 2))
                return false;
            const unsigned char c1 = value[i + 1], c2 = value[i + 2];
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) // overlong, surrogate
                return false;
            if (c == 0xEF && ((c1 == 0xBB && c2 == 0xBF) || (c1 == 0xB7 && c2 >= 0x90 && c2 <= 0xAF)
                              || (c1 == 0xBF && c2 >= 0xBE))) // byte order mark, noncharacters
                return false;
            ++units;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
                return false;
            const unsigned char c1 = value[i + 1], c2 = value[i + 2], c3 = value[i + 3];
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) // overlong, beyond U+10FFFF
                return false;
            if ((c1 & 0x0F) == 0x0F && c2 == 0xBF && c3 >= 0xBE) // U+xFFFE, U+xFFFF
                return false;
            if (units + 1 == shown && shownBytes < 0)
                straddles = true;
            units += 2;
            i += 4;
        } else {
            return false;
        }
    }
    if (units == shown && shownBytes < 0)
        shownBytes = end - begin;
    if (units > width && straddles)
        return false;
    cell.text = reinterpret_cast<const char *>(value) + begin;
    cell.bytes = end - begin;
    cell.units = units;
    cell.shownBytes = std::max<qsizetype>(shownBytes, 0);
    return true;
}

// A value of width units or fewer, aligned, two spaces after; a longer one cut ("...").
// Written into room made at the end of out: QByteArray's appends all take the general insert
// path, which costs more than the cell's text itself.
void appendCellBytes(QByteArray &out, const CellText &cell, int width, bool numeric)
{
    const bool cut = cell.units > width;
    const qsizetype padding = cut ? 0 : width - cell.units;
    const qsizetype total = cut ? cell.shownBytes + 5 : cell.bytes + padding + 2;
    const qsizetype at = out.size();
    out.resize(at + total);
    char *p = out.data() + at;
    if (cut) {
        std::memcpy(p, cell.text, size_t(cell.shownBytes));
        std::memcpy(p + cell.shownBytes, "...  ", 5);
        return;
    }
    if (numeric) {
        std::memset(p, ' ', size_t(padding));
        std::memcpy(p + padding, cell.text, size_t(cell.bytes));
        std::memcpy(p + padding + cell.bytes, "  ", 2);
    } else {
        std::memcpy(p, cell.text, size_t(cell.bytes));
        std::memset(p + cell.bytes, ' ', size_t(padding + 2));
    }
}

void appendAsciiCell(QByteArray &out, const char *text, int width, bool numeric)
{
    CellText cell;
    cell.text = text;
    cell.bytes = cell.units = qsizetype(std::strlen(text));
    cell.shownBytes = std::min<qsizetype>(std::max(width - 3, 0), cell.bytes);
    appendCellBytes(out, cell, width, numeric);
}

} // namespace

TResultLayout::TResultLayout(int formatType, int textFieldDefaultSize)
    : FFormatType(formatType), FTextFieldDefaultSize(textFieldDefaultSize)
{
}

db::TSQLiteField TResultLayout::DescribeColumn(sqlite3_stmt *stmt, int column, bool hasRow)
{
    const auto &api = db::SQLite();
    db::TSQLiteField field;
    // The table name needs the engine's column metadata; an engine without it leaves it empty.
    if (api.sqlite3_column_table_name)
        field.tableName = db::EngineText(api.sqlite3_column_table_name(stmt, column));
    field.fieldName = db::EngineText(api.sqlite3_column_name(stmt, column));
    field.dataType = db::EngineText(api.sqlite3_column_decltype(stmt, column));
    // The class first: asking for the size converts the value to text. Without a row the
    // engine has no value to ask (and would record a range error on the connection).
    field.fieldType = hasRow ? api.sqlite3_column_type(stmt, column) : SQLITE_NULL;
    field.Size = hasRow ? api.sqlite3_column_bytes(stmt, column) : 0;
    if (field.dataType.isEmpty())
        field.dataType = db::StorageClassTypeName(field.fieldType);
    field.isBLOB = field.fieldType == SQLITE_BLOB || field.dataType.toUpper().contains(QLatin1String("BLOB"));
    if (field.dataType.contains(QLatin1Char('(')))
        field.Size = DeclaredSize(field.dataType);
    return field;
}

int TResultLayout::DeclaredSize(const QString &dataType)
{
    const qsizetype open = dataType.indexOf(QLatin1Char('('));
    const qsizetype close = dataType.indexOf(QLatin1Char(')'));
    if (open < 0 || close <= open)
        return 0;
    bool number = false;
    const int size = dataType.mid(open + 1, close - open - 1).trimmed().toInt(&number);
    return number ? size : 0;
}

int TResultLayout::ColumnWidth(const db::TSQLiteField &field, int textFieldDefaultSize)
{
    const QString &type = field.dataType;
    int width = field.Size + 1;
    if (width == 0)
        width = 50;
    width = std::max(width, 6);
    if (type.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0 || (type.isEmpty() && width < 50))
        width = textFieldDefaultSize;
    // Later matches win: a DATETIME column contains both "date" and "datetime".
    if (containsNoCase(type, "blob"))
        width = 6;
    if (containsNoCase(type, "int"))
        width = 12;
    if (containsNoCase(type, "date"))
        width = 22;
    if (containsNoCase(type, "datetime"))
        width = 25;
    if (containsNoCase(type, "double") || containsNoCase(type, "num"))
        width = 20;
    return std::max({width, int(field.fieldName.size()), int(type.size())});
}

bool TResultLayout::IsNumericType(const QString &dataType)
{
    for (const char *part : {"double", "float", "real", "int", "num"}) {
        if (containsNoCase(dataType, part))
            return true;
    }
    return false;
}

void TResultLayout::AppendCell(QString &line, const QString &value, int width, bool numeric)
{
    QString text = value;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const qsizetype length = text.size();
    if (length > width) {
        line += QStringView(text).left(std::max(width - 3, 0));
        line += QLatin1String("...");
        line += QLatin1String("  ");
        return;
    }
    const qsizetype padding = width - length;
    if (numeric) {
        line.resize(line.size() + padding, QLatin1Char(' '));
        line += text;
        line += QLatin1String("  ");
    } else {
        line += text;
        line.resize(line.size() + padding + 2, QLatin1Char(' '));
    }
}

void TResultLayout::Describe(sqlite3_stmt *stmt, bool hasRow)
{
    db::TSQLiteFieldInfo fields;
    const int count = db::SQLite().sqlite3_column_count(stmt);
    fields.reserve(count);
    for (int column = 0; column < count; ++column)
        fields.append(DescribeColumn(stmt, column, hasRow));
    SetFields(fields);
}

void TResultLayout::SetFields(const db::TSQLiteFieldInfo &fields)
{
    FFields = fields;
    computeLayout();
}

void TResultLayout::computeLayout()
{
    FWidths.clear();
    FNumeric.clear();
    FBlob.clear();
    FNamesLine.clear();
    FTypesLine.clear();
    FDashLine.clear();
    for (const db::TSQLiteField &field : FFields) {
        FWidths << ColumnWidth(field, FTextFieldDefaultSize);
        FNumeric << IsNumericType(field.dataType);
        FBlob << containsNoCase(field.dataType, "blob");
    }
    if (!TableLayout())
        return;
    for (qsizetype i = 0; i < FFields.size(); ++i) {
        AppendCell(FNamesLine, FFields[i].fieldName, FWidths[i], FNumeric[i]);
        AppendCell(FTypesLine, FFields[i].dataType, FWidths[i], FNumeric[i]);
    }
    FLineLength = FNamesLine.size();
    FDashLine = QString(FNamesLine.size(), QLatin1Char('-'));
}

QStringList TResultLayout::HeaderLines() const
{
    if (!TableLayout())
        return {};
    QStringList lines{FNamesLine};
    if (!db::TrimControl(FTypesLine).isEmpty())
        lines << FTypesLine;
    lines << FDashLine;
    return lines;
}

QString TResultLayout::ValueText(sqlite3_stmt *stmt, int column, bool blobColumn)
{
    const auto &api = db::SQLite();
    if (api.sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return QStringLiteral("(null)");
    if (blobColumn)
        return QStringLiteral("(BLOB)");
    return db::EngineText(api.sqlite3_column_text(stmt, column));
}

void TResultLayout::AppendTableRowUtf8(QByteArray &out, sqlite3_stmt *stmt) const
{
    const auto &api = db::SQLite();
    const int count = int(FFields.size());
    for (int column = 0; column < count; ++column) {
        const int width = FWidths[column];
        const bool numeric = FNumeric[column];
        // One call of the engine per cell where possible: each takes the connection's lock.
        // The text is null only for a NULL (or when the engine ran out of memory converting).
        const unsigned char *text = nullptr;
        if (FBlob[column] || !(text = api.sqlite3_column_text(stmt, column))) {
            if (api.sqlite3_column_type(stmt, column) == SQLITE_NULL) {
                appendAsciiCell(out, "(null)", width, numeric);
                continue;
            }
            if (FBlob[column]) {
                appendAsciiCell(out, "(BLOB)", width, numeric);
                continue;
            }
        }
        CellText cell;
        if (text && measureCell(text, width, cell)) {
            appendCellBytes(out, cell, width, numeric);
            continue;
        }
        QString line;
        AppendCell(line, db::EngineText(text), width, numeric);
        out += line.toUtf8();
    }
}

QString TResultLayout::FormatRow(sqlite3_stmt *stmt) const
{
    QString row;
    const int count = int(FFields.size());
    if (TableLayout()) {
        row.reserve(FLineLength);
        for (int column = 0; column < count; ++column)
            AppendCell(row, ValueText(stmt, column, FBlob[column]), FWidths[column], FNumeric[column]);
        return row;
    }
    for (int column = 0; column < count; ++column) {
        row += FFields[column].fieldName;
        row += QLatin1String(": ");
        row += ValueText(stmt, column, FBlob[column]);
        row += QLatin1Char('\n');
    }
    row += QLatin1Char('\n');
    return row;
}

} // namespace dorvel::workspace
