// The record sources of the import: a CSV file read record by record and an XML data packet in
// the layout the export writes, read row by row. Neither holds more than one record in memory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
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
    // False at the end of the file. quoted, when given, tells per field whether it was quoted.
    bool ReadRecord(char separator, QList<QByteArray> &fields, QList<bool> *quoted = nullptr);

private:
    bool readRawLine(QByteArray &line, QByteArrayView &lineBreak);

    QFile FFile;
    QByteArray FBuffer;
    bool FFirst = true;
};

// One value of a source record: its kind, and its bytes (UTF-8 text, a number's text or the
// bytes of a BLOB).
enum TValueKind {
    vkNull,    // NULL
    vkPlain,   // a text whose class the column's affinity decides: a number text becomes a
               // number in a column of INTEGER, REAL, NUMERIC or no affinity, else it is a text
    vkText,    // a text; a number text becomes a number only where the engine would make it one
               // anyway (INTEGER, REAL and NUMERIC affinity)
    vkInteger, // the text of an integer
    vkReal,    // the text of a real
    vkBlob,    // a BLOB
};
struct TSourceValue {
    TValueKind kind = vkNull;
    QByteArray bytes;
};

// One source of import records: named columns, then records one at a time.
class TImportSource {
public:
    virtual ~TImportSource() = default;
    // The source column names, in order.
    virtual QStringList Names() const = 0;
    // Moves to the next record; false at the end (ErrorText tells when it was a failure).
    virtual bool Next() = 0;
    // A column of the current record; NULL when the record lacks it.
    virtual TSourceValue Value(int column) const = 0;
    // Why the current record cannot be imported (empty when it can): it is listed and skipped.
    virtual QString RecordError() const { return {}; }
    virtual QString ErrorText() const { return {}; }
    // The value as the wizard's preview shows it.
    QString Text(int column) const;
    // The position of a name among Names: the same name, else the first equal when case is
    // ignored; -1 when absent.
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
    // An unquoted empty field is NULL, an unquoted X'...' a BLOB, any other unquoted field
    // vkPlain, a quoted field vkText; a field beyond the record's end NULL.
    TSourceValue Value(int column) const override;
    // A record with more fields than the header names.
    QString RecordError() const override;
    QString ErrorText() const override { return FError; }

private:
    TCsvReader FReader;
    char FSeparator = ',';
    QStringList FNames;
    QList<QByteArray> FFields;
    QList<bool> FQuoted;
    QList<QByteArray> FPending; // the first line when it is data
    QList<bool> FPendingQuoted;
    bool FHasPending = false;
    QString FError;
};

// An XML data packet. Packets with <PARAMS VALUECLASSES="1"/> (written since the export marks
// value classes) leave the attribute of a NULL out and mark values with NAME.class; older ones
// write NULL as an empty value. A field's rows use its attrname; its name is fieldname when
// given, else attrname.
class TXmlPacketSource : public TImportSource {
public:
    // Opens path and reads the packet's fields; false when it is not a data packet.
    bool Open(const QString &path);
    QStringList Names() const override { return FNames; }
    bool Next() override;
    TSourceValue Value(int column) const override
    {
        return column >= 0 && column < FValues.size() ? FValues[column] : TSourceValue();
    }
    QString RecordError() const override { return FRecordError; }
    QString ErrorText() const override { return FError; }

private:
    QFile FFile;
    QXmlStreamReader FXml;
    QStringList FNames;
    QHash<QString, int> FColumnOf; // attrname -> column
    QList<bool> FBinary;
    bool FMarked = false;
    QList<TSourceValue> FValues;
    QString FRecordError;
    QString FError;
};

// A source for the file's extension (.csv or .xml, any case); null for any other.
std::unique_ptr<TImportSource> OpenImportSource(const QString &path, const QString &chosenSeparator, bool header,
                                                QString &error);

} // namespace dorvel::tools
