// One BLOB value through the incremental BLOB interface, or by its row's key.
#include "blob_store.h"

#include "prepared_statement.h"
#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QUtf8StringView>

#include <limits>

namespace dorvel::tools {

namespace {

// Closes an open BLOB handle at the end of a scope.
class TBlobHandle {
public:
    TBlobHandle() = default;
    // The destructor closes whatever handle is still open, so every early return in the callers
    // releases it; close() resets the pointer, so a handle closed by hand is not closed again
    // here.
    ~TBlobHandle() { close(); }
    // Copying is deleted so two objects can never close the same handle.
    TBlobHandle(const TBlobHandle &) = delete;
    TBlobHandle &operator=(const TBlobHandle &) = delete;

    int open(sqlite3 *db, const TBlobAddress &address, std::int64_t rowId, bool write)
    {
        // The UTF-8 copies of schema, table and field live until the end of this full expression,
        // which covers the call. A write flag of 1 opens the value for writing; the handle lands
        // in FBlob and the engine's result code is returned unchanged.
        return db::SQLite().sqlite3_blob_open(db, address.schema.toUtf8().constData(), address.table.toUtf8().constData(),
                                 address.field.toUtf8().constData(), rowId, write ? 1 : 0, &FBlob);
    }
    int close()
    {
        // With no handle open, close reports SQLITE_OK, so callers can check its result whether or
        // not open succeeded.
        const int rc = FBlob ? db::SQLite().sqlite3_blob_close(FBlob) : SQLITE_OK;
        FBlob = nullptr;
        return rc;
    }
    sqlite3_blob *get() const { return FBlob; }

private:
    sqlite3_blob *FBlob = nullptr;
};

QString engineMessage(sqlite3 *db)
{
    return QString::fromUtf8(db::SQLite().sqlite3_errmsg(db));
}

// The incremental interface reaches a table's row by its real row id (never a view's).
bool byRowId(const TBlobAddress &address)
{
    // Example: a rowid table addressed by one integer key qualifies; a WITHOUT ROWID table, a
    // view, a key of two values or a text key take the key-based paths instead.
    return address.identity.Kind() == TRowIdentity::TKind::RowId && !address.identity.IsView()
        && address.row.key.size() == 1 && address.row.key[0].type == SQLITE_INTEGER;
}

// The value in the row the key names, read by one SELECT: false unless exactly one row holds
// it.
bool valueByKey(sqlite3 *db, const TBlobAddress &address, const db::TExactValues &key, db::TExactValue &value)
{
    db::TPreparedStatement select(db, QStringLiteral("select %1 from %2 where %3")
                                          .arg(db::QuoteIdentifier(address.field), address.identity.QualifiedName(),
                                               address.identity.KeyCondition()));
    // An empty key is refused after preparing, so nothing is bound or stepped for it.
    if (!select.ok() || key.empty())
        return false;
    select.Bind(1, key);
    if (select.Step() != SQLITE_ROW)
        return false;
    value = db::ColumnValue(select.get(), 0);
    // The second step must end the statement; a second matching row makes the result false even
    // though value already holds the first row's value.
    return select.Step() == SQLITE_DONE;
}

// Without a row id the value is read by the row's key, as a text's or a BLOB's bytes.
bool readByKey(sqlite3 *db, const TBlobAddress &address, QByteArray &bytes)
{
    db::TExactValue value;
    // Only a key-addressed identity is read this way; a NULL, integer or real value also yields
    // false, so callers see it as a value that cannot be opened.
    if (address.identity.Kind() != TRowIdentity::TKind::Key
        || !valueByKey(db, address, address.row.key, value)
        || (value.type != SQLITE_TEXT && value.type != SQLITE_BLOB))
        return false;
    bytes = value.bytes;
    return true;
}

// One UPDATE with the bytes bound as a text or a BLOB; the rows it changed, -1 on a failure.
int bindValue(sqlite3 *db, const TBlobAddress &address, const db::TExactValues &key, QByteArrayView bytes, int type,
              QString &failure)
{
    // The key's values take the first parameters and the new value the next one: with a two-value
    // key the value is bound to ?3, which the statement text names explicitly.
    const int valueParameter = int(key.size()) + 1;
    db::TPreparedStatement update(db, QStringLiteral("update %1 set %2=?%3 where %4")
                                          .arg(address.identity.QualifiedName(), db::QuoteIdentifier(address.field),
                                               QString::number(valueParameter), address.identity.KeyCondition()));
    if (!update.ok()) {
        failure = engineMessage(db);
        return -1;
    }
    update.Bind(1, key);
    db::TExactValue value;
    value.type = type;
    value.bytes = bytes.toByteArray();
    db::BindValue(update.get(), valueParameter, value);
    if (update.Step() != SQLITE_DONE) {
        failure = engineMessage(db);
        return -1;
    }
    // The changes of this UPDATE alone: 0 when no row matched the key, which the caller receives
    // as a count rather than as a failure.
    return db::SQLite().sqlite3_changes(db);
}

// Resizes the value with zeroblob and writes the bytes through the incremental BLOB interface,
// so no statement ever holds them; the rows changed, -1 on a failure.
int writeIncrementally(sqlite3 *db, const TBlobAddress &address, QByteArrayView bytes, QString &failure)
{
    // The incremental interface cannot change a value's size, so this UPDATE first gives the value
    // exactly bytes.size() zero bytes; an empty input leaves a zero-length BLOB.
    db::TPreparedStatement resize(db, QStringLiteral("update %1 set %2=zeroblob(%3) where %4")
                                          .arg(address.identity.QualifiedName(), db::QuoteIdentifier(address.field),
                                               QString::number(bytes.size()), address.identity.KeyCondition()));
    if (!resize.ok()) {
        failure = engineMessage(db);
        return -1;
    }
    resize.Bind(1, address.row.key);
    if (resize.Step() != SQLITE_DONE) {
        failure = engineMessage(db);
        return -1;
    }
    const auto &api = db::SQLite();
    const int changed = api.sqlite3_changes(db);
    // Zero changed rows means the row is gone; that count is passed back without opening a handle,
    // which would fail on the missing row.
    if (changed != 1)
        return changed;
    TBlobHandle blob;
    // Only reached from WriteBlob after byRowId held, so the key holds one integer row id.
    if (blob.open(db, address, address.row.key[0].integer, true) != SQLITE_OK) {
        failure = QStringLiteral("BLOB update failed: %1").arg(engineMessage(db));
        return -1;
    }
    // Writing zero bytes is skipped; the zeroblob(0) from the resize already is the whole value.
    const int rc = bytes.isEmpty() ? SQLITE_OK : api.sqlite3_blob_write(blob.get(), bytes.data(), int(bytes.size()), 0);
    // Closed before the result is judged, so an error reported by close also fails the write; the
    // message then carries the numeric result code, the write's when it failed, else the close's.
    const int closed = blob.close();
    if (rc != SQLITE_OK || closed != SQLITE_OK) {
        failure = QStringLiteral("BLOB update failed: %1").arg(rc != SQLITE_OK ? rc : closed);
        return -1;
    }
    return changed;
}

bool finish(const TRowChangeResult &result, QString &error)
{
    // On success error is cleared, so no message from an earlier call survives.
    error = result.ok() ? QString() : result.message;
    return result.ok();
}

} // namespace

TBlobAddress BlobAddressByRowId(sqlite3 *db, const QString &schema, const QString &table, const QString &field,
                                std::int64_t rowId)
{
    TBlobAddress address;
    // An empty schema means the main database.
    address.schema = schema.isEmpty() ? QStringLiteral("main") : schema;
    address.table = table;
    address.field = field;
    db::TSQLiteFieldInfo fields;
    db::GetTableFields(db, address.schema, table, fields);
    address.identity = TRowIdentity::Of(db, address.schema, table, db::otTable, fields);
    db::TExactValue key;
    key.type = SQLITE_INTEGER;
    key.integer = rowId;
    // The row is addressed by a one-value integer key, which is what byRowId looks for.
    address.row.key = {key};
    // The row as it is now stands for the row as read.
    if (address.identity.Kind() == TRowIdentity::TKind::RowId) {
        db::TPreparedStatement select(db, address.identity.RowStatement());
        select.Bind(1, address.row.key);
        // When the row does not exist or the identity is not row-id based, the fingerprint stays
        // as default-constructed; the address is returned either way.
        if (select.ok() && select.Step() == SQLITE_ROW)
            address.row.fingerprint = db::RowFingerprint(select.get(), 0, address.identity.FieldCount());
    }
    return address;
}

bool ReadBlob(sqlite3 *db, const TBlobAddress &address, QByteArray &bytes)
{
    // Cleared first, so every false return leaves bytes empty.
    bytes.clear();
    if (!db)
        return false;
    if (!byRowId(address))
        return readByKey(db, address, bytes);
    TBlobHandle blob;
    if (blob.open(db, address, address.row.key[0].integer, false) != SQLITE_OK)
        return false;
    // The size comes from the open handle; a zero-size value skips the read and yields an empty
    // array.
    const int size = db::SQLite().sqlite3_blob_bytes(blob.get());
    QByteArray read(size, Qt::Uninitialized);
    if (size > 0 && db::SQLite().sqlite3_blob_read(blob.get(), read.data(), size, 0) != SQLITE_OK)
        return false;
    // bytes is assigned only after a complete read, so a failed read never leaves partial data in
    // it.
    bytes = std::move(read);
    return true;
}

qint64 BlobSize(sqlite3 *db, const TBlobAddress &address)
{
    if (!db)
        return -1;
    if (!byRowId(address)) {
        QByteArray bytes;
        // Without a row id the size costs a full read of the value by its key.
        return readByKey(db, address, bytes) ? bytes.size() : -1;
    }
    TBlobHandle blob;
    if (blob.open(db, address, address.row.key[0].integer, false) != SQLITE_OK)
        return -1;
    return db::SQLite().sqlite3_blob_bytes(blob.get());
}

bool WriteBlob(sqlite3 *db, TBlobAddress &address, QByteArrayView bytes, QString &error)
{
    error.clear();
    if (!db) {
        error = QStringLiteral("No database is open.");
        return false;
    }
    // The incremental write and zeroblob take an int size, so anything above the int range is
    // refused before any change is attempted.
    if (bytes.size() > std::numeric_limits<int>::max()) {
        error = QStringLiteral("The value is too large to be stored.");
        return false;
    }
    // Copies taken before ChangeRow, which is handed address.row and may update it, so the
    // callback works from the key as it was at the call.
    const TRowIdentity identity = address.identity;
    const db::TExactValues key = address.row.key;
    return finish(ChangeRow(db, identity, address.row, [&](sqlite3 *connection, QString &failure) {
                      // A text stays a text when the new bytes are one; anything else becomes a BLOB.
                      db::TExactValue stored;
                      // Example: a TEXT value with new bytes "abc" stays a text; new bytes 0xFF
                      // 0xFE are not valid UTF-8 and are stored as a BLOB. A row that cannot be
                      // read as exactly one row counts as not text.
                      const bool asText = valueByKey(connection, address, key, stored) && stored.type == SQLITE_TEXT
                          && QUtf8StringView(bytes).isValidUtf8();
                      // A text, or any value addressed without a row id, is bound into one UPDATE;
                      // only a BLOB with a row id takes the zeroblob-and-write path.
                      if (asText || !byRowId(address))
                          return bindValue(connection, address, key, bytes, asText ? SQLITE_TEXT : SQLITE_BLOB, failure);
                      return writeIncrementally(connection, address, bytes, failure);
                  }),
                  error);
}

bool EmptyBlob(sqlite3 *db, TBlobAddress &address, QString &error)
{
    error.clear();
    if (!db) {
        error = QStringLiteral("No database is open.");
        return false;
    }
    // zeroblob(0) stores a zero-length BLOB rather than NULL, and the SQL text holds no bytes of
    // the value.
    const QString sql = QStringLiteral("update %1 set %2=zeroblob(0) where %3")
                            .arg(address.identity.QualifiedName(), db::QuoteIdentifier(address.field),
                                 address.identity.KeyCondition());
    return finish(ChangeRow(db, address.identity, address.row, sql), error);
}

} // namespace dorvel::tools
