// The export core.
#include "data_exporter.h"

#include "transfer_text.h"

#include "atomic_file.h"

#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"
#include "text_helpers.h"

namespace dorvel::tools {

namespace {

constexpr qsizetype FlushSize = 1 << 20;
constexpr std::int64_t ProgressEvery = 500;

QByteArrayView cellBytes(const db::SQLiteEntryPoints &api, sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(api.sqlite3_column_text(stmt, column));
    return text ? QByteArrayView(text, api.sqlite3_column_bytes(stmt, column)) : QByteArrayView();
}

QByteArrayView blobBytes(const db::SQLiteEntryPoints &api, sqlite3_stmt *stmt, int column)
{
    const auto *bytes = static_cast<const char *>(api.sqlite3_column_blob(stmt, column));
    return bytes ? QByteArrayView(bytes, api.sqlite3_column_bytes(stmt, column)) : QByteArrayView();
}

// A name in the script: as it stands when it is a plain identifier, else quoted, so a name with
// blanks or quotes still gives a statement that runs.
QString scriptName(const QString &name)
{
    bool plain = !name.isEmpty() && !name[0].isDigit();
    for (const QChar c : name)
        plain = plain && c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    return plain ? name : db::QuoteIdentifier(name);
}

void appendSqlLiteral(QByteArray &out, QByteArrayView value)
{
    out.append('\'');
    for (const char c : value) {
        if (c == '\'')
            out.append('\'');
        out.append(c);
    }
    out.append('\'');
}

// Collects the output and hands it to the file in large parts.
class TOutput {
public:
    explicit TOutput(workspace::TAtomicFileWriter &file, bool systemCodePage)
        : FFile(file), FConvert(systemCodePage && !SystemCodePageIsUtf8())
    {
        FBuffer.reserve(FlushSize + 4096);
    }
    QByteArray &buffer() { return FBuffer; }
    // Ends a line (the buffer holds whole lines of UTF-8 from FLineStart).
    bool endLine()
    {
        FBuffer.append("\r\n");
        if (FConvert) {
            const QByteArray line = ToSystemCodePage(QString::fromUtf8(FBuffer.sliced(FLineStart)));
            FBuffer.truncate(FLineStart);
            FBuffer.append(line);
        }
        FLineStart = FBuffer.size();
        return FBuffer.size() < FlushSize || flush();
    }
    bool flush()
    {
        const bool ok = FFile.Write(FBuffer);
        FBuffer.clear();
        FLineStart = 0;
        return ok;
    }

private:
    workspace::TAtomicFileWriter &FFile;
    bool FConvert;
    QByteArray FBuffer;
    qsizetype FLineStart = 0;
};

void writeHeader(TOutput &out, const TExportColumns &columns, const TExportSettings &settings)
{
    QByteArray &line = out.buffer();
    if (settings.type == etCSV) {
        bool first = true;
        for (const TExportColumn &column : columns) {
            if (column.dataType.contains(QLatin1String("BLOB"), Qt::CaseInsensitive))
                continue;
            if (!first)
                line.append(settings.separator);
            // A name is quoted only when it holds the separator, a quote or a line break, so the
            // import finds its column again; plain names stay as they are.
            AppendCsvField(line, column.fieldName.toUtf8(), settings.separator, true, false);
            first = false;
        }
        out.endLine();
    } else if (settings.type == etXML) {
        line.append("\xEF\xBB\xBF");
        for (const char *text : {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>",
                                 "<DATAPACKET Version=\"2.0\">", "<METADATA>", "<FIELDS>"}) {
            line.append(text);
            out.endLine();
        }
        for (const TExportColumn &column : columns) {
            QString attributes = QStringLiteral("fieldtype=\"%1\"").arg(column.xmlType);
            if (column.isBLOB)
                attributes += QLatin1String(" SUBTYPE=\"Binary\"");
            else if (column.xmlType.compare(QLatin1String("string"), Qt::CaseInsensitive) == 0)
                attributes += QLatin1String(" WIDTH=\"1024\" ");
            line.append(QStringLiteral("<FIELD attrname=\"%1\" %2/>")
                            .arg(XmlValueText(column.fieldName, QLocale::c()), attributes)
                            .toUtf8());
            out.endLine();
        }
        for (const char *text : {"</FIELDS>", "</METADATA>", "<ROWDATA>"}) {
            line.append(text);
            out.endLine();
        }
    }
}

void writeFooter(TOutput &out, const TExportSettings &settings)
{
    if (settings.type != etXML)
        return;
    out.buffer().append("</ROWDATA>");
    out.endLine();
    out.buffer().append("</DATAPACKET>");
    out.endLine();
}

// What the rows need to know of each column, worked out once instead of per cell.
struct TColumnRules {
    bool blobType = false;   // the declared type contains "BLOB" (any case)
    bool textType = false;   // IsExportTextType
};

QList<TColumnRules> columnRules(const TExportColumns &columns)
{
    QList<TColumnRules> rules;
    for (const TExportColumn &column : columns)
        rules << TColumnRules{column.dataType.contains(QLatin1String("BLOB"), Qt::CaseInsensitive),
                              IsExportTextType(column.dataType)};
    return rules;
}

bool writeRow(TOutput &out, sqlite3_stmt *stmt, const TExportColumns &columns, const QList<TColumnRules> &rules,
              const TExportSettings &settings, const QByteArray &sqlPrefix)
{
    const auto &api = db::SQLite();
    QByteArray &line = out.buffer();
    switch (settings.type) {
    case etCSV: {
        bool first = true;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (rules[i].blobType)
                continue;
            if (!first)
                line.append(settings.separator);
            AppendCsvField(line, cellBytes(api, stmt, columns[i].index), settings.separator, settings.quoteStrings,
                           rules[i].textType);
            first = false;
        }
        break;
    }
    case etSQL: {
        line.append(sqlPrefix);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const TExportColumn &column = columns[i];
            if (i > 0)
                line.append(',');
            const int type = api.sqlite3_column_type(stmt, column.index);
            if (type == SQLITE_NULL) {
                line.append("null");
            } else if (type == SQLITE_BLOB || rules[i].blobType) {
                line.append("X'");
                line.append(QByteArrayView(blobBytes(api, stmt, column.index)).toByteArray().toHex().toUpper());
                line.append('\'');
            } else {
                const QByteArrayView value = cellBytes(api, stmt, column.index);
                if (!rules[i].textType && IsNumberText(value))
                    line.append(value);
                else
                    appendSqlLiteral(line, value);
            }
        }
        line.append(");");
        break;
    }
    case etXML: {
        QString row = QStringLiteral("<ROW ");
        for (const TExportColumn &column : columns) {
            row += XmlValueText(column.fieldName, QLocale::c());
            row += QLatin1String("=\"");
            if (column.isBLOB)
                row += QString::fromLatin1(Base64Lines(blobBytes(api, stmt, column.index)));
            else
                row += XmlValueText(QString::fromUtf8(cellBytes(api, stmt, column.index)), settings.locale);
            row += QLatin1String("\" ");
        }
        line.append(row.trimmed().toUtf8());
        line.append(" />");
        break;
    }
    }
    return out.endLine();
}

} // namespace

