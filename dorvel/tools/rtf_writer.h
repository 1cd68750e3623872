// A writer of a QTextDocument as rich text (RTF), the subset that ReadRtf reads: paragraphs with
// their spacing, indents and alignment, line breaks, tabs, bold, italic, underline,
// strike-through, super- and subscript, font names and sizes (12 pt when the format has none),
// text and highlight colours and hyperlinks. Characters outside ASCII are written as \uN with a
// "?" for readers that do not know it, so the output is ASCII whatever the text's script.
#pragma once

#include <QByteArray>
#include <QStringList>

class QTextDocument;

namespace dorvel::tools {

// dropped gets the names of what the document holds and the output leaves out: "pictures",
// "tables" (their text is written as paragraphs), "list numbering".
QByteArray WriteRtf(const QTextDocument &document, QStringList *dropped = nullptr);

} // namespace dorvel::tools
