// The record sources of the import.
#include "import_sources.h"

#include "transfer_text.h"

#include <QFileInfo>

#include <cstring>

namespace dorvel::tools {

bool TCsvReader::Open(const QString &path)
{
    FFile.close();
    FFile.setFileName(path);
    FFirst = true;
    return FFile.open(QIODevice::ReadOnly);
}

bool TCsvReader::readRawLine(QByteArray &line, QByteArrayView &lineBreak)
{
    // Reads into one buffer that is reused line after line.
    if (FBuffer.size() < 4096)
        FBuffer.resize(4096);
    qsizetype length = 0;
    while (true) {
        const qint64 got = FFile.readLine(FBuffer.data() + length, FBuffer.size() - length);
        if (got <= 0)
            break;
        length += got;
        if (FBuffer[length - 1] == '\n' || FFile.atEnd())
            break;
        if (length + 1 >= FBuffer.size())
            FBuffer.resize(FBuffer.size() * 2);
    }
    if (length == 0)
        return false;
    QByteArrayView bytes(FBuffer.constData(), length);
    lineBreak = QByteArrayView();
    if (bytes.endsWith('\n')) {
        bytes.chop(1);
        lineBreak = QByteArrayView("\n", 1);
        if (bytes.endsWith('\r')) {
            bytes.chop(1);
            lineBreak = QByteArrayView("\r\n", 2);
        }
    }
    if (FFirst && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    FFirst = false;
    if (SystemCodePageIsUtf8())
    {
        line.resize(bytes.size());
        std::memcpy(line.data(), bytes.data(), std::size_t(bytes.size()));
    }
    else
        line = FromSystemCodePage(bytes).toUtf8();
    return true;
}

bool TCsvReader::ReadLine(QString &line)
{
    QByteArray bytes;
    QByteArrayView lineBreak;
    if (!readRawLine(bytes, lineBreak))
        return false;
    line = QString::fromUtf8(bytes);
    return true;
}

bool TCsvReader::ReadRecord(char separator, QList<QByteArray> &fields)
{
    QByteArray text;
    QByteArrayView lineBreak;
    if (!readRawLine(text, lineBreak))
        return false;
    while (!SplitCsvText(text, separator, fields)) {
        const QByteArray pendingBreak = lineBreak.toByteArray();
        QByteArray next;
        if (pendingBreak.isEmpty() || !readRawLine(next, lineBreak))
            break; // the quoted field runs to the end of the file
        text += pendingBreak + next;
    }
    return true;
}

int TImportSource::IndexOf(const QString &name) const
{
    const QStringList names = Names();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TCsvSource::Open(const QString &path, const QString &chosenSeparator, bool header)
{
    FNames.clear();
    FHasPending = false;
    if (!FReader.Open(path)) {
        FError = FReader.ErrorText();
        return false;
    }
    // The first line decides the separator; read as a record, so a header too may hold quotes.
    QString firstLine;
    {
        TCsvReader probe;
        if (probe.Open(path))
            probe.ReadLine(firstLine);
    }
    const QChar separator = DetectCsvSeparator(firstLine, chosenSeparator);
    if (separator.unicode() >= 128) {
        FError = QStringLiteral("The separator must be an ASCII character.");
        return false;
    }
    FSeparator = char(separator.unicode());
    QList<QByteArray> first;
    if (!FReader.ReadRecord(FSeparator, first))
        return true; // an empty file: no columns, no records
    if (header) {
        for (const QByteArray &name : first)
            FNames << QString::fromUtf8(name);
    } else {
        for (int i = 0; i < first.size(); ++i)
            FNames << QStringLiteral("Column%1").arg(i);
        FPending = first;
        FHasPending = true;
    }
    return true;
}

bool TCsvSource::Next()
{
    if (FHasPending) {
        FFields = FPending;
        FHasPending = false;
        return true;
    }
    return FReader.ReadRecord(FSeparator, FFields);
}

bool TXmlPacketSource::Open(const QString &path)
{
    FNames.clear();
    FBinary.clear();
    FFile.close();
    FFile.setFileName(path);
    if (!FFile.open(QIODevice::ReadOnly)) {
        FError = FFile.errorString();
        return false;
    }
    FXml.setDevice(&FFile);
    while (!FXml.atEnd()) {
        FXml.readNext();
        if (!FXml.isStartElement())
            continue;
        if (FXml.name() == QLatin1String("FIELD")) {
            const QXmlStreamAttributes attributes = FXml.attributes();
            FNames << attributes.value(QLatin1String("attrname")).toString();
            FBinary << (attributes.value(QLatin1String("SUBTYPE")).compare(QLatin1String("Binary"), Qt::CaseInsensitive) == 0
                        || attributes.value(QLatin1String("fieldtype")) == QLatin1String("bin.hex"));
        } else if (FXml.name() == QLatin1String("ROWDATA")) {
            return true; // the rows follow
        }
    }
    FError = FXml.hasError() ? FXml.errorString() : QStringLiteral("The file holds no XML data packet.");
    return false;
}

bool TXmlPacketSource::Next()
{
    while (!FXml.atEnd()) {
        FXml.readNext();
        if (FXml.isEndElement() && FXml.name() == QLatin1String("ROWDATA"))
            return false;
        if (!FXml.isStartElement() || FXml.name() != QLatin1String("ROW"))
            continue;
        const QXmlStreamAttributes attributes = FXml.attributes();
        FValues.clear();
        for (const QString &name : FNames)
            FValues << attributes.value(name).toString();
        return true;
    }
    if (FXml.hasError())
        FError = FXml.errorString();
    return false;
}

std::unique_ptr<TImportSource> OpenImportSource(const QString &path, const QString &chosenSeparator, bool header,
                                                QString &error)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        auto source = std::make_unique<TCsvSource>();
        if (source->Open(path, chosenSeparator, header))
            return source;
        error = source->ErrorText();
    } else if (suffix.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0) {
        auto source = std::make_unique<TXmlPacketSource>();
        if (source->Open(path))
            return source;
        error = source->ErrorText();
    } else {
        error = QStringLiteral("Only .csv and .xml files can be imported.");
    }
    return nullptr;
}

} // namespace dorvel::tools
