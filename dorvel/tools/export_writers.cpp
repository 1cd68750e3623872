// The export's file formats.
#include "export_writers.h"

#include "transfer_text.h"
#include "transfer_values.h"

#include "atomic_file.h"

#include "sql_text.h"
#include "sqlite_library.h"

#include <QSet>

#include <charconv>
#include <cmath>
#include <cstring>

namespace dorvel::tools {

namespace {

// Output is buffered up to 1 << 20 = 1048576 bytes before endLine hands it to the file;
// TExportOutput reserves 4096 bytes more so the line that crosses the limit usually fits without
// reallocating.
constexpr qsizetype FlushSize = 1 << 20;

// sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of the text
// form. A null pointer (a NULL value) gives an empty view.
QByteArrayView textBytes(sqlite3_stmt *stmt, int column)
{
    const auto &api = db::SQLite();
    const auto *text = reinterpret_cast<const char *>(api.sqlite3_column_text(stmt, column));
    return text ? QByteArrayView(text, api.sqlite3_column_bytes(stmt, column)) : QByteArrayView();
}

// SQLite returns a null pointer for a zero-length blob, which becomes an empty view here.
QByteArrayView blobBytes(sqlite3_stmt *stmt, int column)
{
    const auto &api = db::SQLite();
    const auto *bytes = static_cast<const char *>(api.sqlite3_column_blob(stmt, column));
    return bytes ? QByteArrayView(bytes, api.sqlite3_column_bytes(stmt, column)) : QByteArrayView();
}

// ---- CSV ------------------------------------------------------------------------------------

// No types in CSV: an unquoted empty field is NULL, an unquoted X'...' a BLOB, a number text a
// number where the column's affinity makes it one; so texts that would read as any of these are
// enclosed in double quotes, which keeps them texts.
class TCsvWriter : public TExportWriter {
public:
    // Both per-column lists are filled once, in column order; Row indexes them with the same i it
    // uses for FColumns.
    TCsvWriter(const TExportColumns &columns, const TExportSettings &settings)
        : FColumns(columns), FSeparator(settings.separator)
    {
        for (const TExportColumn &column : columns) {
            FAlwaysQuote << (settings.quoteStrings && IsExportTextType(column.dataType));
            FAffinity << ColumnAffinity(column.dataType);
        }
    }
    bool Begin(TExportOutput &out, QString &) override
    {
        // Header names are passed with enclose false, so their quoting is left to AppendCsvField
        // alone.
        QByteArray &line = out.buffer();
        for (qsizetype i = 0; i < FColumns.size(); ++i) {
            if (i > 0)
                line.append(FSeparator);
            AppendCsvField(line, FColumns[i].fieldName.toUtf8(), FSeparator, false);
        }
        return out.endLine();
    }
    bool Row(TExportOutput &out, sqlite3_stmt *stmt) override
    {
        const auto &api = db::SQLite();
        QByteArray &line = out.buffer();
        for (qsizetype i = 0; i < FColumns.size(); ++i) {
            if (i > 0)
                line.append(FSeparator);
            const int index = FColumns[i].index;
            switch (api.sqlite3_column_type(stmt, index)) {
            // A NULL writes nothing between separators; three columns with a NULL in the middle
            // give "1,,3".
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                line.append(textBytes(stmt, index));
                break;
            case SQLITE_FLOAT:
                line.append(RealText(api.sqlite3_column_double(stmt, index)));
                break;
            case SQLITE_BLOB:
                line.append(BlobLiteral(blobBytes(stmt, index)));
                break;
            default: {
                const QByteArrayView text = textBytes(stmt, index);
                // For example, "12" is enclosed in an INTEGER column so that it reads back as
                // text, but not in a TEXT column. An empty text is always enclosed so that it is
                // not read back as NULL.
                const bool enclose = FAlwaysQuote[i] || text.isEmpty() || IsBlobLiteral(text)
                                     || (FAffinity[i] != afText && IsNumberText(text));
                AppendCsvField(line, text, FSeparator, enclose);
                break;
            }
            }
        }
        return out.endLine();
    }

private:
    const TExportColumns &FColumns;
    char FSeparator;
    QList<bool> FAlwaysQuote;
    QList<TAffinity> FAffinity;
};

// ---- SQL ------------------------------------------------------------------------------------

// True when the engine's text-to-real conversion turns text into exactly value.
bool readsBackAs(sqlite3_stmt *check, const QByteArray &text, double value)
{
    const auto &api = db::SQLite();
    // SQLITE_STATIC is enough here because text lives until the reset below, which runs before the
    // function returns.
    api.sqlite3_bind_text(check, 1, text.constData(), int(text.size()), SQLITE_STATIC);
    bool same = false;
    if (api.sqlite3_step(check) == SQLITE_ROW) {
        const double back = api.sqlite3_column_double(check, 0);
        // Bits are compared instead of using ==, so 0.0 and -0.0 count as different and the sign
        // of zero must survive the round trip.
        same = std::memcmp(&back, &value, sizeof value) == 0;
    }
    api.sqlite3_reset(check);
    return same;
}

QByteArray realLiteral(sqlite3_stmt *check, double value)
{
    const QByteArray text = RealText(value);
    // Infinities are returned as their text without a check, and so is every value when the check
    // statement could not be prepared.
    if (std::isinf(value) || !check || readsBackAs(check, text, value))
        return text;
    // More digits than the shortest often lead the engine's conversion to the right double.
    for (int digits = 17; digits <= 20; ++digits) {
        char buffer[64];
        // A precision of digits - 1 in scientific form gives exactly digits significant digits; 17
        // gives one digit before the point and 16 after it.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
        const QByteArray longer(buffer, written.ptr - buffer);
        if (readsBackAs(check, longer, value))
            return longer;
    }
    // value = m * 2^e with an odd integer m of at most 53 bits; every step of the product or
    // quotient is a double itself, so nothing is rounded.
    int exponent = 0;
    // frexp gives a fraction in [0.5, 1), and ldexp by 53 turns it into an exact integer. For 3.0
    // that is 0.75 with exponent 2, so mantissa 3 * 2^51 and exponent -51; halving 51 times leaves
    // 3 with exponent 0, giving "(cast(3 as real)".
    std::int64_t mantissa = std::int64_t(std::ldexp(std::frexp(value, &exponent), 53));
    exponent -= 53;
    while (mantissa != 0 && mantissa % 2 == 0) {
        mantissa /= 2;
        ++exponent;
    }
    QByteArray expression = "(cast(" + QByteArray::number(qlonglong(mantissa)) + " as real)";
    // Each factor is at most 2^62 so that it fits in a qlonglong; an exponent of 100 becomes *2^62
    // followed by *2^38.
    for (; exponent > 0; exponent -= qMin(exponent, 62))
        expression += '*' + QByteArray::number(qlonglong(1) << qMin(exponent, 62));
    // Negative exponents divide in the same way; -70 becomes /2^62 followed by /2^8.
    for (; exponent < 0; exponent += qMin(-exponent, 62))
        expression += '/' + QByteArray::number(qlonglong(1) << qMin(-exponent, 62));
    return expression + ')';
}

void appendQuoted(QByteArray &out, QByteArrayView text)
{
    // Only single quotes are doubled, so it's becomes 'it''s'; every other byte is copied
    // unchanged.
    out.append('\'');
    for (const char c : text) {
        if (c == '\'')
            out.append('\'');
        out.append(c);
    }
    out.append('\'');
}

class TSqlWriter : public TExportWriter {
public:
    TSqlWriter(sqlite3 *db, const TExportColumns &columns, const TExportSettings &settings)
    {
        // The table's generated columns are computed, never inserted: a script that names them
        // could not run.
        const QStringList generated = generatedColumns(db, settings.table);
        // Columns are matched by name, so a generated column is left out of both the column list
        // and the values.
        for (const TExportColumn &column : columns)
            if (!generated.contains(column.fieldName))
                FColumns << column;
        // Names always quoted: keywords and names with blanks, quotes or "%" run as they are.
        QStringList names;
        for (const TExportColumn &column : FColumns)
            names << db::QuoteIdentifier(column.fieldName);
        FPrefix = QStringLiteral("insert into %1 (%2) values (")
                      .arg(db::QuoteIdentifier(settings.table), names.join(QLatin1Char(',')))
                      .toUtf8();
        // One check statement serves every real in the export. If prepare fails, FCheck stays null
        // and realLiteral falls back to the plain text.
        db::SQLite().sqlite3_prepare_v2(db, "select cast(?1 as real)", -1, &FCheck, nullptr);
    }
    ~TSqlWriter() override
    {
        if (FCheck)
            db::SQLite().sqlite3_finalize(FCheck);
    }
    // The script has no lines before the first insert.
    bool Begin(TExportOutput &, QString &) override { return true; }
    bool Row(TExportOutput &out, sqlite3_stmt *stmt) override
    {
        const auto &api = db::SQLite();
        QByteArray &line = out.buffer();
        line.append(FPrefix);
        for (qsizetype i = 0; i < FColumns.size(); ++i) {
            if (i > 0)
                line.append(',');
            const int index = FColumns[i].index;
            switch (api.sqlite3_column_type(stmt, index)) {
            case SQLITE_NULL: line.append("null"); break;
            case SQLITE_INTEGER: line.append(textBytes(stmt, index)); break;
            case SQLITE_FLOAT: line.append(realLiteral(FCheck, api.sqlite3_column_double(stmt, index))); break;
            case SQLITE_BLOB: line.append(BlobLiteral(blobBytes(stmt, index))); break;
            // Text goes through SqlTextLiteral, so NUL characters and non-UTF-8 bytes still come
            // back as the same bytes.
            default: line.append(SqlTextLiteral(textBytes(stmt, index))); break;
            }
        }
        line.append(");");
        return out.endLine();
    }

private:
    static QStringList generatedColumns(sqlite3 *db, const QString &table)
    {
        QStringList names;
        sqlite3_stmt *stmt = nullptr;
        const auto &api = db::SQLite();
        if (api.sqlite3_prepare_v2(db, "select name from pragma_table_xinfo(?1) where hidden in (2, 3)", -1, &stmt,
                                   nullptr)
            == SQLITE_OK) {
            const QByteArray name = table.toUtf8();
            api.sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            while (api.sqlite3_step(stmt) == SQLITE_ROW)
                names << db::NameText(api.sqlite3_column_text(stmt, 0));
        }
        // Finalize also runs when prepare failed; sqlite3_finalize on a null statement does
        // nothing.
        api.sqlite3_finalize(stmt);
        return names;
    }

