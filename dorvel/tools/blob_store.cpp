// One BLOB value through the incremental BLOB interface.
#include "blob_store.h"

#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <limits>

namespace dorvel::tools {

namespace {

// Closes an open BLOB handle at the end of a scope.
class TBlobHandle {
public:
    TBlobHandle() = default;
    ~TBlobHandle() { close(); }
    TBlobHandle(const TBlobHandle &) = delete;
    TBlobHandle &operator=(const TBlobHandle &) = delete;

    int open(sqlite3 *db, const TBlobAddress &address, bool write)
    {
        return db::SQLite().sqlite3_blob_open(db, address.schema.toUtf8().constData(), address.table.toUtf8().constData(),
                                 address.field.toUtf8().constData(), address.rowId, write ? 1 : 0, &FBlob);
    }
    int close()
    {
        const int rc = FBlob ? db::SQLite().sqlite3_blob_close(FBlob) : SQLITE_OK;
        FBlob = nullptr;
        return rc;
    }
    sqlite3_blob *get() const { return FBlob; }

private:
    sqlite3_blob *FBlob = nullptr;
};

QString tableName(const TBlobAddress &address)
{
    return db::QuoteIdentifier(address.schema.isEmpty() ? QStringLiteral("main") : address.schema) + QLatin1Char('.') +
           db::QuoteIdentifier(address.table);
}

QString engineMessage(sqlite3 *db)
{
    return QString::fromUtf8(db::SQLite().sqlite3_errmsg(db));
}

const char *const Savepoint = "dorvel_blob_write";

} // namespace

bool ReadBlob(sqlite3 *db, const TBlobAddress &address, QByteArray &bytes)
{
    bytes.clear();
    TBlobHandle blob;
    if (!db || blob.open(db, address, false) != SQLITE_OK)
        return false;
    const int size = db::SQLite().sqlite3_blob_bytes(blob.get());
    QByteArray read(size, Qt::Uninitialized);
    if (size > 0 && db::SQLite().sqlite3_blob_read(blob.get(), read.data(), size, 0) != SQLITE_OK)
        return false;
    bytes = std::move(read);
    return true;
}

qint64 BlobSize(sqlite3 *db, const TBlobAddress &address)
{
    TBlobHandle blob;
    if (!db || blob.open(db, address, false) != SQLITE_OK)
        return -1;
    return db::SQLite().sqlite3_blob_bytes(blob.get());
}

bool WriteBlob(sqlite3 *db, const TBlobAddress &address, QByteArrayView bytes, QString &error)
{
    error.clear();
    if (!db) {
        error = QStringLiteral("No database is open.");
        return false;
    }
    if (bytes.size() > std::numeric_limits<int>::max()) {
        error = QStringLiteral("The value is too large to be stored.");
        return false;
    }
    if (db::SQLite().sqlite3_exec(db, (QByteArray("savepoint ") + Savepoint).constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = engineMessage(db);
        return false;
    }
    auto rollBack = [db] {
        db::SQLite().sqlite3_exec(db, (QByteArray("rollback to ") + Savepoint).constData(), nullptr, nullptr, nullptr);
        db::SQLite().sqlite3_exec(db, (QByteArray("release ") + Savepoint).constData(), nullptr, nullptr, nullptr);
    };
    const QString resize = QStringLiteral("update %1 set %2=zeroblob(%3) where rowid=%4")
                               .arg(tableName(address), db::QuoteIdentifier(address.field))
                               .arg(bytes.size())
                               .arg(qlonglong(address.rowId));
    const int changed = db::ExecSQL(db, resize);
    if (changed < 0) {
        error = db::LastErrorText();
        rollBack();
        return false;
    }
    if (changed == 0) {
        error = QStringLiteral("BLOB update failed: the row no longer exists.");
        rollBack();
        return false;
    }
    {
        TBlobHandle blob;
        if (blob.open(db, address, true) != SQLITE_OK) {
            error = QStringLiteral("BLOB update failed: %1").arg(engineMessage(db));
            blob.close();
            rollBack();
            return false;
        }
        const int rc = bytes.isEmpty() ? SQLITE_OK : db::SQLite().sqlite3_blob_write(blob.get(), bytes.data(), int(bytes.size()), 0);
        const int closed = blob.close();
        if (rc != SQLITE_OK || closed != SQLITE_OK) {
            error = QStringLiteral("BLOB update failed: %1").arg(rc != SQLITE_OK ? rc : closed);
            rollBack();
            return false;
        }
    }
    if (db::SQLite().sqlite3_exec(db, (QByteArray("release ") + Savepoint).constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = engineMessage(db);
        rollBack();
        return false;
    }
    return true;
}

bool EmptyBlob(sqlite3 *db, const TBlobAddress &address, QString &error)
{
    error.clear();
    const QString sql = QStringLiteral("update %1 set %2=zeroblob(0) where rowid=%3")
                            .arg(tableName(address), db::QuoteIdentifier(address.field))
                            .arg(qlonglong(address.rowId));
    if (db::ExecSQL(db, sql) < 0) {
        error = db::LastErrorText();
        return false;
    }
    return true;
}

} // namespace dorvel::tools
