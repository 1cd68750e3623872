// The engine routines of the data layer, all calling through the bound entry points.
#include "sqlite_api.h"

#include "sql_text.h"
#include "sqlite_library.h"

#include <QByteArray>

namespace dorvel::db {

namespace {

// One text shared by every call. Only ExecSQL sets it, and it clears it first, so it always
// describes the latest ExecSQL.
QString lastErrorText;

QString columnText(sqlite3_stmt *stmt, int column)
{
    // The value is trimmed by EngineText; this helper is for values and not for names.
    return EngineText(SQLite().sqlite3_column_text(stmt, column));
}

// Prepares sql (PrepareSQL) and hands every row to onRow; false when nothing was compiled.
template <typename OnRow>
bool forEachRow(sqlite3 *db, const QString &sql, OnRow onRow)
{
    sqlite3_stmt *stmt = nullptr;
    // PrepareSQL's return value says nothing, so a null stmt is the only sign that compiling
    // failed.
    PrepareSQL(db, sql, stmt);
    if (!stmt)
        return false;
    // Stepping stops at the first result that is not a row, whether done or an error. The function
    // still returns true.
    while (SQLite().sqlite3_step(stmt) == SQLITE_ROW)
        onRow(stmt);
    FinalizeSQL(stmt);
    return true;
}

QString effectiveSchema(const QString &schema)
{
    // An empty schema means the main database, so names built from it stay qualified.
    return schema.isEmpty() ? QStringLiteral("main") : schema;
}

// "PRAGMA name(arg)", or "PRAGMA "schema".name(arg)" when a schema is given.
QString pragmaOn(const QString &schema, const char *pragma, const QString &argument)
{
    const QString prefix = schema.isEmpty() ? QString() : QuoteIdentifier(schema) + QLatin1Char('.');
    return QStringLiteral("PRAGMA %1%2(%3)")
        .arg(prefix, QLatin1String(pragma), QuoteIdentifier(argument));
}

} // namespace

QString StorageClassTypeName(int storageClass)
{
    switch (storageClass) {
    case SQLITE_INTEGER:
        return QStringLiteral("integer");
    case SQLITE_FLOAT:
        return QStringLiteral("float");
    case SQLITE_TEXT:
        return QStringLiteral("text");
    case SQLITE_BLOB:
        return QStringLiteral("BLOB");
    default:
        // NULL and unknown classes have no type name and give an empty text.
        return QString();
    }
}

QStringList Texts(const QueryList &list)
{
    QStringList texts;
    texts.reserve(list.size());
    for (const QueryListItem &item : list)
        texts << item.text;
    return texts;
}

int OpenDatabase(const QString &fileName, sqlite3 *&db)
{
    // An open connection passed in is closed first, so reusing the handle does not leak it.
    if (db)
        CloseDatabase(db);
    int result = SQLite().sqlite3_open(fileName.toUtf8().constData(), &db);
    if (result == SQLITE_OK)
        result = SQLite().sqlite3_busy_timeout(db, 10);
    return result;
}

void CloseDatabase(sqlite3 *&db)
{
    if (db) {
        // A statement still prepared (a script being stopped, a reader window) makes a plain
        // close fail and leaves the connection open for good; the deferred close lets the
        // engine release it as soon as the last statement is finalized.
        const auto &api = SQLite();
        // The loaded library may lack sqlite3_close_v2, so the entry point is checked first, with
        // the plain close as the fallback.
        if (api.sqlite3_close_v2)
            api.sqlite3_close_v2(db);
        else
            api.sqlite3_close(db);
    }
    // The handle is cleared on every path, so a second call does nothing.
    db = nullptr;
}

bool PrepareSQL(sqlite3 *db, const QString &sql, sqlite3_stmt *&stmt)
{
    stmt = nullptr;
    // With no connection, stmt stays null and the result is still true.
    if (!db)
        return true;
    const auto &api = SQLite();
    sqlite3_stmt *pragma = nullptr;
    api.sqlite3_prepare_v2(db, "PRAGMA synchronous=NORMAL", -1, &pragma, nullptr);
    if (pragma) {
        api.sqlite3_step(pragma);
        api.sqlite3_finalize(pragma);
    }
    // With length -1 the engine reads up to the NUL byte. Only the first statement is compiled,
    // and stmt is null on failure. Every path returns true, so callers test stmt.
    api.sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    return true;
}

void FinalizeSQL(sqlite3_stmt *&stmt)
{
    if (stmt)
        SQLite().sqlite3_finalize(stmt);
    stmt = nullptr;
}

int ExecSQL(sqlite3 *db, const QString &sql)
{
    lastErrorText.clear();
    if (!db) {
        lastErrorText = ResultCodeText(SQLITE_MISUSE);
        return -1;
    }
    const auto &api = SQLite();
    char *message = nullptr;
    // sqlite3_exec runs every statement in sql in turn; no rows are collected because the callback
    // is null.
    api.sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (message) {
        lastErrorText = EngineText(message);
        api.sqlite3_free(message);
    }
    // EngineText trims the message, so a message of only blanks counts as success. The result is
    // sqlite3_changes, the row count of the last insert, update or delete.
    if (lastErrorText.isEmpty())
        return api.sqlite3_changes(db);
    return -1;
}

const QString &LastErrorText()
{
    return lastErrorText;
}

bool QueryToList(sqlite3 *db, const QString &sql, QueryList &list, const QString &separator)
{
    list.clear();
    const auto &api = SQLite();
    return forEachRow(db, sql, [&](sqlite3_stmt *stmt) {
        const int columns = api.sqlite3_column_count(stmt);
        // The row's column count picks its shape. One column gives the text alone; with a
        // separator, the two columns are joined by it.
        if (columns < 2) {
            list.append({columnText(stmt, 0), {}});
        } else if (!separator.isEmpty()) {
            list.append({columnText(stmt, 0) + separator + columnText(stmt, 1), {}});
        } else {
            // Without a separator, column 1 becomes the item's text and column 0 is kept beside it
            // as an integer or a text. Rows whose column 0 holds any other class are dropped.
            switch (api.sqlite3_column_type(stmt, 0)) {
            case SQLITE_INTEGER:
                list.append({columnText(stmt, 1), std::int64_t(api.sqlite3_column_int64(stmt, 0))});
                break;
            case SQLITE_TEXT:
                list.append({columnText(stmt, 1), columnText(stmt, 0)});
                break;
            default:
                break;
            }
        }
    });
}

qsizetype StatementEnd(QByteArrayView utf8, qsizetype from)
{
    const auto &api = SQLite();
    from = SkipEmptyStatements(utf8, from);
    qsizetype end = NextStatementSeparator(utf8, from);
    // Example: in CREATE TRIGGER ... BEGIN x; END; the first ";" leaves the text incomplete, so
    // the scan moves on to the one after END.
    while (end > 0) {
        // Without the engine's own test the first separator has to do.
        if (!api.sqlite3_complete)
            return end;
        // The slice is copied because sqlite3_complete needs a NUL-terminated string.
        const QByteArray candidate = utf8.sliced(from, end - from).toByteArray();
        if (api.sqlite3_complete(candidate.constData()))
            return end;
        end = NextStatementSeparator(utf8, end);
    }
    // If no separator closes a complete statement, the statement runs to the text's end.
    return utf8.size();
}

QStringList IntegrityCheck(sqlite3 *db, const QString &schema)
{
    QStringList lines;
    // A null connection gives one line with the misuse text instead of check results.
    if (!db)
        return {ResultCodeText(SQLITE_MISUSE)};
    const auto &api = SQLite();
    sqlite3_stmt *stmt = nullptr;
    PrepareSQL(db, QStringLiteral("PRAGMA %1.integrity_check;").arg(QuoteIdentifier(schema)), stmt);
    if (!stmt)
        return {EngineText(api.sqlite3_errmsg(db))};
    int result = SQLITE_ROW;
    while ((result = api.sqlite3_step(stmt)) == SQLITE_ROW)
        lines << columnText(stmt, 0);
    // Stepping stopped on an error rather than SQLITE_DONE, so the engine's message joins the
    // lines already read.
    if (result != SQLITE_DONE)
        lines << EngineText(api.sqlite3_errmsg(db));
    FinalizeSQL(stmt);
    return lines;
}

void ColumnToVariant(sqlite3_stmt *stmt, int column, SqlVariant &value)
{
    const auto &api = SQLite();
    switch (api.sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        value = SqlVariant(std::int64_t(api.sqlite3_column_int64(stmt, column)));
        break;
    case SQLITE_FLOAT:
        value = SqlVariant(api.sqlite3_column_double(stmt, column));
        break;
    case SQLITE_TEXT:
        value = SqlVariant(columnText(stmt, column));
        break;
    case SQLITE_NULL:
        // An SQL NULL comes back as an empty Text value, not as Kind::Null.
        value = SqlVariant(QString());
        break;
    default: // a BLOB has no value of its own here
        // A BLOB, and any other class, leaves a Null value.
        value = SqlVariant();
        break;
    }
}

void QueryValue(sqlite3 *db, const QString &sql, SqlVariant &value)
{
    value = SqlVariant();
    const auto &api = SQLite();
    sqlite3_stmt *stmt = nullptr;
    PrepareSQL(db, sql, stmt);
    if (!stmt)
        return;
    // Only the first row is read. No row, zero columns or a failed prepare leave value Null.
    if (api.sqlite3_step(stmt) == SQLITE_ROW) {
        const int columns = api.sqlite3_column_count(stmt);
        if (columns == 1) {
            ColumnToVariant(stmt, 0, value);
        } else if (columns > 1) {
            SqlVariant::Array elements(static_cast<std::size_t>(columns));
            for (int column = 0; column < columns; ++column)
                ColumnToVariant(stmt, column, elements[std::size_t(column)]);
            // Two or more columns give an Array in column order, each element converted by
            // ColumnToVariant.
            value = SqlVariant(std::move(elements));
        }
    }
    FinalizeSQL(stmt);
}

SqlVariant QueryValue(sqlite3 *db, const QString &sql)
{
    SqlVariant value;
    QueryValue(db, sql, value);
    return value;
}

void GetTableFields(sqlite3 *db, const QString &schema, const QString &table,
                    TSQLiteFieldInfo &fields)
{
    fields.clear();
    const auto &api = SQLite();
    // Nothing is read unless the loaded library offers sqlite3_table_column_metadata; fields stays
    // empty then.
    if (!api.sqlite3_table_column_metadata || !db)
        return;
    const QString inSchema = effectiveSchema(schema);

    // The first row tells each column's storage class; an empty table leaves them unknown (5).
    sqlite3_stmt *select = nullptr;
    PrepareSQL(db, QStringLiteral("select * from %1.%2")
                       .arg(QuoteIdentifier(inSchema), QuoteIdentifier(table)), select);
    QList<int> firstRowClasses;
    int selectColumns = 0;
    if (select) {
        selectColumns = api.sqlite3_column_count(select);
        const bool hasRow = api.sqlite3_step(select) == SQLITE_ROW;
        for (int column = 0; column < selectColumns; ++column)
            firstRowClasses << (hasRow ? api.sqlite3_column_type(select, column) : SQLITE_NULL);
    }

    // The table's columns are read in the schema they belong to, so that a table of the same
    // name in another database is not described instead.
    forEachRow(db, pragmaOn(inSchema, "table_info", table), [&](sqlite3_stmt *stmt) {
        TSQLiteField field;
        // The name exactly as the table has it: a name with blanks at its ends is a different
        // name without them, and statements built from it must find the column.
        field.fieldName = QString::fromUtf8(reinterpret_cast<const char *>(api.sqlite3_column_text(stmt, 1)),
                                            api.sqlite3_column_bytes(stmt, 1));
        field.dataType = columnText(stmt, 2);
        field.notNull = api.sqlite3_column_int(stmt, 3) == 1;
        field.defaultValue = columnText(stmt, 4);
        field.primaryKey = api.sqlite3_column_int(stmt, 5) == 1;
        const auto position = fields.size();
        field.fieldType = position < firstRowClasses.size() ? firstRowClasses[position] : SQLITE_NULL;
        if (field.dataType.isEmpty())
            field.dataType = StorageClassTypeName(field.fieldType);
        field.isBLOB = field.fieldType == SQLITE_BLOB
            || field.dataType.toUpper().contains(QLatin1String("BLOB"));
        field.xmlType = XMLTypeName(field.dataType);
        fields.append(field);
    });

    const QByteArray schemaUtf8 = inSchema.toUtf8();
    const QByteArray tableUtf8 = table.toUtf8();
    // Only columns found both in the select and in table_info are looked up.
    for (int b = 0; b < selectColumns && b < fields.size(); ++b) {
        const char *declaredType = nullptr;
        const char *collation = nullptr;
        int notNull = 0;
        int primaryKey = 0;
        int autoIncrement = 0;
        const int result = api.sqlite3_table_column_metadata(
            db, schemaUtf8.constData(), tableUtf8.constData(), fields[b].fieldName.toUtf8().constData(),
            &declaredType, &collation, &notNull, &primaryKey, &autoIncrement);
        if (result == SQLITE_OK) {
            fields[b].collationSequence = EngineText(collation);
            fields[b].primaryKey = primaryKey != 0;
            fields[b].autoIncrement = autoIncrement != 0;
        }
    }
    FinalizeSQL(select);
}

void GetTableIndexes(sqlite3 *db, const QString &table, TSQLiteIndexInfo &indexes,
                     const QString &schema)
{
    indexes.clear();
    const auto &api = SQLite();
    if (!api.sqlite3_table_column_metadata || !db)
        return;
    forEachRow(db, pragmaOn(schema, "index_list", table), [&](sqlite3_stmt *stmt) {
        TSQLiteIndex index;
        index.Name = columnText(stmt, 1);
        const QString origin = columnText(stmt, 3);
        index.Primary = origin.compare(QLatin1String("pk"), Qt::CaseInsensitive) == 0;
        // Primary and Unique come from the index's origin column ("pk" or "u"); IsUnique comes
        // from its unique flag.
        index.Unique = origin.compare(QLatin1String("u"), Qt::CaseInsensitive) == 0;
        index.IsUnique = api.sqlite3_column_int(stmt, 2) == 1;
        indexes.append(index);
    });
    for (TSQLiteIndex &index : indexes) {
        QStringList columns;
        forEachRow(db, pragmaOn(schema, "index_info", index.Name),
                   [&](sqlite3_stmt *stmt) { columns << columnText(stmt, 2); });
        // Columns are joined in key order: an index on (a, b) gives "a,b".
        index.Fields = columns.join(QLatin1Char(','));
    }
}

void GetTableForeignKeys(sqlite3 *db, const QString &table, TSQLiteFKInfo &keys,
                         const QString &schema)
{
    keys.clear();
    if (!SQLite().sqlite3_table_column_metadata || !db)
        return;
    forEachRow(db, pragmaOn(schema, "foreign_key_list", table), [&](sqlite3_stmt *stmt) {
        keys.append({columnText(stmt, 2), columnText(stmt, 3), columnText(stmt, 4),
                     columnText(stmt, 5), columnText(stmt, 6), columnText(stmt, 7)});
    });
}

void BuildInsertSQL(sqlite3 *db, const QString &schema, const QString &table, QString &sql,
                    bool reread, TSQLiteFieldInfo &fields)
{
    const QString inSchema = effectiveSchema(schema);
    // With reread the fields come fresh from the table; otherwise the caller's list is used as it
    // is.
    if (reread)
        GetTableFields(db, inSchema, table, fields);
    QStringList names;
    for (const TSQLiteField &field : fields)
        names << QuoteIdentifier(field.fieldName);
    // arg fills only %1 to %3, so %s stays in the text. For table t with fields a and b and no
    // schema this gives insert into "main"."t" ("a","b") values (%s);
    sql = QStringLiteral("insert into %1.%2 (%3) values (%s);")
              .arg(QuoteIdentifier(inSchema), QuoteIdentifier(table), names.join(QLatin1Char(',')));
}

QString XMLTypeName(const QString &dataType)
{
    struct Mapping {
        const char *declared;
        const char *xml;
    };
    static constexpr Mapping mappings[] = {
        {"NUMERIC", "i8"}, {"INTEGER", "i8"}, {"BIGINT", "i8"}, {"SMALLINT", "i8"},
        {"BLOB", "bin.hex"}, {"DATE", "date"}, {"REAL", "r8"}, {"DOUBLE PRECISION", "r8"},
        {"TIME", "time"}, {"DATETIME", "datetime"},
    };
    for (const Mapping &mapping : mappings) {
        // The whole declared type must match, ignoring case, so "integer" maps to i8 while
        // "VARCHAR(10)" or "BLOB(8)" fall back to "string".
        if (dataType.compare(QLatin1String(mapping.declared), Qt::CaseInsensitive) == 0)
            return QLatin1String(mapping.xml);
    }
    return QStringLiteral("string");
}

bool ResultCodeText(int code, QString &text)
{
    static constexpr const char *texts[] = {
        "Successful result",
        "SQL error or missing database",
        "An internal logic error in SQLite",
        "Access permission denied",
        "Callback routine requested an abort",
        "The database file is locked",
        "A table in the database is locked",
        "A malloc() failed",
        "Attempt to write a readonly database",
        "Operation terminated by sqlite_interrupt()",
        "Some kind of disk I/O error occurred",
        "The database disk image is malformed",
        "(Internal Only) Table or record not found",
        "Insertion failed because database is full",
        "Unable to open the database file",
        "Database lock protocol error",
        "(Internal Only) Database table is empty",
        "The database schema changed",
        "Too much data for one row of a table",
        "Abort due to contraint violation",
        "Data type mismatch",
        "Library used incorrectly",
        "Uses OS features not supported on host",
        "Authorization denied",
        "Auxiliary database format error",
        "2nd parameter to sqlite_bind out of range",
        "File opened that is not a database file",
    };
    // The table is indexed by the primary result code itself, 0 to 26.
    if (code >= 0 && code < int(std::size(texts))) {
        text = QLatin1String(texts[code]);
        return true;
    }
    if (code == SQLITE_ROW) {
        text = QStringLiteral("sqlite_step() has another row ready");
        return true;
    }
    if (code == SQLITE_DONE) {
        text = QStringLiteral("sqlite_step() has finished executing");
        return true;
    }
    // For any other code, extended codes included, the result is false and text is left untouched.
    return false;
}

QString ResultCodeText(int code)
{
    QString text;
    // The result flag is dropped, so an unknown code gives an empty text.
    ResultCodeText(code, text);
    return text;
}

} // namespace dorvel::db
