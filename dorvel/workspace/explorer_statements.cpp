// Statement texts for explorer objects.
#include "explorer_statements.h"

#include "sql_text.h"

namespace dorvel::workspace {

QString ObjectStatement(TObjectStatement statement, db::TObjectType type, const QString &alias,
                        const QString &name, const QStringList &columns)
{
    // The object is the alias and name, each quoted, joined by a dot; for example, alias main and
    // name t give "main"."t".
    const QString object = db::QuoteIdentifier(alias) + QLatin1Char('.') + db::QuoteIdentifier(name);
    switch (statement) {
    case TObjectStatement::Select: {
        QStringList quoted;
        for (const QString &column : columns)
            quoted << db::QuoteIdentifier(column);
        // The quoted columns are joined with a comma and CRLF, so each column is on its own line;
        // with no columns the line between select and from is empty.
        return QStringLiteral("select\r\n%1\r\nfrom %2;").arg(quoted.join(QStringLiteral(",\r\n")), object);
    }
    case TObjectStatement::Delete:
        return QStringLiteral("delete from %1;").arg(object);
    case TObjectStatement::Drop:
        switch (type) {
        case db::otTable: return QStringLiteral("drop table %1;").arg(object);
        case db::otView: return QStringLiteral("drop view %1;").arg(object);
        case db::otTrigger: return QStringLiteral("drop trigger %1;").arg(object);
        // Any other object type gives an empty text; ObjectStatementAllowed tells callers which
        // pairs produce one.
        default: return QString();
        }
    }
    return QString();
}

bool ObjectStatementAllowed(TObjectStatement statement, db::TObjectType type)
{
    switch (statement) {
    case TObjectStatement::Select: return type == db::otTable || type == db::otView;
    case TObjectStatement::Delete: return type == db::otTable;
    case TObjectStatement::Drop: return type == db::otTable || type == db::otView || type == db::otTrigger;
    }
    return false;
}

} // namespace dorvel::workspace
