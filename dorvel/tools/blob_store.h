// Reading and writing one BLOB value through the engine's incremental BLOB interface, so no SQL
// text ever holds its bytes.
#pragma once

#include "row_identity.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace dorvel::tools {

// Where a value lives: schema (database alias), bare table and field names, how the table
// addresses its rows and the row as it was read.
struct TBlobAddress {
    QString schema;
    QString table;
    QString field;
    TRowIdentity identity;
    TRowRef row;
};

// The address of a value in the row of a table that has that row id, the row taken as it is now.
TBlobAddress BlobAddressByRowId(sqlite3 *db, const QString &schema, const QString &table, const QString &field,
                                std::int64_t rowId);

// The bytes of the value (a text's as stored) in one read. False (bytes empty) when it cannot
// be opened: no such row, a value that is neither text nor BLOB, a field that does not exist.
// A table with row ids is read through the incremental BLOB interface, any other (WITHOUT
// ROWID tables, views) by its key.
bool ReadBlob(sqlite3 *db, const TBlobAddress &address, QByteArray &bytes);
// The size of the value; -1 when it cannot be opened.
qint64 BlobSize(sqlite3 *db, const TBlobAddress &address);

// Stores bytes as the value of exactly the row that was read: when it was changed or deleted
// since, nothing is written. A value stored as text stays a text when the bytes are UTF-8;
// anything else is stored as a BLOB. With row ids a BLOB is resized with zeroblob and written
// through the incremental BLOB interface, otherwise the value is bound to one UPDATE; inside one
// savepoint that is rolled back on any failure, so the old value survives a failed write. On
// success the address's row takes the row's new fingerprint; on failure error holds the message.
bool WriteBlob(sqlite3 *db, TBlobAddress &address, QByteArrayView bytes, QString &error);

// Makes the value a zero-length BLOB (not NULL), with the same checks as WriteBlob.
bool EmptyBlob(sqlite3 *db, TBlobAddress &address, QString &error);

} // namespace dorvel::tools
