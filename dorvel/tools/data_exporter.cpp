// The export core.
#include "data_exporter.h"

#include "export_writers.h"

#include "atomic_file.h"

#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

namespace dorvel::tools {

namespace {

// Progress is reported at rows 500, 1000, 1500 and so on.
constexpr std::int64_t ProgressEvery = 500;

} // namespace

bool TDataExporter::ReadColumns(sqlite3 *db, const QString &sql, TExportColumns &columns, QString *error)
{
    columns.clear();
    if (error)
        error->clear();
    const auto &api = db::SQLite();
    sqlite3_stmt *stmt = nullptr;
    // A failed prepare leaves stmt null.
    db::PrepareSQL(db, sql, stmt);
    if (!stmt) {
        if (error && db)
            *error = db::EngineText(api.sqlite3_errmsg(db));
        return false;
    }
    const int step = api.sqlite3_step(stmt);
    const bool hasRow = step == SQLITE_ROW;
    // A statement that ends with no row leaves error empty, so NothingToDo shows only the fixed
    // text.
    if (error && step != SQLITE_ROW && step != SQLITE_DONE)
        *error = db::EngineText(api.sqlite3_errmsg(db));
    // Columns come from the prepared statement, so they are listed even when there is no row or
    // the first step failed.
    for (int i = 0, count = api.sqlite3_column_count(stmt); i < count; ++i) {
        TExportColumn column;
        column.index = i;
        // The name exactly: a name with blanks at its ends must come back with them.
        column.fieldName = QString::fromUtf8(api.sqlite3_column_name(stmt, i));
        column.dataType = db::EngineText(api.sqlite3_column_decltype(stmt, i));
        column.xmlType = db::XMLTypeName(column.dataType);
        // Any declared type containing BLOB counts, for example "LONGBLOB"; an expression column,
        // with its empty type, never does.
        column.isBLOB = column.dataType.contains(QLatin1String("BLOB"), Qt::CaseInsensitive);
        columns << column;
    }
    db::FinalizeSQL(stmt);
    return hasRow;
}

QString TDataExporter::NothingToDo(const QString &error)
{
    return error.isEmpty() ? QLatin1String(NothingToDoText) : QLatin1String(NothingToDoText) + QLatin1Char('\n') + error;
}

QString TDataExporter::Extension(TExportType type)
{
    switch (type) {
    case etSQL: return QStringLiteral(".sql");
    case etXML: return QStringLiteral(".xml");
    case etCSV: break;
    }
    // etCSV and any value outside the enum get ".csv".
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
    // The writer is made before the statement is prepared, from the columns the caller passes in.
    const std::unique_ptr<TExportWriter> writer = TExportWriter::Make(db, columns, settings);
    sqlite3_stmt *stmt = nullptr;
    db::PrepareSQL(db, sql, stmt);
    if (!stmt) {
        result.error = db::EngineText(api.sqlite3_errmsg(db));
        return result;
    }
    workspace::TAtomicFileWriter file;
    TExportOutput out(file, settings.type != etXML);
    // Without a commit the temporary file goes and path keeps what it held.
    const auto fail = [&](const QString &error) {
        db::FinalizeSQL(stmt);
        result.error = error;
        return result;
    };
    if (!file.Open(path))
        return fail(file.ErrorText());
    QString error;
    // A writer that sets no error of its own falls back to the output's error.
    if (!writer->Begin(out, error))
        return fail(error.isEmpty() ? out.ErrorText() : error);
    while (true) {
        const int step = api.sqlite3_step(stmt);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW)
            return fail(db::EngineText(api.sqlite3_errmsg(db)));
        if (!writer->Row(out, stmt))
            return fail(out.ErrorText());
        ++result.rows;
        // Example: with 1200 rows, progress sees 500 and 1000 during the loop; a false answer
        // marks the result stopped with an empty error.
        if (progress && result.rows % ProgressEvery == 0 && !progress(result.rows)) {
            result.stopped = true;
            return fail(QString());
        }
    }
    db::FinalizeSQL(stmt);
    // The writer's closing part and the flush must both succeed before the temporary file replaces
    // path.
    if (!writer->End(out) || !out.flush())
        return fail(out.ErrorText());
    if (!file.Commit())
        return fail(file.ErrorText());
    result.written = true;
    // A final call reports the full row count; its answer is ignored because the file is already
    // in place.
    if (progress)
        progress(result.rows);
    return result;
}

} // namespace dorvel::tools
