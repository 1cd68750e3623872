// Reading the database properties.
#include "database_property_rows.h"

#include "dm_dorv_main.h"
#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QFileInfo>
#include <QLocale>

namespace dorvel::tools {

namespace {

struct PragmaRow {
    const char *caption;
    const char *pragma; // null: a value that is no PRAGMA
    const char *unit;
    bool perDatabase;
};

QString pragmaValue(sqlite3 *connection, const QString &schema, const char *pragma, bool perDatabase)
{
    const QString target = perDatabase ? db::QuoteIdentifier(schema) + QLatin1Char('.') : QString();
    // A PRAGMA the engine does not know returns nothing: an empty value, never an error.
    return db::QueryValue(connection, QStringLiteral("PRAGMA %1%2;").arg(target, QLatin1String(pragma))).toText();
}

// An invalid time, which the platform gives when it does not record that kind of time, becomes an
// empty string; a valid one uses the system locale's short format.
QString fileTime(const QFileInfo &info, QFileDevice::FileTime which)
{
    const QDateTime when = info.fileTime(which);
    return when.isValid() ? QLocale::system().toString(when, QLocale::ShortFormat) : QString();
}

} // namespace

// The size stays in whole bytes, never scaled to larger units; only the locale's digit grouping is
// added.
QString SizeText(qint64 size)
{
    return QStringLiteral("%1 B").arg(QLocale::system().toString(size));
}

TDatabaseFacts DatabaseFacts(const db::Tdm_dorv_Main &dataModule, int database)
{
    TDatabaseFacts facts;
    const db::TDatabase entry = dataModule.GetDatabase(database);
    facts.Name = entry.Name;
    facts.FileName = entry.FileName;
    const QFileInfo info(entry.FileName);
    // A file that does not exist shows as 0 B instead of an error.
    facts.SizeText = SizeText(info.exists() ? info.size() : 0);
    // Not every file system records a birth time; then the metadata change time stands in, so
    // "Created" can show a later moment than the real creation.
    facts.Created = fileTime(info, QFileDevice::FileBirthTime);
    if (facts.Created.isEmpty())
        facts.Created = fileTime(info, QFileDevice::FileMetadataChangeTime);
    facts.Modified = fileTime(info, QFileDevice::FileModificationTime);
    facts.Accessed = fileTime(info, QFileDevice::FileAccessTime);
    facts.DDL = dataModule.GetDDL(database);
    return facts;
}

QList<TPropertyRow> DatabasePropertyRows(const db::Tdm_dorv_Main &dataModule, int database)
{
    static const PragmaRow first[] = {
        {"Schema version", "schema_version", "", true},
        {"User version", "user_version", "", true},
    };
    static const PragmaRow settings[] = {
        {"Auto vacuum", "auto_vacuum", "", true},
        {"Cache size", "cache_size", " pages", true},
        {"Count changes", "count_changes", "", false},
        {"Default cache size", "default_cache_size", " pages", true},
        {"Empty result callbacks", "empty_result_callbacks", "", false},
        {"Encoding", "encoding", "", false},
        {"Foreign keys", "foreign_keys", "", false},
        {"Full column names", "full_column_names", "", false},
        {"Journal mode", "journal_mode", "", true},
        {"Journal size limit", "journal_size_limit", "", true},
        {"Legacy file format", "legacy_file_format", "", false},
        {"Locking mode", "locking_mode", "", true},
        {"Page size", "page_size", " bytes", true},
        {"Max page count", "max_page_count", "", true},
        {"Read uncommitted", "read_uncommitted", "", false},
        {"Recursive triggers", "recursive_triggers", "", false},
        {"Reverse unordered selects", "reverse_unordered_selects", "", false},
        {"Secure delete", "secure_delete", "", true},
        {"Short column names", "short_column_names", "", false},
        {"Synchronous", "synchronous", "", true},
        {"Temp store", "temp_store", "", false},
        {"Temp store directory", "temp_store_directory", "", false},
    };
    static const PragmaRow pages[] = {
        {"Unused pages", "freelist_count", " pages", true},
        {"Page count", "page_count", " pages", true},
    };
    QList<TPropertyRow> rows;
    sqlite3 *connection = dataModule.Connection();
    const QString schema = dataModule.GetDatabase(database).Name;
    const auto &api = db::SQLite();
    // With no connection the value is empty but the unit is still appended, so for example "Page
    // size" shows only " bytes".
    auto add = [&](const PragmaRow &row, int image) {
        const QString value = connection ? pragmaValue(connection, schema, row.pragma, row.perDatabase) : QString();
        rows.append({QLatin1String(row.caption), value + QLatin1String(row.unit), image, false});
    };
    // The library's function is called only when its pointer was resolved; otherwise the version
    // is left empty.
    rows.append({QStringLiteral("SQLite version"),
                 api.sqlite3_libversion ? QString::fromUtf8(api.sqlite3_libversion()) : QString(), 16, false});
    for (const PragmaRow &row : first)
        add(row, 16);
    // Separator rows carry empty texts and image -1; the dialog recognises them by the Separator
    // flag alone.
    rows.append({QString(), QString(), -1, true});
    for (const PragmaRow &row : settings)
        add(row, 17);
    rows.append({QString(), QString(), -1, true});
    for (const PragmaRow &row : pages)
        add(row, 18);
    // Total changes belongs to the connection, not to one database, so every attached database
    // shows the same number.
    rows.append({QStringLiteral("Total change count"),
                 (connection && api.sqlite3_total_changes) ? QString::number(api.sqlite3_total_changes(connection)) : QString(),
                 18, false});
    return rows;
}

QStringList CollationNames(const db::Tdm_dorv_Main &dataModule)
{
    // Without a connection no query is made and the Collations page stays empty.
    if (!dataModule.Connection())
        return {};
    db::QueryList list;
    db::QueryToList(dataModule.Connection(), QStringLiteral("PRAGMA collation_list;"), list, QString());
    return db::Texts(list);
}

} // namespace dorvel::tools
