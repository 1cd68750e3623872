// The record editor's statements.
#include "record_statements.h"

#include "sql_text.h"
#include "text_helpers.h"

#include <QRegularExpression>
#include <QStringList>

namespace dorvel::tools {

bool ReadsAsNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

QString EditedValueLiteral(const QString &dataType, const QString &value)
{
    const bool textType = db::TextPos(QStringLiteral("CHAR"), dataType) > 0 || db::TextPos(QStringLiteral("TEXT"), dataType) > 0;
    return !textType && ReadsAsNumber(value) ? value : db::QuoteLiteral(value);
}

QString RecordStatement(const QString &table, std::int64_t rowId, const QList<TFieldChange> &changes)
{
    if (changes.isEmpty())
        return {};
    QStringList names, literals, assignments;
    for (const TFieldChange &change : changes) {
        const QString name = db::QuoteIdentifier(change.fieldName);
        const QString literal = EditedValueLiteral(change.dataType, change.value);
        names << name;
        literals << literal;
        assignments << name + QLatin1Char('=') + literal;
    }
    if (rowId == -1)
        return QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(QLatin1Char(',')), literals.join(QLatin1Char(',')));
    return QStringLiteral("update %1 set %2 where rowid=%3").arg(table, assignments.join(QLatin1Char(','))).arg(qlonglong(rowId));
}

QString RecordDML(const QString &bareTable, const db::TSQLiteFieldInfo &fields, const TBlobReader &readBlob)
{
    QStringList names, values;
    for (const db::TSQLiteField &field : fields) {
        names << field.fieldName;
        if (field.isBLOB) {
            const std::optional<QByteArray> bytes = readBlob ? readBlob(field) : std::nullopt;
            values << (bytes && !bytes->isEmpty() ? QStringLiteral("X'") + db::StreamToHex(*bytes) + QLatin1Char('\'')
                                                   : QStringLiteral("null"));
        } else if (field.isNull) {
            values << QStringLiteral("null");
        } else {
            QString value = field.Value;
            value.remove(QLatin1String("\r\n"));
            const bool textType = db::TextPos(QStringLiteral("CHAR"), field.dataType) > 0 ||
                                  db::TextPos(QStringLiteral("TEXT"), field.dataType, true) > 0;
            values << (!textType && ReadsAsNumber(value) ? value : db::QuoteLiteral(value));
        }
    }
    return QStringLiteral("insert into %1 (%2) values (%3);").arg(bareTable, names.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}

} // namespace dorvel::tools
