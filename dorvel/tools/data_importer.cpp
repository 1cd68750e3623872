// The import core.
#include "data_importer.h"

#include "transfer_text.h"
#include "transfer_values.h"

#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

namespace dorvel::tools {

namespace {

bool inTransaction(sqlite3 *db)
{
    const auto &api = db::SQLite();
    // The function pointer is checked before the call; without it the connection counts as not in
    // a transaction. sqlite3_get_autocommit returns 0 only inside an open transaction.
    return api.sqlite3_get_autocommit && api.sqlite3_get_autocommit(db) == 0;
}

// The table's columns as the engine has them: names exactly (blanks at the ends too) and the
// declared types as written (GetTableFields names a type for an untyped column by its first
// value, which would give it an affinity it has not).
struct TTableColumn {
    QString name;
    QString declaredType;
};

QList<TTableColumn> tableColumns(sqlite3 *db, const QString &schema, const QString &table)
{
    const auto &api = db::SQLite();
    QList<TTableColumn> columns;
    sqlite3_stmt *stmt = nullptr;
    if (api.sqlite3_prepare_v2(db, "select name, type from pragma_table_info(?1, ?2)", -1, &stmt, nullptr) != SQLITE_OK)
        return columns;
    const QByteArray tableUtf8 = table.toUtf8();
    // An empty schema means main.
    const QByteArray schemaUtf8 = (schema.isEmpty() ? QStringLiteral("main") : schema).toUtf8();
    // SQLITE_STATIC is allowed because both byte arrays outlive every step until the finalize.
    api.sqlite3_bind_text(stmt, 1, tableUtf8.constData(), int(tableUtf8.size()), SQLITE_STATIC);
    api.sqlite3_bind_text(stmt, 2, schemaUtf8.constData(), int(schemaUtf8.size()), SQLITE_STATIC);
    while (api.sqlite3_step(stmt) == SQLITE_ROW) {
        const auto text = [&](int column) {
            // Read with the byte count, so a name comes back exactly; an untyped column gives an
            // empty declared type.
            return QString::fromUtf8(reinterpret_cast<const char *>(api.sqlite3_column_text(stmt, column)),
                                     api.sqlite3_column_bytes(stmt, column));
        };
        columns << TTableColumn{text(0), text(1)};
    }
    api.sqlite3_finalize(stmt);
    return columns;
}

// The column of the table that a field names: the same name, else one equal ignoring case.
const TTableColumn *findColumn(const QList<TTableColumn> &columns, const QString &name)
{
    // The exact pass runs first, so with both "Name" and "name" in the table a field named "name"
    // gets its own column. The returned pointer points into columns and is valid only while that
    // list lives.
    for (const TTableColumn &column : columns)
        if (column.name == name)
            return &column;
    for (const TTableColumn &column : columns)
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    return nullptr;
}

// One mapped field of the statement: where its value comes from and how it is bound.
struct TSlot {
    int column = -1;          // source column; -1 for the counter or a column the source lacks
    bool counter = false;
    std::int64_t next = 0;    // the counter's next value
    TAffinity affinity = afBlob;
    QString name;
};

bool bindNumber(sqlite3_stmt *stmt, int parameter, const TNumber &number)
{
    const auto &api = db::SQLite();
    return (number.isInteger ? api.sqlite3_bind_int64(stmt, parameter, number.integer)
                             : api.sqlite3_bind_double(stmt, parameter, number.real))
           == SQLITE_OK;
}

// Binds value for a column of the slot's affinity; its bytes must stay until the statement has
// run. False with error set when the value is not what its kind says.
bool bindValue(sqlite3 *db, sqlite3_stmt *stmt, int parameter, const TSourceValue &value, const TSlot &slot,
               QString &error)
{
    const auto &api = db::SQLite();
    // A zero-length value is bound from this static array instead of a null pointer, since SQLite
    // binds NULL when handed a null pointer; an empty value stays an empty text or BLOB.
    static const char empty[] = "";
    const char *bytes = value.bytes.isEmpty() ? empty : value.bytes.constData();
    const int size = int(value.bytes.size());
    TNumber number;
    int result = SQLITE_OK;
    switch (value.kind) {
    case vkNull:
        result = api.sqlite3_bind_null(stmt, parameter);
        break;
    case vkBlob:
        // With SQLITE_STATIC the bytes are not copied, which is why the caller keeps each value
        // until the step.
        result = api.sqlite3_bind_blob(stmt, parameter, bytes, size, SQLITE_STATIC);
        break;
    case vkInteger:
        // A malformed integer or real fails the record with a message naming the value and the
        // field, before anything is bound.
        if (!ParseInteger(value.bytes, number.integer)) {
            error = QStringLiteral("The value %1 of %2 is no integer.").arg(QString::fromUtf8(value.bytes), slot.name);
            return false;
        }
        number.isInteger = true;
        result = bindNumber(stmt, parameter, number) ? SQLITE_OK : SQLITE_ERROR;
        break;
    case vkReal:
        if (!ParseReal(value.bytes, number.real)) {
            error = QStringLiteral("The value %1 of %2 is no real.").arg(QString::fromUtf8(value.bytes), slot.name);
            return false;
        }
        result = bindNumber(stmt, parameter, number) ? SQLITE_OK : SQLITE_ERROR;
        break;
    case vkText:
    case vkPlain: {
        // The engine would turn a number text into a number in these columns itself, with a
        // conversion that can miss the last digit of a real: the exact number instead.
        const bool asNumber = IsNumericAffinity(slot.affinity) || (value.kind == vkPlain && slot.affinity == afBlob);
        // Example: "1.10" for a REAL column binds the double 1.1, and plain "42" for an untyped
        // column binds the integer 42; the same texts for a TEXT column, or a text that does not
        // parse as a number, are bound as text.
        if (asNumber && ParseNumber(value.bytes, number))
            result = bindNumber(stmt, parameter, number) ? SQLITE_OK : SQLITE_ERROR;
        else
            result = api.sqlite3_bind_text(stmt, parameter, bytes, size, SQLITE_STATIC);
        break;
    }
    }
    if (result != SQLITE_OK) {
        error = db::EngineText(api.sqlite3_errmsg(db));
        return false;
    }
    return true;
}

} // namespace

TFieldMappings TDataImporter::DefaultMappings(const db::TSQLiteFieldInfo &fields, const QStringList &names)
{
    TFieldMappings mappings;
    // One mapping per table field, in the fields' order; a field left with an empty source is
    // unmapped.
    for (const db::TSQLiteField &field : fields) {
        TFieldMapping mapping;
        if (names.contains(field.fieldName)) {
            mapping.source = field.fieldName;
        } else {
            // The isEmpty check keeps the first case-insensitive match when several names differ
            // only by case.
            for (const QString &name : names)
                if (mapping.source.isEmpty() && name.compare(field.fieldName, Qt::CaseInsensitive) == 0)
                    mapping.source = name;
        }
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
    const QList<TTableColumn> columns = tableColumns(db, job.schema, job.table);
    QStringList names, marks;
    // Only indexes present in both lists are used, and unmapped fields are skipped; Run builds its
    // plan with the same loop, so the n-th "?" is the n-th slot.
    for (int i = 0; i < job.fields.size() && i < job.mappings.size(); ++i) {
        if (job.mappings[i].source.isEmpty())
            continue;
        const TTableColumn *column = findColumn(columns, job.fields[i].fieldName);
        // A table column found by name supplies its exact spelling; otherwise the field's own name
        // is used.
        names << db::QuoteIdentifier(column ? column->name : job.fields[i].fieldName);
        marks << QStringLiteral("?");
    }
    if (names.isEmpty()) {
        error = QStringLiteral("No field is mapped to a source.");
        return {};
    }
    // Built in one piece: names holding "%" or "?" stay names.
    return (job.replace ? QStringLiteral("insert or replace into ") : QStringLiteral("insert into "))
           + db::QuoteIdentifier(job.schema.isEmpty() ? QStringLiteral("main") : job.schema) + QLatin1Char('.')
           + db::QuoteIdentifier(job.table) + QStringLiteral(" (") + names.join(QLatin1Char(','))
           + QStringLiteral(") values (") + marks.join(QLatin1Char(',')) + QStringLiteral(");");
}

TImportResult TDataImporter::Run(sqlite3 *db, const TImportJob &job, TImportSource &source,
                                 const std::function<void(const QString &)> &message,
                                 const std::function<bool(std::int64_t)> &progress)
{
    TImportResult result;
    const auto &api = db::SQLite();
    // Every exit reports through message: the error, if any, and then the summary line.
    const auto finish = [&] {
        if (message) {
            if (!result.error.isEmpty())
                message(QStringLiteral("ERROR: %1").arg(result.error));
            message(SummaryText(result.records, result.imported));
        }
        return result;
    };
    const QString sql = InsertStatement(db, job, result.error);
    if (sql.isEmpty())
        return finish();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (api.sqlite3_prepare_v2(db, utf8.constData(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
        result.error = db::EngineText(api.sqlite3_errmsg(db));
        return finish();
    }

    // The same loop and skip rule as in InsertStatement, so slot p binds parameter p + 1.
    const QList<TTableColumn> columns = tableColumns(db, job.schema, job.table);
    QList<TSlot> plan;
    for (int i = 0; i < job.fields.size() && i < job.mappings.size(); ++i) {
        const TFieldMapping &mapping = job.mappings[i];
        if (mapping.source.isEmpty())
            continue;
        TSlot slot;
        slot.counter = mapping.IsCounter();
        // A counter takes no source column; any other slot gets the source's index for the mapped
        // name.
        slot.column = slot.counter ? -1 : source.IndexOf(mapping.source);
        slot.next = mapping.counterStart;
        slot.name = job.fields[i].fieldName;
        const TTableColumn *column = findColumn(columns, slot.name);
        // The table's declared type decides the affinity; the field's dataType is used only when
        // the column is not found.
        slot.affinity = ColumnAffinity(column ? column->declaredType : job.fields[i].dataType);
        plan << slot;
    }

    // Per-record statements in autocommit mode would sync the disk once per record.
    bool ownTransaction = !inTransaction(db);
    // A transaction already open is used as it is and left open at the end; only one begun here is
    // committed.
    if (ownTransaction)
        db::ExecSQL(db, QStringLiteral("BEGIN"));
    // The rows changed since the transaction began: what a rollback takes along.
    std::int64_t inTransactionNow = 0;

    // values lives outside the loop so the bytes bound with SQLITE_STATIC stay valid until the
    // step; each entry is overwritten only on the next record, after the reset.
    QList<TSourceValue> values(plan.size());
    while (source.Next()) {
        // A record the source already rejected keeps that error; its values are still fetched, but
        // nothing more is bound.
        QString error = source.RecordError();
        for (int p = 0; p < plan.size(); ++p) {
            TSlot &slot = plan[p];
            if (slot.counter) {
                // The counter advances for every record, failed ones included: starting at 1, the
                // third record gets 3 whatever happened to the first two.
                api.sqlite3_bind_int64(stmt, p + 1, slot.next++);
                continue;
            }
            values[p] = source.Value(slot.column);
            // Binding stops at the first slot that fails, and that slot's error is kept.
            if (error.isEmpty())
                bindValue(db, stmt, p + 1, values[p], slot, error);
        }
        if (error.isEmpty()) {
            const int step = api.sqlite3_step(stmt);
            if (step == SQLITE_DONE) {
                const int changes = api.sqlite3_changes(db);
                result.imported += changes;
                inTransactionNow += changes;
            } else {
                error = db::EngineText(api.sqlite3_errmsg(db));
            }
            // Reset after every step so the statement can run again; a record with a bind error is
            // never stepped.
            api.sqlite3_reset(stmt);
        }
        if (!error.isEmpty()) {
            ++result.failed;
            // result.records still counts only the earlier records, so the first record is
            // reported as #0.
            if (message)
                message(RecordErrorText(result.records, error));
            // When a failure has left the connection outside any transaction, the rows counted
            // since the last BEGIN are taken off result.imported, and a transaction begun here
            // replaces it; it is owned from now on, so it is committed at the end.
            if (!inTransaction(db)) {
                // The failure rolled the transaction back, and the rows imported in it with it.
                if (inTransactionNow > 0 || !ownTransaction) {
                    if (message)
                        message(RolledBackText(result.records, inTransactionNow, !ownTransaction));
                }
                result.imported -= inTransactionNow;
                inTransactionNow = 0;
                ownTransaction = true;
                db::ExecSQL(db, QStringLiteral("BEGIN"));
            }
        }
        ++result.records;
        // Progress is asked every 10 records; stopping keeps the records done so far, which the
        // commit below still stores.
        if (result.records % 10 == 0 && progress && !progress(result.records)) {
            result.stopped = true;
            break;
        }
    }
    api.sqlite3_finalize(stmt);
    // A source failure is reported only when no earlier error was set.
    if (result.error.isEmpty())
        result.error = source.ErrorText();
    // Committed only when this import owns a transaction that is still open; a failed COMMIT is
    // rolled back and the rows of that transaction are taken off the imported count.
    if (ownTransaction && inTransaction(db) && db::ExecSQL(db, QStringLiteral("COMMIT")) < 0) {
        const QString failure = db::LastErrorText();
        db::ExecSQL(db, QStringLiteral("ROLLBACK"));
        result.error = failure;
        result.imported -= inTransactionNow;
    }
    return finish();
}

QString TDataImporter::RecordErrorText(std::int64_t record, const QString &error)
{
    return QStringLiteral("ERROR: Record #%1: %2").arg(record).arg(error);
}

QString TDataImporter::RolledBackText(std::int64_t record, std::int64_t lost, bool userTransaction)
{
    // Example: record 57 after 40 imported rows reads "ERROR: Record #57 rolled the transaction
    // back: the 40 records imported before it in that transaction are not in the table."
    QString text = QStringLiteral("ERROR: Record #%1 rolled the transaction back: the %2 records imported before it "
                                  "in that transaction are not in the table.")
                       .arg(record)
                       .arg(lost);
    if (userTransaction)
        text += QStringLiteral(" The transaction that was open before the import is gone with them.");
    return text;
}

QString TDataImporter::ProgressText(std::int64_t records)
{
    return QStringLiteral("Import in progress...please wait...%1 records processed").arg(records);
}

QString TDataImporter::SummaryText(std::int64_t records, std::int64_t imported)
{
    // Example: 120 records with 118 imported read "120/118 records processed/imported".
    return QStringLiteral("%1/%2 records processed/imported").arg(records).arg(imported);
}

} // namespace dorvel::tools
