// Splitting the SQL history into entries.
#include "history_entries.h"

#include "history_file.h"

#include <QRegularExpression>

namespace dorvel::workspace {

namespace {

// The header's database: what stands between the first " - " and the last " (<s> s / <n> rows)]".
QString databaseOf(const QString &header)
{
    // The lazy .*? stops at the first " - ", and the greedy capture runs to the last time group,
    // so a name that itself holds " - " stays whole. For example, "--[x - a - b.db (0.01 s / 3
    // rows)]" gives "a - b.db".
    static const QRegularExpression pattern(QStringLiteral("^--\\[.*? - (.*) \\([^()]* s / [^()]* rows\\)\\]$"));
    const QRegularExpressionMatch match = pattern.match(header);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool stoppedHeader(const QString &header)
{
    // A stopped header ends like " s / stopped after 12 rows)]".
    static const QRegularExpression pattern(QStringLiteral(" s / stopped after -?\\d+ rows\\)\\]$"));
    return pattern.match(header).hasMatch();
}

} // namespace

QString THistoryEntry::Statement() const
{
    return db::HistoryStatementOfLines(Lines);
}

QList<THistoryEntry> SplitHistoryEntries(const QStringList &lines)
{
    QList<THistoryEntry> entries;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (db::IsHistoryHeader(line)) {
            THistoryEntry entry;
            entry.Header = line;
            entry.Database = databaseOf(line);
            entry.FirstLine = i;
            entry.Stopped = stoppedHeader(line);
            entries.append(entry);
        } else {
            // Lines before the first header form an entry with an empty header and database and
            // FirstLine 0.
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
    // The entry's header is the nearest at or above the line (none for the lines before the
    // first header); it ends before the next header.
    int header = line;
    while (header >= 0 && !db::IsHistoryHeader(lines.at(header)))
        --header;
    int end = line + 1;
    while (end < lines.size() && !db::IsHistoryHeader(lines.at(end)))
        ++end;
    return db::HistoryStatementOfLines(lines.mid(header + 1, end - header - 1));
}

QStringList FilterHistory(const QStringList &lines, const QString &text, const QString &database)
{
    const QString wanted = text.trimmed();
    const QString file = database.trimmed();
    // With both blank, the lines come back unchanged, including any before the first header.
    if (wanted.isEmpty() && file.isEmpty())
        return lines;
    QStringList kept;
    for (const THistoryEntry &entry : SplitHistoryEntries(lines)) {
        if (!wanted.isEmpty() && !entry.Statement().contains(wanted, Qt::CaseInsensitive))
            continue;
        if (!file.isEmpty() && !entry.Database.contains(file, Qt::CaseInsensitive))
            continue;
        // An entry without a header adds only its lines.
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

namespace {

void appendDisplayLine(QString &text, const QString &line)
{
    if (db::IsHistoryHeader(line)) {
        text += line;
        return;
    }
    QStringView shown(line);
    // Only one escape at the start is removed.
    if (shown.startsWith(QChar(db::HistoryLineEscape)))
        shown = shown.mid(1);
    // For example, "ab\rc\r" loses the last CR, and the inner CR becomes U+240D.
    if (shown.endsWith(QLatin1Char('\r')))
        shown.chop(1);
    const qsizetype start = text.size();
    text += shown;
    const bool carriageReturn = shown.contains(QLatin1Char('\r'));
    const bool nul = shown.contains(QChar(0));
    // Only the text just appended is scanned, and not at all when it holds neither character.
    for (qsizetype i = start; (carriageReturn || nul) && i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\r'))
            text[i] = QChar(0x240D);
        else if (text.at(i).isNull()) // the editor takes its text up to the first NUL
            text[i] = QChar(0x2400);
    }
}

} // namespace

QString HistoryDisplayLine(const QString &line)
{
    QString shown;
    appendDisplayLine(shown, line);
    return shown;
}

QString HistoryDisplayText(const QStringList &lines)
{
    // Each line's length plus one for its line feed.
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 1;
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        appendDisplayLine(text, lines.at(i));
    }
    return text;
}

} // namespace dorvel::workspace
