// The SQL history's lines as entries: a header line "--[<date time> - <main file> (...)]" and the
// lines that keep the statement after it (history_file.h). Finding the entry of a line, the
// statement it keeps, narrowing the history by text and database, and how the window shows a
// line work on these.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace dorvel::workspace {

struct THistoryEntry {
    QString Header;    // the header line; empty for lines before the first header
    QString Database;  // the main file named in the header
    QStringList Lines; // the lines that keep the statement
    int FirstLine = 0; // the header's line number in the history
    bool Stopped = false; // a Stop ended the statement ("stopped after <n> rows")

    // The statement exactly as it ran.
    QString Statement() const;
};

QList<THistoryEntry> SplitHistoryEntries(const QStringList &lines);

// The statement of the entry that holds line, exactly as it ran; empty when none.
QString HistoryStatementAt(const QStringList &lines, int line);

// The lines of the entries whose statement holds text and whose database holds database, both
// ignoring case; a blank text or database does not narrow.
QStringList FilterHistory(const QStringList &lines, const QString &text, const QString &database);

// The databases the entries name, each once, in the order of first appearance.
QStringList HistoryDatabases(const QStringList &lines);

// A history line as the history window shows it, one line on screen for each: a statement line
// without its escape, without the carriage return of a CR LF line break, other carriage returns
// as U+240D (a line break of their own on screen would put the lines out of step), NUL as U+2400.
QString HistoryDisplayLine(const QString &line);
// The lines as the window shows them, joined by line feeds.
QString HistoryDisplayText(const QStringList &lines);

} // namespace dorvel::workspace
