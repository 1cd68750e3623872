// The SQL history's lines as entries: a header line "--[<date time> - <main file> (...)]" and the
// statement's lines after it. Finding the entry of a line and narrowing the history by text and
// database work on these.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace dorvel::workspace {

struct THistoryEntry {
    QString Header;    // the header line; empty for lines before the first header
    QString Database;  // the main file named in the header
    QStringList Lines; // the statement's lines
    int FirstLine = 0; // the header's line number in the history
};

QList<THistoryEntry> SplitHistoryEntries(const QStringList &lines);

// The statement (its lines joined by "\n") of the entry that holds line; empty when none.
QString HistoryStatementAt(const QStringList &lines, int line);

// The lines of the entries whose statement holds text and whose database holds database, both
// ignoring case; a blank text or database does not narrow.
QStringList FilterHistory(const QStringList &lines, const QString &text, const QString &database);

// The databases the entries name, each once, in the order of first appearance.
QStringList HistoryDatabases(const QStringList &lines);

} // namespace dorvel::workspace
