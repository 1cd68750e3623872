// Splitting the SQL history into entries.
#include "history_entries.h"

#include <QRegularExpression>

namespace dorvel::workspace {

namespace {

// The header's database: what stands between the first " - " and the last " (<s> s / <n> rows)]".
QString databaseOf(const QString &header)
{
    static const QRegularExpression pattern(QStringLiteral("^--\\[.*? - (.*) \\([^()]* s / [^()]* rows\\)\\]$"));
    const QRegularExpressionMatch match = pattern.match(header);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool isHeader(const QString &line)
{
    return line.startsWith(QLatin1String("--[")) && line.endsWith(QLatin1String(" rows)]"));
}

} // namespace

QList<THistoryEntry> SplitHistoryEntries(const QStringList &lines)
{
    QList<THistoryEntry> entries;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (isHeader(line)) {
            THistoryEntry entry;
            entry.Header = line;
            entry.Database = databaseOf(line);
            entry.FirstLine = i;
            entries.append(entry);
        } else {
            if (entries.isEmpty())
                entries.append(THistoryEntry{});
            entries.last().Lines << line;
        }
    }
    return entries;
}

QString HistoryStatementAt(const QStringList &lines, int line)
{
    if (line < 0 || line >= lines.size())
        return QString();
    const QList<THistoryEntry> entries = SplitHistoryEntries(lines);
    for (int i = int(entries.size()) - 1; i >= 0; --i)
        if (entries.at(i).FirstLine <= line)
            return entries.at(i).Lines.join(QLatin1Char('\n')).trimmed();
    return QString();
}

QStringList FilterHistory(const QStringList &lines, const QString &text, const QString &database)
{
    const QString wanted = text.trimmed();
    const QString file = database.trimmed();
    if (wanted.isEmpty() && file.isEmpty())
        return lines;
    QStringList kept;
    for (const THistoryEntry &entry : SplitHistoryEntries(lines)) {
        if (!wanted.isEmpty() && !entry.Lines.join(QLatin1Char('\n')).contains(wanted, Qt::CaseInsensitive))
            continue;
        if (!file.isEmpty() && !entry.Database.contains(file, Qt::CaseInsensitive))
            continue;
        if (!entry.Header.isEmpty())
            kept << entry.Header;
        kept << entry.Lines;
    }
    return kept;
}

QStringList HistoryDatabases(const QStringList &lines)
{
    QStringList databases;
    for (const THistoryEntry &entry : SplitHistoryEntries(lines))
        if (!entry.Database.isEmpty() && !databases.contains(entry.Database))
            databases << entry.Database;
    return databases;
}

} // namespace dorvel::workspace
