// Helpers shared by the result sinks.
#include "result_sink.h"

#include <QVariantList>

namespace dorvel::workspace {

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // CR followed by LF ends one line, not two: "a\r\nb" gives "a" and "b".
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A break at the very end leaves start equal to size, so no empty line follows: "a\n" gives
    // only "a". An empty text gives no lines.
    if (start < size)
        lines << text.mid(start);
    return lines;
}

QStringList LinesOfLine(const QString &text)
{
    // Text without a break is one line even when it is empty, where SplitLines would give none.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return {text};
    QStringList lines = SplitLines(text);
    // Text is never empty here, since it holds a break.
    const QChar last = text.back();
    if (last == QLatin1Char('\n') || last == QLatin1Char('\r'))
        lines << QString();
    return lines;
}

QVariant TFailureData::toVariant() const
{
    return QVariantList{number, message, statement};
}

bool TFailureData::fromVariant(const QVariant &data, TFailureData &failure)
{
    // Only a list of exactly three items is accepted. A first item that is not a number gives
    // failure number 0.
    if (data.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList items = data.toList();
    if (items.size() != 3)
        return false;
    failure.number = items.at(0).toInt();
    failure.message = items.at(1).toString();
    failure.statement = items.at(2).toString();
    return true;
}

} // namespace dorvel::workspace
