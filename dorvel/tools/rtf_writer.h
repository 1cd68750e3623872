// A writer of a QTextDocument as rich text (RTF), the subset that ReadRtf reads: paragraphs, line
// breaks, tabs, bold, italic, underline, font names and sizes and text colours. Characters
// outside ASCII are written as \uN with a "?" for readers that do not know it.
#pragma once

#include <QByteArray>

class QTextDocument;

namespace dorvel::tools {

QByteArray WriteRtf(const QTextDocument &document);

} // namespace dorvel::tools
