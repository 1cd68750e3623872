// The SQL history as lines (newest entry first: a header line "--[...]", then the statement's
// lines) and the file "Dorvel.shf" that keeps them from one run to the next.
//
// The lines keep every statement exactly: a statement is split at its line feeds only, so its
// blanks, tabs, empty lines and carriage returns stay in its lines; a line of it that begins
// with "--[" (it could pass for a header) or with the escape "\" gets a "\" before it. A line
// is a header when it begins with "--[" and ends with " rows)]".
//
// A file in this form begins with HistoryFormatLine and is UTF-8. A file without it was written
// before statements were kept exactly (trimmed lines, lines ended by LF or CR LF, the locale's
// 8-bit encoding) and reads as it always did.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dorvel::db {

inline constexpr char HistoryFormatLine[] = "-- Dorvel SQL history 2";
inline constexpr char16_t HistoryLineEscape = u'\\';

// True for an entry's header line: "--[" ... " rows)]".
bool IsHistoryHeader(const QString &line);

// The lines that keep a statement.
QStringList HistoryLinesOfStatement(const QString &statement);
// One kept line as it stands in its statement (the escape removed).
QString HistoryStatementLine(const QString &line);
// The statement that kept lines hold: the lines as they stand in it, joined by line feeds.
QString HistoryStatementOfLines(const QStringList &lines);

// The history's lines from a history file's content, in either form.
QStringList HistoryLinesFromFile(const QByteArray &content);
// A history file's content: the format line, then every line followed by a line feed. Empty
// when there are no lines.
QByteArray HistoryFileContent(const QStringList &lines);

} // namespace dorvel::db
