// Reading and writing one BLOB value through the engine's incremental BLOB interface, so no SQL
// text ever holds its bytes.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace dorvel::tools {

// Where a value lives: schema (database alias), bare table and field names, and the rowid.
struct TBlobAddress {
    QString schema;
    QString table;
    QString field;
    std::int64_t rowId = -1;
};

// The bytes of the value in one read. False (bytes empty) when it cannot be opened: no such
// row, a view, a table without rowid, a field that does not exist.
bool ReadBlob(sqlite3 *db, const TBlobAddress &address, QByteArray &bytes);
// The size of the value; -1 when it cannot be opened.
qint64 BlobSize(sqlite3 *db, const TBlobAddress &address);

// Stores bytes as the value: resizes it with zeroblob and writes the bytes, both inside one
// savepoint that is rolled back on any failure, so the old value survives a failed write. On
// failure error holds the message to show.
bool WriteBlob(sqlite3 *db, const TBlobAddress &address, QByteArrayView bytes, QString &error);

// Makes the value a zero-length BLOB (not NULL). On failure error holds the engine's message.
bool EmptyBlob(sqlite3 *db, const TBlobAddress &address, QString &error);

} // namespace dorvel::tools
