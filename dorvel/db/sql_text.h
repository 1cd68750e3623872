// Text rules shared by the data layer: trimming, quoting names and values, engine text decoding.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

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
// A name read from the engine (of a table, column, index, database): decoded from UTF-8 and
// never trimmed, since "t " and "t" are different objects; null gives an empty text.
QString NameText(const unsigned char *utf8);
QString NameText(const char *utf8);

// SQL text scanning. Quoted parts are string literals '...' and the quoted identifiers "...",
// `...` (the quote doubled inside) and [...]; comments are "--" up to the line end and /* */.
// The scanners work on UTF-16 and on UTF-8 text alike: every character they look for is ASCII.

// Where the quoted part or comment that begins at position i ends (the position after it; the
// text's end when it is not closed; a "--" comment ends before its line break). i itself when
// none begins there.
qsizetype SkipQuotedOrComment(QStringView text, qsizetype i);
qsizetype SkipQuotedOrComment(QByteArrayView text, qsizetype i);

// The text with every "--" comment removed that lies outside quoted parts and block comments.
// Line breaks stay, so every line keeps its number; block comments stay for the engine.
QString RemoveLineComments(const QString &text);

// The text without the white space and comments that precede its first word.
QString WithoutLeadingComments(const QString &text);

// The first position at or after from that is not white space, a comment or a ";": where the
// engine begins the next statement, since it passes over empty statements.
qsizetype SkipEmptyStatements(QByteArrayView text, qsizetype from);

// The position just after the first ";" at or after position from that lies outside quoted
// parts and comments; -1 when there is none.
qsizetype NextStatementSeparator(QByteArrayView text, qsizetype from);

} // namespace dorvel::db
