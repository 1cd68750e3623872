// The record sources of the import: a CSV file read record by record and an XML data packet in
// the layout the export writes, read row by row. Neither holds more than one record in memory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>

namespace dorvel::tools {

// Lines and records of a CSV text file in the system code page, read as UTF-8. Lines may end in
// CR LF or LF.
class TCsvReader {
public:
    bool Open(const QString &path);
    QString ErrorText() const { return FFile.errorString(); }
    // The next line without its line break; false at the end of the file.
    bool ReadLine(QString &line);
    // The next record split by separator (ASCII), its fields in UTF-8. A record whose quoted
    // field is still open at the end of a line goes on with the next line, the line break
    // belonging to the value; so values written with line breaks by the export come back.
    // False at the end of the file.
    bool ReadRecord(char separator, QList<QByteArray> &fields);

private:
    bool readRawLine(QByteArray &line, QByteArrayView &lineBreak);

    QFile FFile;
    QByteArray FBuffer;
    bool FFirst = true;
};

// One source of import records: named columns, then records one at a time.
class TImportSource {
public:
    virtual ~TImportSource() = default;
    // The source column names, in order.
    virtual QStringList Names() const = 0;
    // Moves to the next record; false at the end (ErrorText tells when it was a failure).
    virtual bool Next() = 0;
    // A column of the current record: its text (empty when the record lacks it) and, for a
    // binary column, its bytes.
    virtual QString Text(int column) const = 0;
    // The same text in UTF-8 when the source holds it so (no conversion); null otherwise.
    virtual const QByteArray *Utf8(int column) const { Q_UNUSED(column); return nullptr; }
    virtual bool IsBinary(int column) const { Q_UNUSED(column); return false; }
    virtual QByteArray Bytes(int column) const { Q_UNUSED(column); return {}; }
    virtual QString ErrorText() const { return {}; }
    // The position of a name among Names, case ignored; -1 when absent.
    int IndexOf(const QString &name) const;
};

class TCsvSource : public TImportSource {
public:
    // Opens path; the separator is chosen (one ASCII character) or detected from the first
    // line; header tells whether the first line names the columns (else they are Column0,
    // Column1...).
    bool Open(const QString &path, const QString &chosenSeparator, bool header);
    QChar Separator() const { return QLatin1Char(FSeparator); }
    QStringList Names() const override { return FNames; }
    bool Next() override;
    QString Text(int column) const override { return QString::fromUtf8(*Utf8(column)); }
    const QByteArray *Utf8(int column) const override
    {
        static const QByteArray none;
        return column >= 0 && column < FFields.size() ? &FFields[column] : &none;
    }
    QString ErrorText() const override { return FError; }

private:
    TCsvReader FReader;
    char FSeparator = ',';
    QStringList FNames;
    QList<QByteArray> FFields;
    QList<QByteArray> FPending; // the first line when it is data
    bool FHasPending = false;
    QString FError;
};

class TXmlPacketSource : public TImportSource {
public:
    // Opens path and reads the packet's fields; false when it is not a data packet.
    bool Open(const QString &path);
    QStringList Names() const override { return FNames; }
    bool Next() override;
    QString Text(int column) const override { return column >= 0 && column < FValues.size() ? FValues[column] : QString(); }
    bool IsBinary(int column) const override { return column >= 0 && column < FBinary.size() && FBinary[column]; }
    QByteArray Bytes(int column) const override { return QByteArray::fromBase64(Text(column).toLatin1()); }
    QString ErrorText() const override { return FError; }

private:
    QFile FFile;
    QXmlStreamReader FXml;
    QStringList FNames;
    QList<bool> FBinary;
    QStringList FValues;
    QString FError;
};

// A source for the file's extension (.csv or .xml, any case); null for any other.
std::unique_ptr<TImportSource> OpenImportSource(const QString &path, const QString &chosenSeparator, bool header,
                                                QString &error);

} // namespace dorvel::tools
