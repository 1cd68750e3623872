// The record sources of the import.
#include "import_sources.h"

#include "transfer_text.h"
#include "transfer_values.h"

#include <QFileInfo>

#include <cstring>

namespace dorvel::tools {

bool TCsvReader::Open(const QString &path)
{
    // Closing first lets one reader be reopened on another file, and FFirst is reset so the byte
    // order mark is looked for again on the new file's first line.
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
        // QFile::readLine fills at most the free space less one byte, so a chunk without '\n'
        // before the end of the file means the buffer ran full. With 4096 bytes and a 5000-byte
        // line, the first read gives 4095 bytes, 4095 + 1 reaches the size, the buffer grows to
        // 8192 and the next read appends the remaining 905 bytes.
        const qint64 got = FFile.readLine(FBuffer.data() + length, FBuffer.size() - length);
        if (got <= 0)
            break;
        length += got;
        if (FBuffer[length - 1] == '\n' || FFile.atEnd())
            break;
        if (length + 1 >= FBuffer.size())
            FBuffer.resize(FBuffer.size() * 2);
    }
    // Length 0 happens only when nothing at all was read, which is the end of the file; an empty
    // line still brings its '\n' and returns true.
    if (length == 0)
        return false;
    QByteArrayView bytes(FBuffer.constData(), length);
    // The line break is reported as a view of a literal rather than of FBuffer, so it stays valid
    // after the next call reuses the buffer. The last line of a file without a break reports an
    // empty break.
    lineBreak = QByteArrayView();
    if (bytes.endsWith('\n')) {
        bytes.chop(1);
        lineBreak = QByteArrayView("\n", 1);
        if (bytes.endsWith('\r')) {
            bytes.chop(1);
            lineBreak = QByteArrayView("\r\n", 2);
        }
    }
    // The UTF-8 byte order mark is dropped only at the very start of the file.
    if (FFirst && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    FFirst = false;
    // With a UTF-8 system code page the bytes are copied as they are; otherwise they are converted
    // from the code page to UTF-8.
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

bool TCsvReader::ReadRecord(char separator, QList<QByteArray> &fields, QList<bool> *quoted)
{
    QByteArray text;
    QByteArrayView lineBreak;
    if (!readRawLine(text, lineBreak))
        return false;
    // SplitCsvText is given the whole gathered text again on each round. The break that ended the
    // previous line is put back between the lines, so 'a,"x' LF 'y"' becomes the two fields a and
    // x LF y. An empty break means the last line of the file, so the loop stops and the fields as
    // last split are returned.
    while (!SplitCsvText(text, separator, fields, quoted)) {
        const QByteArray pendingBreak = lineBreak.toByteArray();
        QByteArray next;
        if (pendingBreak.isEmpty() || !readRawLine(next, lineBreak))
            break; // the quoted field runs to the end of the file
        text += pendingBreak + next;
    }
    return true;
}

QString TImportSource::Text(int column) const
{
    const TSourceValue value = Value(column);
    switch (value.kind) {
    case vkNull: return QString();
    // A BLOB shows only its size, so 3 bytes give "(BLOB, 3 bytes)".
    case vkBlob: return QStringLiteral("(BLOB, %1 bytes)").arg(value.bytes.size());
    default: return QString::fromUtf8(value.bytes);
    }
}

int TImportSource::IndexOf(const QString &name) const
{
    const QStringList names = Names();
    // An exact match wins over one that ignores case: with the names "id" and "ID", looking for
    // "ID" gives 1, not 0.
    const qsizetype same = names.indexOf(name);
    if (same >= 0)
        return int(same);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TCsvSource::Open(const QString &path, const QString &chosenSeparator, bool header)
{
    FNames.clear();
    FHasPending = false;
    // FReader is opened first so a failure to open is reported with its error text.
    if (!FReader.Open(path)) {
        FError = FReader.ErrorText();
        return false;
    }
    // The first line decides the separator; read as a record, so a header too may hold quotes.
    QString firstLine;
    {
        // A second reader reads the first line only to detect the separator, and its file is
        // closed when the block ends. FReader is still at the start of the file, so the same line
        // is read again below as a record.
        TCsvReader probe;
        if (probe.Open(path))
            probe.ReadLine(firstLine);
    }
    const QChar separator = DetectCsvSeparator(firstLine, chosenSeparator);
    // These checks keep the cast to char below lossless, and keep the separator from clashing with
    // quoting or with the line breaks that end records.
    if (separator.unicode() >= 128 || separator == QLatin1Char('"') || separator == QLatin1Char('\r')
        || separator == QLatin1Char('\n')) {
        FError = QStringLiteral("The separator must be an ASCII character other than a double quote or a line break.");
        return false;
    }
    FSeparator = char(separator.unicode());
    QList<QByteArray> first;
    QList<bool> quoted;
    // An empty file opens with no names; Next then returns false at once.
    if (!FReader.ReadRecord(FSeparator, first, &quoted))
        return true; // an empty file: no columns, no records
    if (header) {
        for (const QByteArray &name : first)
            FNames << QString::fromUtf8(name);
    } else {
        // Without a header, the first record sets the column count and is held back so that Next
        // returns it first.
        for (int i = 0; i < first.size(); ++i)
            FNames << QStringLiteral("Column%1").arg(i);
        FPending = first;
        FPendingQuoted = quoted;
        FHasPending = true;
    }
    return true;
}

bool TCsvSource::Next()
{
    // The held-back first record is handed out only once.
    if (FHasPending) {
        FFields = FPending;
        FQuoted = FPendingQuoted;
        FHasPending = false;
        return true;
    }
    return FReader.ReadRecord(FSeparator, FFields, &FQuoted);
}

TSourceValue TCsvSource::Value(int column) const
{
    if (column < 0 || column >= FFields.size())
        return {};
    const QByteArray &field = FFields[column];
    // Quotedness is checked before emptiness, so a quoted empty field is an empty text, not NULL.
    if (FQuoted[column])
        return {vkText, field};
    if (field.isEmpty())
        return {};
    QByteArray bytes;
    if (ParseBlobLiteral(field, bytes))
        return {vkBlob, bytes};
    return {vkPlain, field};
}

QString TCsvSource::RecordError() const
{
    // Too few fields are fine because the missing columns read as NULL. Too many are an error: 4
    // fields under 3 names give "The record has 4 fields, the header 3.".
    if (FFields.size() <= FNames.size())
        return {};
    return QStringLiteral("The record has %1 fields, the header %2.").arg(FFields.size()).arg(FNames.size());
}

namespace {

// Base64 as the packet writes it, in lines; the line breaks come out of the attribute value as
// blanks. False for anything else.
bool decodeBase64(QStringView text, QByteArray &bytes)
{
    QByteArray plain;
    plain.reserve(text.size());
    // Blanks, tabs and line breaks are dropped. A non-ASCII character becomes '?', which is
    // outside the Base64 alphabet, so decoding then aborts and the function returns false.
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            plain.append(char(c.unicode() < 128 ? c.unicode() : '?'));
    auto decoded = QByteArray::fromBase64Encoding(plain, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    bytes = *decoded;
    return true;
}

} // namespace

bool TXmlPacketSource::Open(const QString &path)
{
    // All per-file state is reset so the source can be opened again.
    FNames.clear();
    FColumnOf.clear();
    FBinary.clear();
    FMarked = false;
    FFile.close();
    FFile.setFileName(path);
    if (!FFile.open(QIODevice::ReadOnly)) {
        FError = FFile.errorString();
        return false;
    }
    FXml.setDevice(&FFile);
    // Start elements are scanned only until ROWDATA. The stream reader is left inside it, and Next
    // goes on from there.
    while (!FXml.atEnd()) {
        FXml.readNext();
        if (!FXml.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = FXml.attributes();
        if (FXml.name() == QLatin1String("FIELD")) {
            const QString attributeName = attributes.value(QLatin1String("attrname")).toString();
            FNames << (attributes.hasAttribute(QLatin1String("fieldname"))
                           ? attributes.value(QLatin1String("fieldname")).toString()
                           : attributeName);
            // QHash::insert replaces an existing key, so a repeated attrname maps to the later
            // column.
            FColumnOf.insert(attributeName, int(FNames.size() - 1));
            FBinary << (attributes.value(QLatin1String("SUBTYPE")).compare(QLatin1String("Binary"), Qt::CaseInsensitive) == 0
                        || attributes.value(QLatin1String("fieldtype")) == QLatin1String("bin.hex"));
        } else if (FXml.name() == QLatin1String("PARAMS")) {
            FMarked = attributes.value(QLatin1String("VALUECLASSES")) == QLatin1String("1");
        } else if (FXml.name() == QLatin1String("ROWDATA")) {
            return true; // the rows follow
        }
    }
    // A stream that ends without reaching ROWDATA is a failure, reported with the parse error when
    // there is one.
    FError = FXml.hasError() ? FXml.errorString() : QStringLiteral("The file holds no XML data packet.");
    return false;
}

bool TXmlPacketSource::Next()
{
    while (!FXml.atEnd()) {
        FXml.readNext();
        // The end of ROWDATA ends the records, even if the file has more data after it.
        if (FXml.isEndElement() && FXml.name() == QLatin1String("ROWDATA"))
            return false;
        if (!FXml.isStartElement() || FXml.name() != QLatin1String("ROW"))
            continue;
        FRecordError.clear();
        const qsizetype count = FNames.size();
        QList<QStringView> texts(count);
        QList<bool> present(count, false);
        QList<QStringView> marks(count);
        const QXmlStreamAttributes attributes = FXml.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QStringView name = attribute.name();
            if (const auto column = FColumnOf.constFind(name.toString()); column != FColumnOf.cend()) {
                texts[*column] = attribute.value();
                present[*column] = true;
            } else if (FMarked && name.endsWith(QLatin1String(".class"))) {
                if (const auto marked = FColumnOf.constFind(name.chopped(6).toString()); marked != FColumnOf.cend())
                    marks[*marked] = attribute.value();
            }
        }
        // Every value is reset to NULL for each row, so a column missing from this row does not
        // keep the previous row's value.
        FValues.fill(TSourceValue(), count);
        // The first bad value stops the loop and later columns stay NULL. Next still returns true
        // with RecordError set, so the caller can list the row and skip it.
        for (qsizetype c = 0; c < count && FRecordError.isEmpty(); ++c) {
            TSourceValue &value = FValues[c];
            const QStringView text = texts[c];
            if (!FMarked) {
                // Older packets: an empty value is NULL; a binary field's Base64 read leniently.
                if (text.isEmpty())
                    continue;
                if (FBinary[c])
                    value = {vkBlob, QByteArray::fromBase64(text.toLatin1())};
                else
                    value = {vkPlain, text.toUtf8()};
                continue;
            }
            // In marked packets only a missing attribute is NULL; a present, empty, unmarked
            // attribute gives an empty value.
            if (!present[c])
                continue;
            const QStringView mark = marks[c];
            // An unmarked binary field first holds its raw text; the Base64 step below replaces it
            // with the decoded bytes.
            if (mark.isEmpty())
                value = {FBinary[c] ? vkBlob : vkPlain, text.toUtf8()};
            else if (mark == QLatin1String("integer"))
                value = {vkInteger, text.toUtf8()};
            else if (mark == QLatin1String("real"))
                value = {vkReal, text.toUtf8()};
            else if (mark == QLatin1String("text"))
                value = {vkText, text.toUtf8()};
            else if (mark == QLatin1String("blob"))
                value = {vkBlob, {}};
            else if (mark == QLatin1String("text64"))
                value = {vkText, {}};
            else
                FRecordError = QStringLiteral("The value of %1 has the unknown class \"%2\".").arg(FNames[c], mark);
            // BLOB and text64 values are decoded from Base64 here, so the text64 "aGk=" gives the
            // text "hi". Text that does not decode sets the record error.
            if (FRecordError.isEmpty() && (value.kind == vkBlob || (mark == QLatin1String("text64")))
                && !decodeBase64(text, value.bytes))
                FRecordError = QStringLiteral("The value of %1 is no Base64 text.").arg(FNames[c]);
        }
        return true;
    }
    // A parse error is kept in FError, so ErrorText lets the caller tell a failure from the normal
    // end.
    if (FXml.hasError())
        FError = FXml.errorString();
    return false;
}

std::unique_ptr<TImportSource> OpenImportSource(const QString &path, const QString &chosenSeparator, bool header,
                                                QString &error)
{
    // Only the suffix picks the source, in any case; the separator and header arguments are used
    // only for CSV.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        auto source = std::make_unique<TCsvSource>();
        if (source->Open(path, chosenSeparator, header))
            return source;
        // On failure the error text is taken before the source is freed on return.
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
