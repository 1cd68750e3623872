// Classification of SQL statements by their first word.
#include "statement_kind.h"

#include "sql_text.h"

#include <initializer_list>

namespace dorvel::db {

namespace {

// Prefix test only, with no word boundary and case-sensitive, so "CREATED" matches "CREATE"; the
// caller upper-cases the text before passing it.
bool beginsWithAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.startsWith(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace

// Any value that matches no case, skUnknown included, reaches the final return and yields "?".
QString StatementKindName(TStatementKind kind)
{
    switch (kind) {
    case skSelect:
        return QStringLiteral("Select");
    case skDelete:
        return QStringLiteral("Delete");
    case skInsert:
        return QStringLiteral("Insert");
    case skUpdate:
        return QStringLiteral("Update");
    case skDDL:
        return QStringLiteral("DDL");
    case skAction:
        return QStringLiteral("Action");
    case skAttach:
        return QStringLiteral("Attach");
    case skDetach:
        return QStringLiteral("Detach");
    case skComment:
        return QStringLiteral("Comment");
    case skUnknown:
        break;
    }
    return QStringLiteral("?");
}

TStatementKind GetStatementKind(const QString &text)
{
    // All tests below compare against upper-case keywords, so "select", "Select" and "SELECT" are
    // classified alike.
    const QString upper = TrimControl(text).toUpper();
    // A SELECT with INTO anywhere (even inside a string) is not fetched: it goes on as an action.
    if (upper.startsWith(QLatin1String("SELECT"))) {
        // A SELECT that mentions INTO anywhere matches no later branch and falls through to the
        // final return as skAction.
        if (!upper.contains(QLatin1String("INTO")))
            return skSelect;
    } else if (beginsWithAny(upper, {"PRAGMA", "EXPLAIN", "WITH"})) {
        return skSelect;
    } else if (upper.startsWith(QLatin1String("DELETE"))) {
        return skDelete;
    } else if (upper.startsWith(QLatin1String("UPDATE"))) {
        return skUpdate;
    } else if (beginsWithAny(upper, {"INSERT", "REPLACE"})) {
        return skInsert;
    } else if (beginsWithAny(upper, {"CREATE", "DROP", "ALTER", "ANALYZE"})) {
        return skDDL;
    } else if (upper.startsWith(QLatin1String("ATTACH"))) {
        return skAttach;
    } else if (upper.startsWith(QLatin1String("DETACH"))) {
        return skDetach;
    } else if (upper.startsWith(QLatin1String("--"))) {
        return skComment;
    }
    // Every other opening word, such as BEGIN, COMMIT or VACUUM, is an action.
    return skAction;
}

} // namespace dorvel::db
