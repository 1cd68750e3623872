// The record editor's statements.
#include "record_statements.h"

#include "sql_text.h"
#include "text_helpers.h"

#include <QRegularExpression>
#include <QStringList>

#include <charconv>
#include <cmath>

namespace dorvel::tools {

bool ReadsAsNumber(const QString &text)
{
    // The pattern is anchored at both ends, so surrounding blanks, a bare "1." or ".5", or hex
    // digits do not read as a number. For example, "-1.5e3" matches and "1.e3" does not.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

db::TExactValue EditedValue(const QString &dataType, const QString &text, bool isNull)
{
    db::TExactValue value;
    if (isNull)
        return value;
    // A position above zero means the word occurs in the declared type.
    auto declares = [&](const char *word) { return db::TextPos(QLatin1String(word), dataType) > 0; };
    const bool textType = declares("CHAR") || declares("CLOB") || declares("TEXT");
    // An empty declared type counts with BLOB, so an emptied field of an untyped column is stored
    // as empty text, not NULL.
    const bool blobType = dataType.trimmed().isEmpty() || declares("BLOB");
    if (!textType && ReadsAsNumber(text)) {
        const QByteArray digits = text.toLatin1();
        const char *end = digits.constData() + digits.size();
        std::int64_t integer = 0;
        // from_chars takes no leading '+', so it is skipped. The whole text must be consumed, so
        // "1.5" or "1e3" fails here, and so does a whole number beyond 64 bits (e.g.
        // "9223372036854775808"); each of these falls to the double parse.
        const auto [integerEnd, integerError] =
            std::from_chars(digits.constData() + (digits.startsWith('+') ? 1 : 0), end, integer);
        if (integerError == std::errc() && integerEnd == end) {
            value.type = SQLITE_INTEGER;
            value.integer = integer;
            return value;
        }
        double real = 0;
        const auto [realEnd, realError] = std::from_chars(digits.constData() + (digits.startsWith('+') ? 1 : 0), end,
                                                          real, std::chars_format::general);
        // An out-of-range or non-finite result is not stored as a number and falls through to the
        // text cases below.
        if (realError == std::errc() && realEnd == end && std::isfinite(real)) {
            value.type = SQLITE_FLOAT;
            value.real = real;
            return value;
        }
    }
    if (text.isEmpty() && !textType && !blobType)
        return value; // an emptied numeric field is NULL
    value.type = SQLITE_TEXT;
    value.bytes = text.toUtf8();
    return value;
}

QString InsertStatement(const QString &table, const QList<TFieldChange> &changes)
{
    if (changes.isEmpty())
        return {};
    QStringList names, parameters;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        names << db::QuoteIdentifier(changes[i].fieldName);
        // The parameters are numbered ?1..?N in the order of changes, so BindChanges must start at
        // 1 for this statement.
        parameters << QStringLiteral("?%1").arg(i + 1);
    }
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(table, names.join(QLatin1Char(',')), parameters.join(QLatin1Char(',')));
}

QString UpdateStatement(const TRowIdentity &identity, const QList<TFieldChange> &changes)
{
    if (changes.isEmpty())
        return {};
    QStringList assignments;
    // The key takes ?1..?K, so the changes start after it. With two key columns and three changes
    // they are ?3, ?4 and ?5, and BindChanges needs first = 3.
    const int first = identity.KeyCount() + 1;
    for (qsizetype i = 0; i < changes.size(); ++i)
        assignments << db::QuoteIdentifier(changes[i].fieldName) + QStringLiteral("=?") + QString::number(first + i);
    return QStringLiteral("update %1 set %2 where %3")
        .arg(identity.QualifiedName(), assignments.join(QLatin1Char(',')), identity.KeyCondition());
}

void BindChanges(sqlite3_stmt *stmt, int first, const QList<TFieldChange> &changes)
{
    for (qsizetype i = 0; i < changes.size(); ++i)
        db::BindValue(stmt, first + int(i), EditedValue(changes[i].dataType, changes[i].value, changes[i].isNull));
}

QString RecordDML(const QString &bareTable, const db::TSQLiteFieldInfo &fields, const TBlobReader &readBlob)
{
    QStringList names, values;
    for (const db::TSQLiteField &field : fields) {
        names << field.fieldName;
        if (field.isBLOB) {
            // Without a reader, every BLOB field is written as null.
            const std::optional<QByteArray> bytes = readBlob ? readBlob(field) : std::nullopt;
            values << (bytes && !bytes->isEmpty() ? QStringLiteral("X'") + db::StreamToHex(*bytes) + QLatin1Char('\'')
                                                   : QStringLiteral("null"));
        } else if (field.isNull) {
            values << QStringLiteral("null");
        } else {
            QString value = field.Value;
            // Only CR LF pairs are removed; a lone CR or LF stays inside the value.
            value.remove(QLatin1String("\r\n"));
            // Unlike EditedValue, CLOB is not a text word here, and the TEXT match passes true
            // where the CHAR match does not.
            const bool textType = db::TextPos(QStringLiteral("CHAR"), field.dataType) > 0 ||
                                  db::TextPos(QStringLiteral("TEXT"), field.dataType, true) > 0;
            values << (!textType && ReadsAsNumber(value) ? value : db::QuoteLiteral(value));
        }
    }
    // bareTable and the field names go into the text as given, without quoting.
    return QStringLiteral("insert into %1 (%2) values (%3);").arg(bareTable, names.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}

} // namespace dorvel::tools
