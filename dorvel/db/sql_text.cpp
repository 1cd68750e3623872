// Text rules shared by the data layer.
#include "sql_text.h"

namespace dorvel::db {

QString TrimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString QuoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString QuoteLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString EngineText(const unsigned char *utf8)
{
    return EngineText(reinterpret_cast<const char *>(utf8));
}

QString EngineText(const char *utf8)
{
    if (!utf8)
        return QString();
    return TrimControl(QString::fromUtf8(utf8));
}

} // namespace dorvel::db
