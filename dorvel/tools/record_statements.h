// The record editor's statements without its widgets: the INSERT or UPDATE of the changed
// fields with their values bound, and the INSERT statement of the DML page.
#pragma once

#include "exact_value.h"
#include "row_identity.h"
#include "sqlite_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace dorvel::tools {

// True when text reads as a number: optional sign, digits, optional fraction, optional exponent.
bool ReadsAsNumber(const QString &text);

// How an edited value is stored. An explicit NULL is NULL. A column whose declared type holds
// "CHAR", "CLOB" or "TEXT" (any case) gets the text as typed. Elsewhere a number is stored as
// a number (a whole number within 64 bits as an integer, else the nearest double), an emptied
// field of a numeric column (a declared type that is neither text nor BLOB) as NULL, and
// anything else as the text.
db::TExactValue EditedValue(const QString &dataType, const QString &text, bool isNull);

struct TFieldChange {
    QString fieldName;
    QString dataType;
    QString value;
    bool isNull = false;
};

// "insert into <table> ("a","b") values (?1,?2)"; table is the qualified table name.
QString InsertStatement(const QString &table, const QList<TFieldChange> &changes);
// "update <object> set "a"=?K+1,... where <key>", the key's parameters first (?1..?K).
QString UpdateStatement(const TRowIdentity &identity, const QList<TFieldChange> &changes);
// Binds the changes' values from parameter first on.
void BindChanges(sqlite3_stmt *stmt, int first, const QList<TFieldChange> &changes);

// The DML page: one INSERT statement of the row as passed in. BLOB fields are read through
// readBlob (nullopt or empty: null; else X'...'); NULL fields are null; other values lose their
// CR LF pairs and are string literals when the declared type contains "CHAR" (any case) or
// "TEXT" (as written) or when they do not read as numbers.
using TBlobReader = std::function<std::optional<QByteArray>(const db::TSQLiteField &field)>;
QString RecordDML(const QString &bareTable, const db::TSQLiteFieldInfo &fields, const TBlobReader &readBlob);

} // namespace dorvel::tools
