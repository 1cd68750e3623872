// The import core.
#include "data_importer.h"

#include "transfer_text.h"

#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

namespace dorvel::tools {

namespace {

// Binds one UTF-8 value as the literal that the import writes for it would read: "null" for an
// empty value, a text for text types and non-numbers, a number as the engine parses it.
// SQLITE_STATIC when the bytes stay in place until the statement has run.
void bindUtf8(sqlite3_stmt *stmt, int parameter, const QByteArray &value, bool textType,
              sqlite3_destructor_type lifetime = SQLITE_STATIC)
{
    const auto &api = db::SQLite();
    if (value.isEmpty()) {
        api.sqlite3_bind_null(stmt, parameter);
        return;
    }
    if (!textType && IsNumberText(QByteArrayView(value))) {
        bool whole = false;
        const qlonglong integer = value.toLongLong(&whole);
        if (whole) {
            api.sqlite3_bind_int64(stmt, parameter, integer);
            return;
        }
        bool real = false;
        const double number = value.toDouble(&real);
        if (real) {
            api.sqlite3_bind_double(stmt, parameter, number);
            return;
        }
    }
    api.sqlite3_bind_text(stmt, parameter, value.constData(), int(value.size()), lifetime);
}

// The same for a text held as QString: the engine copies it.
void bindText(sqlite3_stmt *stmt, int parameter, const QString &value, bool textType)
{
    bindUtf8(stmt, parameter, value.toUtf8(), textType, SQLITE_TRANSIENT);
}

bool inTransaction(sqlite3 *db)
{
    const auto &api = db::SQLite();
    return api.sqlite3_get_autocommit && api.sqlite3_get_autocommit(db) == 0;
}

} // namespace

TFieldMappings TDataImporter::DefaultMappings(const db::TSQLiteFieldInfo &fields, const QStringList &names)
{
    TFieldMappings mappings;
    for (const db::TSQLiteField &field : fields) {
        TFieldMapping mapping;
        for (const QString &name : names)
            if (name.compare(field.fieldName, Qt::CaseInsensitive) == 0)
                mapping.source = name;
        mappings << mapping;
    }
    return mappings;
}

bool TDataImporter::AnyMapped(const TFieldMappings &mappings)
{
    for (const TFieldMapping &mapping : mappings)
        if (!mapping.source.isEmpty())
            return true;
    return false;
}

QString TDataImporter::InsertStatement(sqlite3 *db, const TImportJob &job, QString &error)
{
    db::TSQLiteFieldInfo mapped;
    for (int i = 0; i < job.fields.size() && i < job.mappings.size(); ++i)
        if (!job.mappings[i].source.isEmpty())
            mapped << job.fields[i];
    if (mapped.isEmpty()) {
        error = QStringLiteral("No field is mapped to a source.");
        return {};
    }
    QString sql;
    db::BuildInsertSQL(db, job.schema, job.table, sql, false, mapped);
    QStringList marks;
    for (qsizetype i = 0; i < mapped.size(); ++i)
        marks << QStringLiteral("?");
    const qsizetype place = sql.indexOf(QLatin1String("%s"), 0, Qt::CaseInsensitive);
    if (place >= 0)
        sql.replace(place, 2, marks.join(QLatin1Char(',')));
    if (job.replace) {
        const qsizetype insert = sql.indexOf(QLatin1String("insert"), 0, Qt::CaseInsensitive);
        if (insert >= 0)
            sql.replace(insert, 6, QStringLiteral("insert or replace"));
    }
    return sql;
}

TImportResult TDataImporter::Run(sqlite3 *db, const TImportJob &job, TImportSource &source,
                                 const std::function<void(const QString &)> &message,
                                 const std::function<bool(std::int64_t)> &progress)
{
    TImportResult result;
    const auto &api = db::SQLite();
    const QString sql = InsertStatement(db, job, result.error);
    if (sql.isEmpty())
        return result;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (api.sqlite3_prepare_v2(db, utf8.constData(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
        result.error = db::EngineText(api.sqlite3_errmsg(db));
        return result;
    }

    // Per mapped field: its position in the table, its source column (-1: none or the counter)
    // and the counter's next value.
    struct Slot {
        int column;
        bool counter;
        std::int64_t next;
        bool textType;
    };
    QList<Slot> plan;
    for (int i = 0; i < job.fields.size() && i < job.mappings.size(); ++i) {
        const TFieldMapping &mapping = job.mappings[i];
        if (mapping.source.isEmpty())
            continue;
        plan << Slot{mapping.IsCounter() ? -1 : source.IndexOf(mapping.source), mapping.IsCounter(),
                     mapping.counterStart, IsImportTextType(job.fields[i].dataType)};
    }

    // Per-record statements in autocommit mode would sync the disk once per record.
    const bool ownTransaction = !inTransaction(db);
    if (ownTransaction)
        db::ExecSQL(db, QStringLiteral("BEGIN"));

    while (source.Next()) {
        for (int p = 0; p < plan.size(); ++p) {
            Slot &slot = plan[p];
            const int parameter = p + 1;
            if (slot.counter) {
                api.sqlite3_bind_int64(stmt, parameter, slot.next++);
            } else if (source.IsBinary(slot.column)) {
                const QByteArray bytes = source.Bytes(slot.column);
                if (bytes.isEmpty())
                    api.sqlite3_bind_null(stmt, parameter);
                else
                    api.sqlite3_bind_blob(stmt, parameter, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            } else if (const QByteArray *utf8 = source.Utf8(slot.column)) {
                bindUtf8(stmt, parameter, *utf8, slot.textType);
            } else {
                bindText(stmt, parameter, source.Text(slot.column), slot.textType);
            }
        }
        const int step = api.sqlite3_step(stmt);
        api.sqlite3_reset(stmt);
        if (step == SQLITE_DONE) {
            result.imported += api.sqlite3_changes(db);
        } else {
            ++result.failed;
            if (message)
                message(RecordErrorText(result.records, db::EngineText(api.sqlite3_errmsg(db))));
            // Some failures roll the whole transaction back; the records after them get a new one.
            if (ownTransaction && !inTransaction(db))
                db::ExecSQL(db, QStringLiteral("BEGIN"));
        }
        ++result.records;
        if (result.records % 10 == 0 && progress && !progress(result.records)) {
            result.stopped = true;
            break;
        }
    }
    api.sqlite3_finalize(stmt);
    if (result.error.isEmpty())
        result.error = source.ErrorText();
    if (ownTransaction && inTransaction(db) && db::ExecSQL(db, QStringLiteral("COMMIT")) < 0) {
        const QString failure = db::LastErrorText();
        db::ExecSQL(db, QStringLiteral("ROLLBACK"));
        result.error = failure;
        result.imported = 0;
    }
    if (message) {
        if (!result.error.isEmpty())
            message(QStringLiteral("ERROR: %1").arg(result.error));
        message(SummaryText(result.records, result.imported));
    }
    return result;
}

QString TDataImporter::RecordErrorText(std::int64_t record, const QString &error)
{
    return QStringLiteral("ERROR: Record #%1: %2").arg(record).arg(error);
}

QString TDataImporter::ProgressText(std::int64_t records)
{
    return QStringLiteral("Import in progress...please wait...%1 records processed").arg(records);
}

QString TDataImporter::SummaryText(std::int64_t records, std::int64_t imported)
{
    return QStringLiteral("%1/%2 records processed/imported").arg(records).arg(imported);
}

} // namespace dorvel::tools
