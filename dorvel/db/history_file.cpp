// The SQL history's lines and its file.
#include "history_file.h"

#include <QStringEncoder>

#include <algorithm>

namespace dorvel::db {

namespace {

const QLatin1String HeaderStart("--[");

bool needsEscape(const QString &line)
{
    return line.startsWith(HeaderStart) || line.startsWith(QChar(HistoryLineEscape));
}

} // namespace

bool IsHistoryHeader(const QString &line)
{
    return line.startsWith(HeaderStart) && line.endsWith(QLatin1String(" rows)]"));
}

QStringList HistoryLinesOfStatement(const QString &statement)
{
    QStringList lines = statement.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (needsEscape(line))
            line.prepend(QChar(HistoryLineEscape));
    return lines;
}

QString HistoryStatementLine(const QString &line)
{
    return line.startsWith(QChar(HistoryLineEscape)) ? line.mid(1) : line;
}

QString HistoryStatementOfLines(const QStringList &lines)
{
    QString statement;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            statement += QLatin1Char('\n');
        statement += HistoryStatementLine(lines.at(i));
    }
    return statement;
}

QStringList HistoryLinesFromFile(const QByteArray &content)
{
    const QByteArray formatLine = QByteArray(HistoryFormatLine) + '\n';
    QStringList lines;
    if (content.startsWith(formatLine)) {
        // Every byte after the format line is the lines' own, carriage returns included.
        lines = QString::fromUtf8(content.constData() + formatLine.size(), content.size() - formatLine.size())
                    .split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // An older file: 8-bit text in the locale's encoding whose lines end in LF or CR LF.
    QString text = QString::fromLocal8Bit(content);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Its lines stand as they are, but one that begins with the escape is a statement line
    // that begins with it (a line that begins with "--[" is a header only when it reads as one).
    for (QString &line : lines)
        if (line.startsWith(QChar(HistoryLineEscape)))
            line.prepend(QChar(HistoryLineEscape));
    return lines;
}

QByteArray HistoryFileContent(const QStringList &lines)
{
    if (lines.isEmpty())
        return QByteArray();
    // Encoded into one block made big enough at once: the file is rewritten whole after every
    // entry, and a history may hold hundreds of thousands of lines.
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype formatSize = qsizetype(sizeof(HistoryFormatLine)) - 1;
    qsizetype size = formatSize + 1;
    for (const QString &line : lines)
        size += toUtf8.requiredSpace(line.size()) + 1;
    QByteArray content(size, Qt::Uninitialized);
    char *out = std::copy_n(HistoryFormatLine, formatSize, content.data());
    *out++ = '\n';
    for (const QString &line : lines) {
        out = toUtf8.appendToBuffer(out, line);
        *out++ = '\n';
    }
    content.truncate(out - content.constData());
    return content;
}

} // namespace dorvel::db
