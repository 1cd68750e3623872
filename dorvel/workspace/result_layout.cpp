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

// True when the bytes are printable ASCII that EngineText and AppendCell would keep as they
// are: no control characters, no line breaks, no NUL, no blank to trim at either end.
bool isPlainAscii(const unsigned char *text, int size)
{
    if (size > 0 && (text[0] == ' ' || text[size - 1] == ' '))
        return false;
    for (int i = 0; i < size; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E)
            return false;
    }
    return true;
}

// A value of width bytes or fewer, aligned, two spaces after; a longer one cut ("...").
// Written into room made at the end of out: QByteArray's appends all take the general insert
// path, which costs more than the cell's text itself.
void appendAsciiCell(QByteArray &out, const char *text, qsizetype length, int width, bool numeric)
{
    const bool cut = length > width;
    const qsizetype shown = cut ? std::max(width - 3, 0) : length;
    const qsizetype total = cut ? shown + 5 : qsizetype(width) + 2;
    const qsizetype at = out.size();
    out.resize(at + total);
    char *p = out.data() + at;
    if (cut) {
        std::memcpy(p, text, size_t(shown));
        std::memcpy(p + shown, "...  ", 5);
        return;
    }
    const qsizetype padding = width - length;
    if (numeric) {
        std::memset(p, ' ', size_t(padding));
        std::memcpy(p + padding, text, size_t(length));
        std::memcpy(p + width, "  ", 2);
    } else {
        std::memcpy(p, text, size_t(length));
        std::memset(p + length, ' ', size_t(padding + 2));
    }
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
        if (api.sqlite3_column_type(stmt, column) == SQLITE_NULL) {
            appendAsciiCell(out, "(null)", 6, width, numeric);
            continue;
        }
        if (FBlob[column]) {
            appendAsciiCell(out, "(BLOB)", 6, width, numeric);
            continue;
        }
        const unsigned char *text = api.sqlite3_column_text(stmt, column);
        const int size = text ? api.sqlite3_column_bytes(stmt, column) : 0;
        if (text && isPlainAscii(text, size)) {
            appendAsciiCell(out, reinterpret_cast<const char *>(text), size, width, numeric);
            continue;
        }
        QString cell;
        AppendCell(cell, db::EngineText(text), width, numeric);
        out += cell.toUtf8();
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