bool TDataExporter::ReadColumns(sqlite3 *db, const QString &sql, TExportColumns &columns)
{
    columns.clear();
    const auto &api = db::SQLite();
    sqlite3_stmt *stmt = nullptr;
    db::PrepareSQL(db, sql, stmt);
    if (!stmt)
        return false;
    const bool hasRow = api.sqlite3_step(stmt) == SQLITE_ROW;
    for (int i = 0, count = api.sqlite3_column_count(stmt); i < count; ++i) {
        TExportColumn column;
        column.index = i;
        column.fieldName = db::EngineText(api.sqlite3_column_name(stmt, i));
        if (column.fieldName.isEmpty())
            continue;
        column.dataType = db::EngineText(api.sqlite3_column_decltype(stmt, i));
        column.xmlType = db::XMLTypeName(column.dataType);
        column.isBLOB = column.dataType.contains(QLatin1String("BLOB"))
                        || (hasRow && api.sqlite3_column_type(stmt, i) == SQLITE_BLOB);
        columns << column;
    }
    db::FinalizeSQL(stmt);
    return hasRow;
}

QString TDataExporter::Extension(TExportType type)
{
    switch (type) {
    case etSQL: return QStringLiteral(".sql");
    case etXML: return QStringLiteral(".xml");
    case etCSV: break;
    }
    return QStringLiteral(".csv");
}

QString TDataExporter::ExportedRowsText(std::int64_t rows)
{
    return QStringLiteral("Exported rows: %1").arg(rows);
}

TExportResult TDataExporter::Run(sqlite3 *db, const QString &sql, const TExportColumns &columns,
                                 const TExportSettings &settings, const QString &path,
                                 const std::function<bool(std::int64_t)> &progress)
{
    TExportResult result;
    const auto &api = db::SQLite();
    workspace::TAtomicFileWriter file;
    if (!file.Open(path)) {
        result.error = file.ErrorText();
        return result;
    }
    TOutput out(file, settings.type != etXML);
    writeHeader(out, columns, settings);

    QByteArray sqlPrefix;
    if (settings.type == etSQL) {
        QStringList names;
        for (const TExportColumn &column : columns)
            names << scriptName(column.fieldName);
        sqlPrefix = QStringLiteral("insert into %1 (%2) values (")
                        .arg(scriptName(settings.table), names.join(QLatin1Char(',')))
                        .toUtf8();
    }

    sqlite3_stmt *stmt = nullptr;
    db::PrepareSQL(db, sql, stmt);
    if (!stmt)
        result.error = db::EngineText(api.sqlite3_errmsg(db));
    const QList<TColumnRules> rules = columnRules(columns);
    bool ok = true;
    while (stmt && ok) {
        const int step = api.sqlite3_step(stmt);
        if (step != SQLITE_ROW) {
            if (step != SQLITE_DONE)
                result.error = db::EngineText(api.sqlite3_errmsg(db));
            break;
        }
        ok = writeRow(out, stmt, columns, rules, settings, sqlPrefix);
        ++result.rows;
        if (progress && result.rows % ProgressEvery == 0 && !progress(result.rows)) {
            result.stopped = true;
            break;
        }
    }
    db::FinalizeSQL(stmt);
    if (result.stopped)
        return result; // the temporary file goes, the chosen file stays as it was
    writeFooter(out, settings);
    if (ok)
        ok = out.flush() && file.Commit();
    if (!ok) {
        result.error = file.ErrorText();
        return result;
    }
    result.written = true;
    if (progress)
        progress(result.rows);
    return result;
}

} // namespace dorvel::tools
