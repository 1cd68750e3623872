// Row identities and checked changes of one row.
#include "row_identity.h"

#include "prepared_statement.h"
#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QRegularExpression>

#include <algorithm>

namespace dorvel::tools {

namespace {

// Reads the connection's latest error text, so callers call it straight after the failing call
// while that message still describes it.
QString engineMessage(sqlite3 *db)
{
    return QString::fromUtf8(db::SQLite().sqlite3_errmsg(db));
}

// Whether the view has a trigger that runs instead of a change to it.
bool hasInsteadOfTrigger(sqlite3 *db, const QString &schema, const QString &view)
{
    // Only the view name is bound; the schema is spliced into the statement's text, so it is
    // quoted. If the statement cannot be prepared, the view counts as having no such trigger and
    // stays read-only.
    db::TPreparedStatement triggers(db, QStringLiteral("select sql from %1.sqlite_master where type='trigger' and tbl_name=?1")
                                .arg(db::QuoteIdentifier(schema)));
    if (!triggers.ok())
        return false;
    triggers.Bind(1, {db::TextValue(view)});
    // The pattern is searched in the whole trigger text as whole words in any letter case. The
    // static object is built once and shared by every call.
    static const QRegularExpression insteadOf(QStringLiteral("\\binstead\\s+of\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    while (triggers.Step() == SQLITE_ROW) {
        if (insteadOf.match(db::EngineText(db::SQLite().sqlite3_column_text(triggers.get(), 0))).hasMatch())
            return true;
    }
    return false;
}

// Every column of the table with its place in the primary key (0: none), hidden and generated
// columns included: they shadow the row id's names as much as the others do.
struct TColumnInfo {
    QString name;
    int primaryKeyPosition = 0;
};

QList<TColumnInfo> allColumns(sqlite3 *db, const QString &schema, const QString &table)
{
    QList<TColumnInfo> columns;
    db::TPreparedStatement info(db, QStringLiteral("select name, pk from pragma_table_xinfo(?1, ?2)"));
    if (!info.ok())
        return columns;
    info.Bind(1, {db::TextValue(table), db::TextValue(schema)});
    const auto &api = db::SQLite();
    while (info.Step() == SQLITE_ROW) {
        const auto *name = reinterpret_cast<const char *>(api.sqlite3_column_text(info.get(), 0));
        // A NULL name becomes an empty string, so the column still counts when looking for the
        // key.
        columns << TColumnInfo{QString::fromUtf8(name ? name : ""), api.sqlite3_column_int(info.get(), 1)};
    }
    return columns;
}

// Only compiles the statement and never steps it: compiling alone shows whether a name such as
// rowid resolves on the table.
bool prepares(sqlite3 *db, const QString &sql)
{
    return db::TPreparedStatement(db, sql).ok();
}

// Steps the row statement with the key bound: how many rows the key names (0, 1 or 2 for
// "more") and the fingerprint of the first.
int findRow(sqlite3 *db, const TRowIdentity &identity, const TRowRef &row, std::uint64_t &fingerprint,
            QString &error)
{
    // Returns -1 with error set when the row statement fails to prepare or step. fingerprint is
    // left as it was when no row is found.
    db::TPreparedStatement select(db, identity.RowStatement());
    if (!select.ok()) {
        error = engineMessage(db);
        return -1;
    }
    select.Bind(1, row.key);
    int found = 0;
    int step = SQLITE_ROW;
    // Stops after the second row, so a key that matches many rows costs at most two steps. With
    // three matches, found ends at 2 while step is still SQLITE_ROW.
    while (found < 2 && (step = select.Step()) == SQLITE_ROW) {
        if (found == 0)
            fingerprint = db::RowFingerprint(select.get(), 0, identity.FieldCount());
        ++found;
    }
    // A loop cut short at two rows leaves step at SQLITE_ROW, so only a result that is neither ROW
    // nor DONE counts as an error.
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        error = engineMessage(db);
        return -1;
    }
    return found;
}

// A savepoint that rolls back unless released.
class TSavepoint {
public:
    // The savepoint name is fixed; it is opened here, and FOpen records whether that worked.
    explicit TSavepoint(sqlite3 *db) : FDb(db)
    {
        FOpen = db::SQLite().sqlite3_exec(db, "savepoint dorvel_row_change", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~TSavepoint()
    {
        // "rollback to" undoes the changes but leaves the savepoint on the stack, so a release
        // must follow to remove it.
        if (FOpen) {
            db::SQLite().sqlite3_exec(FDb, "rollback to dorvel_row_change", nullptr, nullptr, nullptr);
            db::SQLite().sqlite3_exec(FDb, "release dorvel_row_change", nullptr, nullptr, nullptr);
        }
    }
    TSavepoint(const TSavepoint &) = delete;
    TSavepoint &operator=(const TSavepoint &) = delete;
    bool open() const { return FOpen; }
    // If the release fails, FOpen stays true and the destructor still rolls back.
    bool release()
    {
        if (db::SQLite().sqlite3_exec(FDb, "release dorvel_row_change", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        FOpen = false;
        return true;
    }

private:
    sqlite3 *FDb;
    bool FOpen = false;
};

TRowChangeResult result(TRowChangeResult::TStatus status, const QString &message)
{
    return TRowChangeResult{status, message};
}

} // namespace

// An empty schema means "main". A view can be changed only when columns are shown and it has an
// INSTEAD OF trigger; every shown column then forms its key. A table uses its row id under the
// first of rowid, _rowid_, oid that no column shadows; otherwise it uses its primary key in key
// order; otherwise it is read-only.
TRowIdentity TRowIdentity::Of(sqlite3 *db, const QString &schema, const QString &name, db::TObjectType type,
                              const db::TSQLiteFieldInfo &fields)
{
    TRowIdentity identity;
    identity.FSchema = schema.isEmpty() ? QStringLiteral("main") : schema;
    identity.FName = name;
    identity.FView = type == db::otView;
    for (const db::TSQLiteField &field : fields)
        identity.FFields << field.fieldName;
    identity.FKind = TKind::None;
    if (!db || name.isEmpty()) {
        identity.FReadOnlyReason = QStringLiteral("No table is open.");
        return identity;
    }
    if (identity.FView) {
        if (!fields.isEmpty() && hasInsteadOfTrigger(db, identity.FSchema, name)) {
            identity.FKind = TKind::Key;
            identity.FKeyColumns = identity.FFields;
        } else {
            identity.FReadOnlyReason = QStringLiteral("The rows of a view cannot be changed: it has no INSTEAD OF trigger.");
        }
        return identity;
    }

    const QList<TColumnInfo> columns = allColumns(db, identity.FSchema, name);
    // Compared case-insensitively, since a column "ROWID" hides the row id just as "rowid" does.
    auto shadowed = [&](const QString &alias) {
        for (const TColumnInfo &column : columns) {
            if (column.name.compare(alias, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    // Example: a table with a column named rowid but none named _rowid_ skips rowid and probes
    // _rowid_. If that probe fails, the table has no row id at all, so no further alias is tried
    // and the primary key is used.
    for (const char *alias : {"rowid", "_rowid_", "oid"}) {
        if (!shadowed(QLatin1String(alias))) {
            // A WITHOUT ROWID table (or a virtual table without one) has no such column.
            if (prepares(db, QStringLiteral("select %1 from %2").arg(QLatin1String(alias), identity.QualifiedName()))) {
                identity.FKind = TKind::RowId;
                identity.FRowIdAlias = QLatin1String(alias);
                return identity;
            }
            break;
        }
    }
    QList<TColumnInfo> key;
    for (const TColumnInfo &column : columns) {
        if (column.primaryKeyPosition > 0)
            key << column;
    }
    // Sorted by pk position so the key's columns, and so their parameters, follow the order of a
    // composite primary key and not the order of the table's columns.
    std::sort(key.begin(), key.end(), [](const TColumnInfo &a, const TColumnInfo &b) {
        return a.primaryKeyPosition < b.primaryKeyPosition;
    });
    for (const TColumnInfo &column : key)
        identity.FKeyColumns << column.name;
    if (identity.FKeyColumns.isEmpty()) {
        identity.FReadOnlyReason =
            columns.isEmpty() ? QStringLiteral("The table's columns cannot be read.")
                              : QStringLiteral("The rows of this table cannot be told apart: its columns rowid, _rowid_ "
                                               "and oid hide the row id, and it has no primary key.");
        return identity;
    }
    identity.FKind = TKind::Key;
    return identity;
}

QString TRowIdentity::QualifiedName() const
{
    return db::QuoteIdentifier(FSchema) + QLatin1Char('.') + db::QuoteIdentifier(FName);
}

// ChangeRow and RowIsAsRead compare a row's key size with this count, so a key read under another
// identity is refused.
int TRowIdentity::KeyCount() const
{
    switch (FKind) {
    case TKind::RowId:
        return 1;
    case TKind::Key:
        return int(FKeyColumns.size());
    case TKind::None:
        break;
    }
    return 0;
}

QString TRowIdentity::KeySelectList() const
{
    // The alias is left unquoted: it is always one of the three fixed names chosen in Of.
    if (FKind == TKind::RowId)
        return FRowIdAlias;
    QStringList quoted;
    for (const QString &column : FKeyColumns)
        quoted << db::QuoteIdentifier(column);
    return quoted.join(QLatin1Char(','));
}

// Example: key columns a and b with firstParameter 3 give "a" IS ?3 AND "b" IS ?4. A row id gives
// rowid=?3.
QString TRowIdentity::KeyCondition(int firstParameter) const
{
    if (FKind == TKind::RowId)
        return QStringLiteral("%1=?%2").arg(FRowIdAlias, QString::number(firstParameter));
    // IS, not =: a key column of a rowid table, and any column of a view, may hold NULL.
    QStringList parts;
    for (qsizetype k = 0; k < FKeyColumns.size(); ++k)
        parts << QStringLiteral("%1 IS ?%2").arg(db::QuoteIdentifier(FKeyColumns[k]), QString::number(firstParameter + k));
    return parts.join(QLatin1String(" AND "));
}

// The key's columns come first, so each read row holds its key in columns 0..KeyCount()-1 and the
// shown fields after them. With Kind None there is no key part. "*" keeps the select valid when
// there is neither a key nor a field.
QString TRowIdentity::ReadStatement() const
{
    QStringList columns;
    if (FKind != TKind::None)
        columns << KeySelectList();
    for (const QString &field : FFields)
        columns << db::QuoteIdentifier(field);
    if (columns.isEmpty())
        columns << QStringLiteral("*");
    return QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), QualifiedName());
}

// Only the shown fields, in FFields order, so findRow fingerprints columns 0..FieldCount()-1.
// "null" keeps the select valid when no field is shown.
QString TRowIdentity::RowStatement() const
{
    QStringList columns;
    for (const QString &field : FFields)
        columns << db::QuoteIdentifier(field);
    if (columns.isEmpty())
        columns << QStringLiteral("null");
    return QStringLiteral("select %1 from %2 where %3").arg(columns.join(QLatin1Char(',')), QualifiedName(), KeyCondition());
}

QString RowChangedText()
{
    return QStringLiteral("The row was changed or deleted since it was read; nothing was changed.");
}

// Order: refuse read-only objects and keys of the wrong size, open the savepoint, check that the
// key names one row with the fingerprint read earlier, run the action, check its count, read the
// row again, then release. Each early return leaves the savepoint open, so its destructor rolls
// the change back.
TRowChangeResult ChangeRow(sqlite3 *db, const TRowIdentity &identity, TRowRef &row, const TRowAction &action)
{
    if (!identity.CanChange())
        return result(TRowChangeResult::ReadOnly, identity.ReadOnlyReason());
    if (!db || !row.IsValid() || int(row.key.size()) != identity.KeyCount())
        return result(TRowChangeResult::RowChanged, RowChangedText());
    TSavepoint savepoint(db);
    if (!savepoint.open())
        return result(TRowChangeResult::Failed, engineMessage(db));

    QString error;
    std::uint64_t fingerprint = 0;
    const int found = findRow(db, identity, row, fingerprint, error);
    if (found < 0)
        return result(TRowChangeResult::Failed, error);
    // This check runs before the found > 1 check. With two matches, the fingerprint is the first
    // row's; if it differs, the result is RowChanged and not NotOne.
    if (found == 0 || fingerprint != row.fingerprint)
        return result(TRowChangeResult::RowChanged, RowChangedText());
    if (found > 1)
        return result(TRowChangeResult::NotOne,
                      QStringLiteral("More than one row holds this row's values; nothing was changed."));

    const int changed = action(db, error);
    if (changed < 0)
        return result(TRowChangeResult::Failed, error);
    // INSTEAD OF triggers do the view's work, and the engine counts none of it.
    if (!identity.IsView() && changed != 1)
        return result(TRowChangeResult::NotOne,
                      QStringLiteral("The change would have reached %1 rows instead of one; nothing was changed.")
                          .arg(changed));

    // Reads again with the old key. One row means the key still names the row, so its new
    // fingerprint is kept. Zero rows, after a delete or a change of key, invalidate row, and so do
    // two rows.
    const int after = findRow(db, identity, row, fingerprint, error);
    if (after < 0)
        return result(TRowChangeResult::Failed, error);
    // Released before row is touched, so row only changes once the change stands.
    if (!savepoint.release())
        return result(TRowChangeResult::Failed, engineMessage(db));
    if (after == 1) {
        row.fingerprint = fingerprint;
    } else {
        row.key.clear();
        row.fingerprint = 0;
    }
    return result(TRowChangeResult::Changed, QString());
}

// The key is copied before the call and is always bound from ?1; bindOthers binds the later
// parameters. One step is enough: a statement that returns rows still counts as run. The count is
// what sqlite3_changes reports for the connection's latest statement.
TRowChangeResult ChangeRow(sqlite3 *db, const TRowIdentity &identity, TRowRef &row, const QString &sql,
                           const std::function<void(sqlite3_stmt *)> &bindOthers)
{
    const db::TExactValues key = row.key;
    return ChangeRow(db, identity, row, [&](sqlite3 *connection, QString &error) {
        db::TPreparedStatement statement(connection, sql);
        if (!statement.ok()) {
            error = engineMessage(connection);
            return -1;
        }
        statement.Bind(1, key);
        if (bindOthers)
            bindOthers(statement.get());
        const int step = statement.Step();
        if (step != SQLITE_DONE && step != SQLITE_ROW) {
            error = engineMessage(connection);
            return -1;
        }
        return db::SQLite().sqlite3_changes(connection);
    });
}

// The same check as ChangeRow makes before it acts, but with no savepoint. A failed statement, no
// row or a second row all give false.
bool RowIsAsRead(sqlite3 *db, const TRowIdentity &identity, const TRowRef &row)
{
    if (!db || !row.IsValid() || int(row.key.size()) != identity.KeyCount())
        return false;
    QString error;
    std::uint64_t fingerprint = 0;
    return findRow(db, identity, row, fingerprint, error) == 1 && fingerprint == row.fingerprint;
}

// The key condition uses ?1 .. ?KeyCount(), which the statement-taking ChangeRow binds from
// row.key.
QString SetNullStatement(const TRowIdentity &identity, const QString &fieldName)
{
    return QStringLiteral("update %1 set %2=null where %3")
        .arg(identity.QualifiedName(), db::QuoteIdentifier(fieldName), identity.KeyCondition());
}

QString DeleteRowStatement(const TRowIdentity &identity)
{
    return QStringLiteral("delete from %1 where %2").arg(identity.QualifiedName(), identity.KeyCondition());
}

} // namespace dorvel::tools
