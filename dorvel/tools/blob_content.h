// How the BLOB editor reads a value's bytes in its views: text in the system's code page, the
// rich text test, and which picture reader accepts the bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace dorvel::tools {

// True when the system's code page is UTF-8 (always with Qt 6 on Linux): the text page's UTF-8
// document then holds the value's bytes as they are.
bool TextEncodingIsUtf8();

// The bytes as text in the system's code page (the locale's character set); bytes that do not
// decode become U+FFFD. For views that only show the value.
QString AnsiText(QByteArrayView bytes);

// The text page's reading of a value. The page can edit the value only when its bytes decode
// losslessly: decoded in the system's code page and encoded again they give the same bytes.
// Line ends (LF, CR LF, CR, mixed) and NUL bytes are text like any other and are kept as stored.
struct TTextReading {
    QString text;        // what the page shows; U+FFFD where bytes do not decode
    bool lossless = true;
    QString reason;      // why the page is read-only, when the value is not lossless
};
TTextReading ReadText(QByteArrayView bytes);

// The bytes of a text in the system's code page, with its line ends and NULs as they are. False,
// with a message in error, when a character has no encoding there (nothing is then to be stored).
bool TextBytes(QStringView text, QByteArray &bytes, QString &error);

// The line end a text uses first, which Enter should insert to keep the text's convention:
// "\r\n", "\r" or "\n"; "\n" when the text has none.
QString FirstLineEnd(QStringView text);

// True when the value reads as rich text: its text begins with "{\rtf".
bool IsRichText(QByteArrayView bytes);

// A picture read from bytes by the first reader that accepts them, in the order BMP, JPEG, GIF,
// PNG, icon. format is empty when none does (metafiles and anything else count as no picture).
struct TPicture {
    QImage image;
    QByteArray format;
    bool valid() const { return !format.isEmpty(); }
};
TPicture ReadPicture(const QByteArray &bytes);
// The same for a file, the reader chosen by the file's extension.
TPicture ReadPictureFile(const QString &fileName);

} // namespace dorvel::tools
