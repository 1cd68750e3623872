// Text rules shared by the data layer: trimming, quoting names and values, engine text decoding.
#pragma once

#include <QByteArray>
#include <QString>

namespace dorvel::db {

// Removes characters with codes 0 to 32 at both ends (not the wider Unicode white space).
QString TrimControl(const QString &text);

// A name as a quoted identifier: in double quotes, inner double quotes doubled.
QString QuoteIdentifier(const QString &name);

// A text as an SQL literal: in single quotes, inner single quotes doubled.
QString QuoteLiteral(const QString &text);

// Text read from the engine: decoded from UTF-8 and trimmed; null gives an empty text.
QString EngineText(const unsigned char *utf8);
QString EngineText(const char *utf8);

} // namespace dorvel::db
