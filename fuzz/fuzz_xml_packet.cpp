// Dorvel's XML data packet import with any file.
// Checks: reading ends (one record at a time, never more records than the file has bytes);
// every column of every record can be asked for, with its kind and bytes (Base64 and value
// class marks decoded); a failure comes with a message.
#include "FuzzSupport.h"
#include "import_sources.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/in.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    dorvel::tools::TXmlPacketSource source;
    if (!source.Open(path)) {
        FUZZ_CHECK(!source.ErrorText().isEmpty());
        return 0;
    }
    const int columns = static_cast<int>(source.Names().size());
    std::size_t records = 0;
    while (source.Next()) {
        FUZZ_CHECK(++records <= size);
        (void)source.RecordError();
        for (int c = -1; c <= columns; ++c) {
            const dorvel::tools::TSourceValue value = source.Value(c);
            FUZZ_CHECK(value.kind != dorvel::tools::vkNull || value.bytes.isEmpty());
            (void)source.Text(c);
        }
    }
    return 0;
}