    TExportColumns FColumns;
    QByteArray FPrefix;
    sqlite3_stmt *FCheck = nullptr;
};

// ---- XML data packet --------------------------------------------------------------------------

// A column name that can stand as an attribute name of the rows as it is: ASCII letters, digits,
// "_" and "-", not beginning with a digit or "-", not beginning with "xml" (reserved), no ".".
bool isPlainAttributeName(const QString &name)
{
    // The "xml" prefix is refused in any case, so "XmlData" is not a plain name either.
    if (name.isEmpty() || name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '-';
        // The first character must be a letter or "_", and later ones may also be digits or "-":
        // "2nd" and "a.b" fail, "a-b" passes.
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

class TXmlWriter : public TExportWriter {
public:
    explicit TXmlWriter(const TExportColumns &columns) : FColumns(columns)
    {
        for (const TExportColumn &column : columns)
            FAffinity << ColumnAffinity(column.dataType);
    }
    bool Begin(TExportOutput &out, QString &error) override
    {
        if (!attributeNames(error))
            return false;
        QByteArray &line = out.buffer();
        // The bytes EF BB BF are the UTF-8 byte-order mark that opens the file.
        line.append("\xEF\xBB\xBF");
        for (const char *text : {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>",
                                 "<DATAPACKET Version=\"2.0\">", "<METADATA>", "<FIELDS>"}) {
            line.append(text);
            out.endLine();
        }
        for (qsizetype i = 0; i < FColumns.size(); ++i) {
            const TExportColumn &column = FColumns[i];
            line.append("<FIELD attrname=\"");
            line.append(FNames[i]);
            line.append('"');
            // fieldname is written only when the attribute name differs, so that the import can
            // still recover the real column name.
            if (FNames[i] != column.fieldName.toUtf8()) {
                line.append(" fieldname=\"");
                AppendXmlText(line, column.fieldName.toUtf8());
                line.append('"');
            }
            line.append(" fieldtype=\"");
            line.append(column.xmlType.toUtf8());
            line.append('"');
            // Binary columns get SUBTYPE, and string fields a fixed WIDTH of 1024.
            if (column.isBLOB)
                line.append(" SUBTYPE=\"Binary\"");
            else if (column.xmlType.compare(QLatin1String("string"), Qt::CaseInsensitive) == 0)
                line.append(" WIDTH=\"1024\" ");
            line.append("/>");
            out.endLine();
        }
        // The packet marks the classes of its values (see Row); older packets do not.
        for (const char *text : {"</FIELDS>", "<PARAMS VALUECLASSES=\"1\"/>", "</METADATA>", "<ROWDATA>"}) {
            line.append(text);
            out.endLine();
        }
        return true;
    }
    // A NULL leaves its attribute out. A value whose class the import would not find from the
    // field and the text carries a mark NAME.class="integer", "real", "text", "blob" or
    // "text64" (a text that XML cannot hold, in Base64 of its bytes).
    bool Row(TExportOutput &out, sqlite3_stmt *stmt) override
    {
        const auto &api = db::SQLite();
        QByteArray &line = out.buffer();
        line.append("<ROW");
        for (qsizetype i = 0; i < FColumns.size(); ++i) {
            const int index = FColumns[i].index;
            const int type = api.sqlite3_column_type(stmt, index);
            if (type == SQLITE_NULL)
                continue;
            const bool binary = FColumns[i].isBLOB;
            const char *mark = nullptr;
            line.append(' ');
            line.append(FNames[i]);
            line.append("=\"");
            switch (type) {
            case SQLITE_INTEGER:
                line.append(textBytes(stmt, index));
                // An integer in a binary or text-affinity column would otherwise read back in that
                // column's class, so it carries a mark.
                mark = binary || FAffinity[i] == afText ? "integer" : nullptr;
                break;
            case SQLITE_FLOAT:
                line.append(RealText(api.sqlite3_column_double(stmt, index)));
                mark = binary || FAffinity[i] == afText ? "real" : nullptr;
                break;
            case SQLITE_BLOB:
                line.append(Base64Lines(blobBytes(stmt, index)));
                // A blob needs a mark only outside binary columns, where Base64 text would
                // otherwise read back as text.
                mark = binary ? nullptr : "blob";
                break;
            default: {
                const QByteArrayView text = textBytes(stmt, index);
                // Text that XML cannot hold is written as Base64 of its raw bytes and marked
                // text64, so its bytes survive.
                if (!IsXmlText(text)) {
                    line.append(Base64Lines(text));
                    mark = "text64";
                } else {
                    AppendXmlText(line, text);
                    // Text that looks like a number is marked in a non-text column, where it would
                    // otherwise read back as a number.
                    mark = binary || (FAffinity[i] != afText && IsNumberText(text)) ? "text" : nullptr;
                }
                break;
            }
            }
            line.append('"');
            if (mark) {
                line.append(' ');
                line.append(FNames[i]);
                line.append(".class=\"");
                line.append(mark);
                line.append('"');
            }
        }
        line.append(" />");
        return out.endLine();
    }
    bool End(TExportOutput &out) override
    {
        // The ROWDATA and DATAPACKET elements opened in Begin are closed here, in reverse order.
        out.buffer().append("</ROWDATA>");
        out.endLine();
        out.buffer().append("</DATAPACKET>");
        return out.endLine();
    }

private:
    // The rows' attribute names: the column's name where it can be one and is not taken, else
    // F and the column's position (with "_" added while taken); fieldname then holds the name.
    bool attributeNames(QString &error)
    {
        FNames.clear();
        QSet<QString> taken;
        QList<bool> plain;
        for (const TExportColumn &column : FColumns) {
            if (!IsXmlText(column.fieldName.toUtf8())) {
                error = QStringLiteral("The column name \"%1\" holds characters that an XML data packet cannot "
                                       "hold; export it under another name (select ... as name).")
                            .arg(column.fieldName);
                return false;
            }
            // The first column with a given plain name keeps it; a later column with the same name
            // gets an F name.
            plain << (isPlainAttributeName(column.fieldName) && !taken.contains(column.fieldName));
            if (plain.last())
                taken << column.fieldName;
        }
        for (qsizetype i = 0; i < FColumns.size(); ++i) {
            QString name = FColumns[i].fieldName;
            if (!plain[i]) {
                // For columns "a", "a" and "F2", "F2" is already taken as a plain name, so the
                // second "a" becomes "F2_".
                name = QStringLiteral("F%1").arg(i + 1);
                while (taken.contains(name))
                    name += QLatin1Char('_');
                taken << name;
            }
            FNames << name.toUtf8();
        }
        return true;
    }

    const TExportColumns &FColumns;
    QList<TAffinity> FAffinity;
    QList<QByteArray> FNames;
};

} // namespace

TExportOutput::TExportOutput(workspace::TAtomicFileWriter &file, bool systemCodePage)
    : FFile(file), FConvert(systemCodePage && !SystemCodePageIsUtf8())
{
    FBuffer.reserve(FlushSize + 4096);
}

bool TExportOutput::endLine()
{
    FBuffer.append("\r\n");
    if (FConvert) {
        // Only the line made since FLineStart is converted; earlier lines in the buffer are
        // already in the target encoding.
        const QByteArrayView utf8 = QByteArrayView(FBuffer).sliced(FLineStart);
        const QString text = QString::fromUtf8(utf8);
        const QByteArray line = ToSystemCodePage(text);
        // The line is refused when its bytes are not UTF-8, or when converting back from the code
        // page does not give the same text, so no value is written changed.
        if (!IsUtf8(utf8) || FromSystemCodePage(line) != text) {
            FError = QStringLiteral("A value cannot be written in the system code page without change.");
            return false;
        }
        FBuffer.truncate(FLineStart);
        FBuffer.append(line);
    }
    // The next line starts after this line's CR LF.
    FLineStart = FBuffer.size();
    // Lines collect until the buffer reaches FlushSize, so the file receives parts of about 1 MiB;
    // whatever remains at the end waits for an explicit flush.
    return FBuffer.size() < FlushSize || flush();
}

bool TExportOutput::flush()
{
    const bool ok = FFile.Write(FBuffer);
    // The buffer is cleared even when the write fails, so the same bytes are never written twice.
    FBuffer.clear();
    FLineStart = 0;
    // A conversion error set earlier is kept rather than replaced by the file's error text.
    if (!ok && FError.isEmpty())
        FError = FFile.ErrorText();
    return ok;
}

std::unique_ptr<TExportWriter> TExportWriter::Make(sqlite3 *db, const TExportColumns &columns,
                                                   const TExportSettings &settings)
{
    // etCSV, and any type not matched above, falls through to the CSV writer.
    switch (settings.type) {
    case etSQL: return std::make_unique<TSqlWriter>(db, columns, settings);
    case etXML: return std::make_unique<TXmlWriter>(columns);
    case etCSV: break;
    }
    return std::make_unique<TCsvWriter>(columns, settings);
}

QByteArray SqlRealLiteral(sqlite3 *db, double value)
{
    sqlite3_stmt *check = nullptr;
    // Each call prepares and finalizes its own check statement; a failed prepare leaves check
    // null, and realLiteral then returns the plain text.
    db::SQLite().sqlite3_prepare_v2(db, "select cast(?1 as real)", -1, &check, nullptr);
    const QByteArray literal = realLiteral(check, value);
    if (check)
        db::SQLite().sqlite3_finalize(check);
    return literal;
}

QByteArray SqlTextLiteral(QByteArrayView bytes)
{
    // Bytes that are not UTF-8 are written as a blob cast to text, so the same bytes come back.
    if (!IsUtf8(bytes))
        return "cast(" + BlobLiteral(bytes) + " as text)";
    QByteArray literal;
    qsizetype from = 0;
    // The loop splits the bytes at each NUL: the bytes a, NUL, b become 'a'||char(0)||'b', and a
    // leading NUL gives ''||char(0)||... .
    for (qsizetype nul = bytes.indexOf('\0'); nul >= 0; nul = bytes.indexOf('\0', from)) {
        appendQuoted(literal, bytes.sliced(from, nul - from));
        literal.append("||char(0)||");
        from = nul + 1;
    }
    appendQuoted(literal, bytes.sliced(from));
    return literal;
}

} // namespace dorvel::tools
