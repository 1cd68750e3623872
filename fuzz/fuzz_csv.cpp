// Dorvel's CSV import with any file: the field splitter and the record reader.
// Checks: fields written by the export's AppendCsvField (enclosed when asked or when they must
// be) are split back to the same fields, each marked quoted exactly when it was enclosed; the
// byte and the text splitter give the same fields on ASCII text; the record reader over a file
// of the text ends without a crash, one record at a time, every value of it can be asked for.
#include "FuzzSupport.h"
#include "import_sources.h"
#include "transfer_text.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const char separators[] = {',', ';', '\t', '|'};
    const char separator = separators[input.byte() % 4];
    const bool always = input.byte() & 1;
    std::string_view text = input.rest();

    // Round trip: the text's pieces between 0x01 bytes as the fields of one record.
    QList<QByteArray> fields;
    QList<bool> enclosed;
    QByteArray line;
    std::size_t from = 0;
    for (;;) {
        std::size_t cut = text.find('\x01', from);
        QByteArray field = QByteArray::fromStdString(std::string(text.substr(from, cut == text.npos ? text.npos : cut - from)));
        if (!fields.isEmpty())
            line.append(separator);
        const qsizetype start = line.size();
        dorvel::tools::AppendCsvField(line, field, separator, always);
        enclosed.append(line.size() > start && line[start] == '"');
        fields.append(field);
        if (cut == text.npos)
            break;
        from = cut + 1;
    }
    QList<QByteArray> back;
    QList<bool> quoted;
    const bool closed = dorvel::tools::SplitCsvText(line, separator, back, &quoted);
    if (!(fields.size() == 1 && fields[0].isEmpty() && line.isEmpty())) {
        FUZZ_CHECK(closed);
        FUZZ_CHECK(back == fields);
        FUZZ_CHECK(quoted == enclosed);
    }

    // Raw text: both splitters agree where the text is ASCII.
    QByteArrayView raw(text.data(), static_cast<qsizetype>(text.size()));
    bool ascii = true;
    for (char c : raw)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    QList<QByteArray> byteFields;
    const bool byteClosed = dorvel::tools::SplitCsvText(raw, separator, byteFields);
    if (ascii) {
        QStringList textFields;
        const bool textClosed = dorvel::tools::SplitCsvText(QString::fromLatin1(raw), QLatin1Char(separator), textFields);
        FUZZ_CHECK(byteClosed == textClosed);
        FUZZ_CHECK(byteFields.size() == textFields.size());
        for (qsizetype i = 0; i < byteFields.size(); ++i)
            FUZZ_CHECK(QString::fromLatin1(byteFields[i]) == textFields[i]);
    }

    // The record reader over a file of the raw text.
    static QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/in.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(raw.data(), raw.size());
    file.close();
    dorvel::tools::TCsvSource source;
    if (source.Open(path, QString(), always)) {
        int records = 0;
        while (source.Next()) {
            FUZZ_CHECK(++records <= raw.size() + 1);
            (void)source.RecordError();
            for (qsizetype c = -1; c <= source.Names().size(); ++c) {
                const dorvel::tools::TSourceValue value = source.Value(static_cast<int>(c));
                FUZZ_CHECK(value.kind != dorvel::tools::vkNull || value.bytes.isEmpty());
                (void)source.Text(static_cast<int>(c));
            }
        }
    }
    return 0;
}
