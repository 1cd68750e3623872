// How the rows of one table or view are found again, and changes that reach exactly the row the
// user chose: the row must still hold the values it was read with, and only it may change.
#pragma once

#include "dm_dorv_main.h"
#include "exact_value.h"
#include "sqlite_records.h"

#include <sqlite3.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace dorvel::tools {

class TRowIdentity {
public:
    // RowId: by the table's row id, under a name its columns do not shadow. Key: by the primary
    // key (WITHOUT ROWID tables, tables whose columns are called rowid, _rowid_ and oid), or by
    // every column (views with INSTEAD OF triggers). None: the rows cannot be changed here.
    enum class TKind { RowId, Key, None };

    TRowIdentity() = default;
    // Works out how the rows of schema.name are addressed. fields are the columns shown (in
    // table order), which the page reads and a row's fingerprint covers.
    static TRowIdentity Of(sqlite3 *db, const QString &schema, const QString &name, db::TObjectType type,
                           const db::TSQLiteFieldInfo &fields);

    TKind Kind() const { return FKind; }
    bool CanChange() const { return FKind != TKind::None; }
    bool IsView() const { return FView; }
    // Why rows cannot be changed (Kind None).
    const QString &ReadOnlyReason() const { return FReadOnlyReason; }
    // The row id's name in statements ("rowid", "_rowid_" or "oid") for Kind RowId.
    const QString &RowIdAlias() const { return FRowIdAlias; }
    const QString &Schema() const { return FSchema; }
    const QString &Name() const { return FName; }
    // "schema"."name".
    QString QualifiedName() const;
    // Names of the key's columns (Kind Key); empty otherwise.
    const QStringList &KeyColumns() const { return FKeyColumns; }
    int KeyCount() const;
    int FieldCount() const { return int(FFields.size()); }

    // The key's part of a select list: the row id alias, or the quoted key columns.
    QString KeySelectList() const;
    // The key matched against parameters ?first .. ?first + KeyCount() - 1 ("x" IS ?1 AND ...).
    QString KeyCondition(int firstParameter = 1) const;
    // The page's read: the key's columns, then the shown columns, of every row.
    QString ReadStatement() const;
    // The shown columns of the row with the key bound as ?1 ...
    QString RowStatement() const;

private:
    TKind FKind = TKind::None;
    bool FView = false;
    QString FSchema;
    QString FName;
    QString FRowIdAlias;
    QStringList FKeyColumns;
    QStringList FFields;
    QString FReadOnlyReason = QStringLiteral("No table is open.");
};

// One row as it was read: its key and the fingerprint of its shown values.
struct TRowRef {
    db::TExactValues key;
    std::uint64_t fingerprint = 0;
    bool IsValid() const { return !key.empty(); }
};

struct TRowChangeResult {
    enum TStatus {
        Changed,     // the row changed; nothing else did
        RowChanged,  // the row was changed or removed since it was read: nothing done
        NotOne,      // the statement would have changed another number of rows: rolled back
        Failed,      // the engine refused: rolled back
        ReadOnly     // the object's rows cannot be changed here
    };
    TStatus status = Failed;
    QString message;
    bool ok() const { return status == Changed; }
};

// What a change does once the row is known to be the one read: runs its statements on db and
// returns the number of rows changed, or -1 with error set when the engine refused.
using TRowAction = std::function<int(sqlite3 *db, QString &error)>;

// Checks that the row identified by row.key still holds the values it was read with (by their
// fingerprint), runs action, and requires that exactly one row changed (for a view, whose
// INSTEAD OF triggers make the engine count nothing, that the key named exactly one row). All
// inside a savepoint: anything else rolls back and says why. After a change row.fingerprint is
// the row's new one; after a delete, or when the key itself changed, row is no longer valid.
TRowChangeResult ChangeRow(sqlite3 *db, const TRowIdentity &identity, TRowRef &row, const TRowAction &action);

// The same for one statement whose key condition uses parameters ?1 .. ?K; bindOthers binds the
// statement's further parameters (from ?K+1).
TRowChangeResult ChangeRow(sqlite3 *db, const TRowIdentity &identity, TRowRef &row, const QString &sql,
                           const std::function<void(sqlite3_stmt *)> &bindOthers = {});

// Whether the row still holds the values it was read with.
bool RowIsAsRead(sqlite3 *db, const TRowIdentity &identity, const TRowRef &row);

// "update <object> set "field"=null where <key>" and "delete from <object> where <key>".
QString SetNullStatement(const TRowIdentity &identity, const QString &fieldName);
QString DeleteRowStatement(const TRowIdentity &identity);

// The message that a changed or removed row gets.
QString RowChangedText();

} // namespace dorvel::tools
