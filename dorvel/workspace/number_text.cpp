// Number texts.
#include "number_text.h"

#include <QLocale>

#include <algorithm>

namespace dorvel::workspace {

QString FixedText(double value, int decimals)
{
    // QString::number always writes '.', so the system locale's separator replaces it: 1.5 with 2
    // decimals gives "1.50" or "1,50".
    QString text = QString::number(value, 'f', decimals);
    const QString point = QLocale::system().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

QString DurationText(qint64 milliseconds)
{
    // 99 gives "99 ms", 100 gives "0.10 s" and 1234 gives "1.23 s".
    if (milliseconds < 100)
        return QStringLiteral("%1 ms").arg(milliseconds);
    return FixedText(double(milliseconds) / 1000.0, 2) + QStringLiteral(" s");
}

QString LineNumberMarginText(int lineCount)
{
    // A count of zero or less is taken as 1. For example, 1234567 lines give seven zeros, and
    // 12345 give six.
    const qsizetype digits = QString::number(std::max(lineCount, 1)).size();
    return QString(std::max<qsizetype>(digits, 6), QLatin1Char('0'));
}

} // namespace dorvel::workspace
