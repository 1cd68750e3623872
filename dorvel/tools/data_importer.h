// The import core: turns every record of a source into one INSERT (or INSERT OR REPLACE) of a
// table, all inside one transaction, with one message per failing record. The import wizard and
// "dorvel --import" both run it; it needs no widgets.
#pragma once

#include "import_sources.h"

#include "sqlite_records.h"

#include <sqlite3.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace dorvel::tools {

// What one table field is filled from: nothing (empty source), the counter, or a source column
// (found by name, case ignored).
struct TFieldMapping {
    static constexpr const char *Counter = "<Counter>";
    QString source;
    std::int64_t counterStart = 0;

    bool IsCounter() const { return source.compare(QLatin1String(Counter), Qt::CaseInsensitive) == 0; }
};
using TFieldMappings = QList<TFieldMapping>;

struct TImportJob {
    QString schema;                 // the database's alias; empty means "main"
    QString table;                  // the bare table name, exactly
    db::TSQLiteFieldInfo fields;    // the table's fields in order (GetTableFields); their names
                                    // are found in the table exactly, else ignoring case
    TFieldMappings mappings;        // one per field
    bool replace = false;           // "insert or replace"
};

struct TImportResult {
    std::int64_t records = 0;       // records read
    std::int64_t imported = 0;      // rows changed
    std::int64_t failed = 0;        // records the engine refused
    bool stopped = false;           // stopped by the caller after `records`
    QString error;                  // a failure of the whole import (statement, file, commit)
};

class TDataImporter {
public:
    static constexpr const char *ConfirmText = "Start data import?";

    // Per field: the source column of the same name (case ignored), else nothing.
    static TFieldMappings DefaultMappings(const db::TSQLiteFieldInfo &fields, const QStringList &names);
    // True when at least one field is filled from something.
    static bool AnyMapped(const TFieldMappings &mappings);

    // The statement run per record: the fields with a mapping (their names as the table has
    // them), a "?" per value. Empty (and error set) when no field is mapped or a field is not
    // in the table.
    static QString InsertStatement(sqlite3 *db, const TImportJob &job, QString &error);

    // Runs the import. message receives every line of the message list ("ERROR: Record #%d:
    // %s" per refused record, "ERROR: %s" for a failure of the whole import, then always "%d/%d
    // records processed/imported"); progress is called every 10 records with the records read
    // so far and stops the import (between records) when it returns false. The records run in
    // one transaction, committed at the end, also after a stop; when the connection is already
    // inside a transaction they join it. A failure that rolls the transaction back (ON
    // CONFLICT ROLLBACK, RAISE(ROLLBACK)) takes the records imported in it along: they no
    // longer count as imported, a message says so, and the records after it run in a new one.
    // Each value is bound (never pasted into SQL) by the rules of TSourceValue and the column's
    // declared type; numbers are read exactly.
    static TImportResult Run(sqlite3 *db, const TImportJob &job, TImportSource &source,
                             const std::function<void(const QString &)> &message,
                             const std::function<bool(std::int64_t)> &progress = {});

    static QString RecordErrorText(std::int64_t record, const QString &error);
    // "ERROR: Record #%d rolled the transaction back: the %d records imported before it in that
    // transaction are not in the table."
    static QString RolledBackText(std::int64_t record, std::int64_t lost, bool userTransaction);
    static QString ProgressText(std::int64_t records);
    static QString SummaryText(std::int64_t records, std::int64_t imported);
};

} // namespace dorvel::tools
