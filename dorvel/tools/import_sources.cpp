// The record sources of the import.
#include "import_sources.h"

#include "transfer_text.h"

#include <QFileInfo>

namespace dorvel::tools {

bool TCsvReader::Open(const QString &path)
{
    FFile.close();
    FFile.setFileName(path);
    FDecoder = QStringDecoder(SystemCodePageIsUtf8() ? QStringConverter::Utf8 : QStringConverter::System);
    FFirst = true;
    return FFile.open(QIODevice::ReadOnly);
}

bool TCsvReader::readRawLine(QString &line, QString &lineBreak)
{
    FBuffer = FFile.readLine();
    if (FBuffer.isEmpty())
        return false;
    lineBreak.clear();
    if (FBuffer.endsWith('\n')) {
        FBuffer.chop(1);
        lineBreak = QStringLiteral("\n");
        if (FBuffer.endsWith('\r')) {
            FBuffer.chop(1);
            lineBreak = QStringLiteral("\r\n");
        }
    }
    QByteArrayView bytes = FBuffer;
    if (FFirst && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    FFirst = false;
    line = FDecoder(bytes);
    return true;
}

bool TCsvReader::ReadLine(QString &line)
{
    QString lineBreak;
    return readRawLine(line, lineBreak);
}

bool TCsvReader::ReadRecord(QChar separator, QStringList &fields)
{
    QString text, lineBreak;
    if (!readRawLine(text, lineBreak))
        return false;
    while (!SplitCsvText(text, separator, fields)) {
        QString next, nextBreak;
        if (lineBreak.isEmpty() || !readRawLine(next, nextBreak))
            break; // the quoted field runs to the end of the file
        text += lineBreak + next;
        lineBreak = nextBreak;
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
    FSeparator = DetectCsvSeparator(firstLine, chosenSeparator);
    QStringList first;
    if (!FReader.ReadRecord(FSeparator, first))
        return true; // an empty file: no columns, no records
    if (header) {
        FNames = first;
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
