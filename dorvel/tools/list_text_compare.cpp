// Comparing the texts of the property lists.
#include "list_text_compare.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace dorvel::tools {

namespace {

constexpr qsizetype LongText = 25;

// The first character of a format that is not a letter or quote: the separator between its
// fields ("M/d/yy" gives "/", "HH:mm" gives ":").
QChar separatorOf(const QString &format, QChar fallback)
{
    for (const QChar c : format)
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return c;
    return fallback;
}

QChar dateSeparator(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // A period anywhere in the short date format makes the period the separator.
    if (format.contains(QLatin1Char('.')))
        return QLatin1Char('.');
    return separatorOf(format, QLatin1Char('/'));
}

QChar timeSeparator(const QLocale &locale)
{
    return separatorOf(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
}

std::optional<int> digits(const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toInt();
}

// A date written with the locale's separator in the order of its short date format.
std::optional<QDate> readDate(const QString &text, const QLocale &locale, QChar separator)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != 3)
        return std::nullopt;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    struct Field {
        qsizetype at;
        char name;
    } fields[] = {{format.indexOf(QLatin1Char('d')), 'd'},
                  {format.indexOf(QLatin1Char('M')), 'M'},
                  {format.indexOf(QLatin1Char('y')), 'y'}};
    if (fields[0].at < 0 || fields[1].at < 0 || fields[2].at < 0) {
        fields[0].at = 0;
        fields[1].at = 1;
        fields[2].at = 2;
    }
    std::sort(std::begin(fields), std::end(fields), [](const Field &a, const Field &b) { return a.at < b.at; });
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> value = digits(parts.at(i).trimmed());
        if (!value)
            return std::nullopt;
        switch (fields[i].name) {
        case 'd': day = *value; break;
        case 'M': month = *value; break;
        default:
            year = *value;
            // Two digits mean the years 1950 to 2049.
            if (parts.at(i).trimmed().size() <= 2)
                year += year < 50 ? 2000 : 1900;
            break;
        }
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// A time "h:m" or "h:m:s" (seconds may carry a fraction), with the locale's AM or PM after it.
std::optional<QTime> readTime(QString text, const QLocale &locale, QChar separator)
{
    text = text.trimmed();
    int shift = -1; // -1 a 24-hour time, 0 AM, 12 PM
    for (const auto &[marker, hours] : {std::pair{locale.amText(), 0}, std::pair{locale.pmText(), 12},
                                        std::pair{QStringLiteral("AM"), 0}, std::pair{QStringLiteral("PM"), 12}}) {
        if (!marker.isEmpty() && text.endsWith(marker, Qt::CaseInsensitive)) {
            shift = hours;
            text.chop(marker.size());
            text = text.trimmed();
            break;
        }
    }
    const QStringList parts = text.split(separator);
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    const std::optional<int> hour = digits(parts.at(0));
    const std::optional<int> minute = digits(parts.at(1));
    if (!hour || !minute)
        return std::nullopt;
    int second = 0, millisecond = 0;
    if (parts.size() == 3) {
        const QStringList secondParts = parts.at(2).split(QLatin1Char('.'));
        const std::optional<int> whole = digits(secondParts.at(0));
        if (!whole || secondParts.size() > 2)
            return std::nullopt;
        second = *whole;
        if (secondParts.size() == 2) {
            const std::optional<int> fraction = digits(secondParts.at(1).left(3).leftJustified(3, QLatin1Char('0')));
            if (!fraction)
                return std::nullopt;
            millisecond = *fraction;
        }
    }
    int hours = *hour;
    if (shift >= 0) {
        if (hours < 1 || hours > 12)
            return std::nullopt;
        hours = hours % 12 + shift;
    }
    const QTime time(hours, *minute, second, millisecond);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// A text that holds the date separator at least twice reads as a date, or a date and time when
// it also holds the time separator; one that holds only the time separator reads as a time of
// day (on the zero date, so it sorts before every date).
std::optional<QDateTime> readDateTime(const QString &text, const QLocale &locale)
{
    const QChar dateSep = dateSeparator(locale);
    const QChar timeSep = timeSeparator(locale);
    const QString trimmed = text.trimmed();
    const bool hasTime = trimmed.contains(timeSep);
    if (trimmed.count(dateSep) >= 2) {
        QString datePart = trimmed;
        QString timePart;
        if (hasTime) {
            const qsizetype blank = trimmed.indexOf(QRegularExpression(QStringLiteral("\\s")));
            if (blank < 0)
                return std::nullopt;
            datePart = trimmed.left(blank);
            timePart = trimmed.mid(blank + 1);
        }
        const std::optional<QDate> date = readDate(datePart, locale, dateSep);
        if (!date)
            return std::nullopt;
        if (!hasTime)
            return QDateTime(*date, QTime(0, 0));
        const std::optional<QTime> time = readTime(timePart, locale, timeSep);
        if (!time)
            return std::nullopt;
        return QDateTime(*date, *time);
    }
    if (hasTime) {
        if (const std::optional<QTime> time = readTime(trimmed, locale, timeSep))
            return QDateTime(QDate(1899, 12, 30), *time);
    }
    return std::nullopt;
}

std::optional<double> readPlainNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Everything from the first blank on is ignored ("12 rows" reads as 12). The number is read
// with "." as its decimal separator; when that fails, the locale's thousands separators are
// removed, its decimal separator becomes "." and the number is read again.
std::optional<double> readNumber(const QString &text, const QLocale &locale)
{
    QString word = text;
    const qsizetype blank = word.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        word.truncate(blank);
    if (const std::optional<double> value = readPlainNumber(word))
        return value;
    const QString group = locale.groupSeparator();
    const QString decimal = locale.decimalPoint();
    if (!group.isEmpty())
        word.remove(group);
    if (!decimal.isEmpty())
        word.replace(decimal, QStringLiteral("."));
    return readPlainNumber(word);
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

template <typename T>
int compareValues(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int CompareListTexts(const QString &first, const QString &second, const QLocale &locale)
{
    if (first.size() >= LongText)
        return sign(first.compare(second, Qt::CaseInsensitive));
    if (const auto firstTime = readDateTime(first, locale)) {
        if (const auto secondTime = readDateTime(second, locale))
            return compareValues(*firstTime, *secondTime);
    }
    if (const auto firstNumber = readNumber(first, locale)) {
        if (const auto secondNumber = readNumber(second, locale))
            return compareValues(*firstNumber, *secondNumber);
    }
    return sign(first.compare(second, Qt::CaseInsensitive));
}

bool TypeAheadMatches(const QString &typed, const QString &text)
{
    const qsizetype length = std::min(typed.size(), text.size());
    return QStringView(typed).left(length).compare(QStringView(text).left(length), Qt::CaseInsensitive) == 0;
}

} // namespace dorvel::tools
