// The record editor's statements without its widgets: the INSERT or UPDATE of the changed
// fields, and the INSERT statement of the DML page.
#pragma once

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

// A changed value as an SQL literal: a string literal for a declared type containing "CHAR" or
// "TEXT" (any case) or for a value that does not read as a number; the number bare otherwise.
QString EditedValueLiteral(const QString &dataType, const QString &value);

struct TFieldChange {
    QString fieldName;
    QString dataType;
    QString value;
};

// "insert into <table> (...) values (...)" for rowId -1, else "update <table> set ... where
// rowid=<rowId>"; table is the qualified table name. Empty when nothing changed.
QString RecordStatement(const QString &table, std::int64_t rowId, const QList<TFieldChange> &changes);

// The DML page: one INSERT statement of the row as passed in. BLOB fields are read through
// readBlob (nullopt or empty: null; else X'...'); NULL fields are null; other values lose their
// CR LF pairs and are string literals when the declared type contains "CHAR" (any case) or
// "TEXT" (as written) or when they do not read as numbers.
using TBlobReader = std::function<std::optional<QByteArray>(const db::TSQLiteField &field)>;
QString RecordDML(const QString &bareTable, const db::TSQLiteFieldInfo &fields, const TBlobReader &readBlob);

} // namespace dorvel::tools
