// Completion words and candidates.
#include "sql_completion.h"

#include "sql_text.h"
#include "sqlite_api.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace dorvel::workspace {

namespace {

QStringList sortedUnique(QStringList words)
{
    // The case-insensitive order alone could separate identical strings ("a", "A", "a"). The exact
    // tie-break keeps equal strings side by side, as std::unique needs.
    std::sort(words.begin(), words.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    // Only exact duplicates go; "count" and "COUNT" both remain.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

bool isWordCharacter(QChar c)
{
    // "$" counts as part of a word, as in SQLite parameter names.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// A name as written in the script: its quotes removed.
QString unquoted(QString name)
{
    name = name.trimmed();
    // Doubled double quotes are turned back into one for all three quoting styles. Example: "My
    // ""T""" becomes My "T".
    if (name.size() >= 2 && ((name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) ||
                             (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) ||
                             (name.startsWith(QLatin1Char('`')) && name.endsWith(QLatin1Char('`')))))
        name = name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name;
}

} // namespace

const QStringList &TSQLCompletion::Keywords()
{
    // Built once on first use; the literal pieces each end in a single space, so the split yields
    // no empty entry.
    static const QStringList words = QStringLiteral(
        "ABORT ACTION ADD AFTER ALL ALTER ANALYZE AND AS ASC ATTACH AUTOINCREMENT BEFORE BEGIN BETWEEN BY "
        "CASCADE CASE CAST CHECK COLLATE COLUMN COMMIT CONFLICT CONSTRAINT CREATE CROSS CURRENT_DATE "
        "CURRENT_TIME CURRENT_TIMESTAMP DATABASE DEFAULT DEFERRABLE DEFERRED DELETE DESC DETACH DISTINCT DO "
        "DROP EACH ELSE END ESCAPE EXCEPT EXCLUSIVE EXISTS EXPLAIN FAIL FILTER FOR FOREIGN FROM FULL GLOB "
        "GROUP HAVING IF IGNORE IMMEDIATE IN INDEX INDEXED INITIALLY INNER INSERT INSTEAD INTERSECT INTO IS "
        "ISNULL JOIN KEY LEFT LIKE LIMIT MATCH NATURAL NO NOT NOTHING NOTNULL NULL OF OFFSET ON OR ORDER "
        "OUTER OVER PARTITION PLAN PRAGMA PRIMARY QUERY RAISE RECURSIVE REFERENCES REGEXP REINDEX RELEASE "
        "RENAME REPLACE RESTRICT RETURNING RIGHT ROLLBACK ROW ROWS SAVEPOINT SELECT SET TABLE TEMP "
        "TEMPORARY THEN TO TRANSACTION TRIGGER UNION UNIQUE UPDATE USING VACUUM VALUES VIEW VIRTUAL WHEN "
        "WHERE WINDOW WITH WITHOUT").split(QLatin1Char(' '));
    return words;
}

const QStringList &TSQLCompletion::Functions()
{
    static const QStringList words = QStringLiteral(
        "abs avg changes char coalesce count date datetime glob group_concat hex ifnull iif instr julianday "
        "last_insert_rowid length like likelihood lower ltrim max min nullif printf quote random randomblob "
        "replace round rtrim sqlite_version strftime substr sum time total total_changes trim typeof "
        "unicode upper zeroblob").split(QLatin1Char(' '));
    return words;
}

void TSQLCompletion::Refresh(const db::Tdm_dorv_Main &dataModule)
{
    // Everything is cleared first, so names of a closed connection or a detached database do not
    // linger.
    FColumns.clear();
    FTableNames.clear();
    FDatabaseObjects.clear();
    QStringList words = Keywords() + Functions();
    sqlite3 *connection = dataModule.Connection();
    // DatabaseCount is compared as an int and the connection is tested on every pass; without one
    // the loop does not run.
    for (int i = 0; connection && i < int(dataModule.DatabaseCount()); ++i) {
        const QString alias = dataModule.GetDatabase(i).Name;
        words << alias;
        db::QueryList objects;
        // The alias is quoted so that any attached name can be put in front of sqlite_master; only
        // tables and views are listed.
        db::QueryNameList(connection,
                        QStringLiteral("select name from %1.sqlite_master where type in ('table', 'view')")
                            .arg(db::QuoteIdentifier(alias)),
                        objects, QString());
        QStringList names;
        for (const db::QueryListItem &object : objects) {
            const QString &name = object.text;
            names << name;
            words << name;
            const QString key = name.toLower();
            // The first database that has the name wins, as the engine resolves a bare name.
            if (FTableNames.contains(key))
                continue;
            db::TSQLiteFieldInfo fields;
            // A table whose fields cannot be read still gets an entry, with no columns, so a later
            // database's table of the same name does not replace it.
            try {
                db::GetTableFields(connection, alias, name, fields);
            } catch (...) {
                fields.clear();
            }
            QStringList columns;
            for (const db::TSQLiteField &field : fields)
                columns << field.fieldName;
            words << columns;
            FColumns.insert(key, columns);
            FTableNames.insert(key, name);
        }
        // Keyed by the lower-case alias, which Candidates looks up after "alias.".
        FDatabaseObjects.insert(alias.toLower(), sortedUnique(names));
    }
    FWords = sortedUnique(words);
}

QStringList TSQLCompletion::Columns(const QString &table) const
{
    // An unknown or empty name gives an empty list, which is also the result when TableOfAlias
    // finds nothing.
    return FColumns.value(table.toLower());
}

QString TSQLCompletion::WordBefore(const QString &script, int caret)
{
    // Example: "select ti" with caret 9 walks start back to 7 and gives "ti". A caret past the end
    // is clamped to it.
    caret = std::clamp(caret, 0, int(script.size()));
    int start = caret;
    while (start > 0 && isWordCharacter(script.at(start - 1)))
        --start;
    return script.mid(start, caret - start);
}

QString TSQLCompletion::TableOfAlias(const QString &script, const QString &alias) const
{
    // "from|join|, [db.]table [as] alias"; names bare or quoted.
    static const QRegularExpression pattern(
        QStringLiteral("(?:\\bfrom|\\bjoin|,)\\s+((?:\"(?:[^\"]|\"\")+\"|\\[[^\\]]+\\]|`[^`]+`|[\\w$]+)"
                       "(?:\\s*\\.\\s*(?:\"(?:[^\"]|\"\")+\"|\\[[^\\]]+\\]|`[^`]+`|[\\w$]+))?)"
                       "\\s+(?:as\\s+)?([\\w$]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // The first match in script order with the wanted alias wins. The regex also takes a following
    // keyword as the alias, as in "from Track where"; such a match simply fails the comparison
    // below.
    auto matches = pattern.globalMatch(script);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.captured(2).compare(alias, Qt::CaseInsensitive) != 0)
            continue;
        QString table = match.captured(1);
        // A database prefix: the part after the dot is the table.
        static const QRegularExpression prefix(
            QStringLiteral("^(?:\"(?:[^\"]|\"\")+\"|\\[[^\\]]+\\]|`[^`]+`|[\\w$]+)\\s*\\.\\s*"));
        // Example: main."My T" becomes "My T" here and My T after unquoting.
        table.remove(prefix);
        return unquoted(table);
    }
    // Lets "Track." offer columns when Track is a table written without an alias.
    if (FTableNames.contains(alias.toLower()))
        return FTableNames.value(alias.toLower());
    return QString();
}

QStringList TSQLCompletion::Candidates(const QString &script, int caret, bool forced) const
{
    caret = std::clamp(caret, 0, int(script.size()));
    const QString word = WordBefore(script, caret);
    const int wordStart = caret - int(word.size());
    QStringList offered;
    // Example: "select t.na" with caret 11 gives word "na", wordStart 9 and a dot at 8, so the
    // owner is "t". Database aliases are checked first, so an owner that names a database offers
    // its tables, not columns.
    if (wordStart > 0 && script.at(wordStart - 1) == QLatin1Char('.')) {
        const QString owner = unquoted(WordBefore(script, wordStart - 1));
        if (FDatabaseObjects.contains(owner.toLower()))
            offered = FDatabaseObjects.value(owner.toLower());
        else
            offered = Columns(TableOfAlias(script, owner));
    } else {
        // The threshold applies only to plain words. After a dot, candidates come even before a
        // letter is typed. Example: "se" (2 characters) is completed, and "s" only when forced.
        if (!forced && word.size() < Threshold)
            return {};
        offered = FWords;
    }
    QStringList result;
    // The prefix test ignores case and keeps the sorted order of offered; an empty word keeps
    // every candidate.
    for (const QString &candidate : offered)
        if (candidate.startsWith(word, Qt::CaseInsensitive))
            result << candidate;
    return result;
}

} // namespace dorvel::workspace
