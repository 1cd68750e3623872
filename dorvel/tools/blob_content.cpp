// The BLOB editor's readings of a value.
#include "blob_content.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>
#include <QStringEncoder>

namespace dorvel::tools {

QString AnsiText(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(bytes);
}

QByteArray AnsiLines(const QString &text)
{
    QString lines;
    lines.reserve(text.size() + text.size() / 16);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        lines += QStringView(text).mid(start, end - start);
        lines += QLatin1String("\r\n");
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size() && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(lines);
}

bool IsRichText(QByteArrayView bytes)
{
    return bytes.startsWith("{\\rtf");
}

TPicture ReadPicture(const QByteArray &bytes)
{
    static const char *const formats[] = {"bmp", "jpeg", "gif", "png", "ico"};
    for (const char *format : formats) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setDecideFormatFromContent(false);
        if (!reader.canRead())
            continue;
        QImage image = reader.read();
        if (!image.isNull())
            return {std::move(image), QByteArray(format)};
    }
    return {};
}

TPicture ReadPictureFile(const QString &fileName)
{
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(false);
    QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (format == "jpg")
        format = "jpeg";
    reader.setFormat(format);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return {std::move(image), format};
}

} // namespace dorvel::tools
