// How the BLOB editor reads a value's bytes in its views: text in the system's code page, the
// rich text test, and which picture reader accepts the bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace dorvel::tools {

// The bytes as text in the system's code page (the locale's character set).
QString AnsiText(QByteArrayView bytes);
// The text's lines, each ended by CR LF, in the system's code page: what saving the text view
// stores. "a\nb" and "a\r\nb\r\n" both give "a\r\nb\r\n".
QByteArray AnsiLines(const QString &text);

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
