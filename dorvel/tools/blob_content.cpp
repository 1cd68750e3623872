// The BLOB editor's readings of a value.
#include "blob_content.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>
#include <QStringEncoder>

namespace dorvel::tools {

namespace {

// One decoding of the whole value: an incomplete sequence at the end counts as an error (a
// stateful decoder would keep it back and say nothing), and a byte order mark stays a character.
constexpr auto DecodeFlags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// Names the encoding in the read-only and save-failure messages.
QString encodingName()
{
    return TextEncodingIsUtf8() ? QStringLiteral("UTF-8") : QStringLiteral("the system's character set");
}

} // namespace

bool TextEncodingIsUtf8()
{
    // Computed once per process: é encodes to exactly the two bytes C3 A9 only when the system
    // code page is UTF-8.
    static const bool utf8 = [] {
        QStringEncoder encoder(QStringConverter::System);
        const QByteArray encoded = encoder.encode(u"\u00e9");
        return encoded == QByteArray("\xC3\xA9");
    }();
    return utf8;
}

QString AnsiText(QByteArrayView bytes)
{
    // A fresh decoder for each call means nothing carries over from one value to the next.
    QStringDecoder decoder(QStringConverter::System, DecodeFlags);
    return decoder.decode(bytes);
}

TTextReading ReadText(QByteArrayView bytes)
{
    TTextReading reading;
    QStringDecoder decoder(QStringConverter::System, DecodeFlags);
    reading.text = decoder.decode(bytes);
    // The bytes must also encode back identically; the absence of decode errors alone does not
    // make a reading lossless.
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    const QByteArray again = encoder.encode(reading.text);
    if (!decoder.hasError() && !encoder.hasError() && again == bytes)
        return reading;
    reading.lossless = false;
    // The first byte that does not come back is where the value stops being text.
    qsizetype at = 0;
    while (at < bytes.size() && at < again.size() && bytes[at] == again[at])
        ++at;
    // When every input byte matches, only the re-encoded bytes run longer, so no single byte can
    // be named and the general message is used.
    if (at < bytes.size())
        reading.reason = QStringLiteral("Read-only: the value is not %1 text (byte %2 at offset %3 does not decode). "
                                        "Edit it on the \"As HEX\" page.")
                             .arg(encodingName(), QString::number(static_cast<unsigned char>(bytes[at]), 16).toUpper().rightJustified(2, QLatin1Char('0')))
                             .arg(at);
    else
        reading.reason = QStringLiteral("Read-only: the value is not %1 text. Edit it on the \"As HEX\" page.").arg(encodingName());
    return reading;
}

bool TextBytes(QStringView text, QByteArray &bytes, QString &error)
{
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    bytes = encoder.encode(text);
    if (!encoder.hasError())
        return true;
    // Partial output is thrown away, so a caller never receives half-converted bytes.
    bytes.clear();
    error = QStringLiteral("The text holds characters that %1 cannot store; nothing was saved.").arg(encodingName());
    return false;
}

QString FirstLineEnd(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            return QStringLiteral("\n");
        // A CR directly followed by LF counts as one CR LF end, and a lone CR is its own
        // convention. The scan stops at the first end it finds.
        if (text[i] == QLatin1Char('\r'))
            return i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

bool IsRichText(QByteArrayView bytes)
{
    // Compares raw bytes at the very start, case-sensitively, with no leading blanks allowed.
    return bytes.startsWith("{\\rtf");
}

TPicture ReadPicture(const QByteArray &bytes)
{
    static const char *const formats[] = {"bmp", "jpeg", "gif", "png", "ico"};
    for (const char *format : formats) {
        // Each format gets a fresh buffer over the same bytes, so every reader starts at offset 0.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        // Content sniffing is off, so each reader tries only its own format and the fixed order
        // above decides the result.
        reader.setDecideFormatFromContent(false);
        if (!reader.canRead())
            continue;
        QImage image = reader.read();
        // A reader that accepts the header but then fails to decode does not end the search; the
        // next format is tried.
        if (!image.isNull())
            return {std::move(image), QByteArray(format)};
    }
    return {};
}

TPicture ReadPictureFile(const QString &fileName)
{
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(false);
    // The format comes from the extension alone, with "jpg" mapped to Qt's name "jpeg". A format
    // Qt cannot read gives a null image and so an empty TPicture.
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
