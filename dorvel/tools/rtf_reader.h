// A reader of the common subset of rich text (RTF) into a QTextDocument: paragraphs with their
// spacing, indents and alignment, line breaks, tabs, bold, italic, underline, strike-through,
// super- and subscript, font names and sizes (12 pt when not given), colours and highlights,
// hyperlinks (HYPERLINK fields), \'hh characters and 8-bit bytes in the code page of the
// document (\ansicpg) or of the font (\fcharset), double-byte code pages included, and \uN
// characters. Unknown destinations ({\*\...} groups and the known ones that carry no text) are
// skipped, unknown control words ignored; what a rewrite of the document would lose with them is
// named in dropped.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

class QTextDocument;

namespace dorvel::tools {

// Replaces the document's content with the text read. False on malformed input (not beginning
// with "{\rtf", unbalanced braces, a number that is too large, a truncated escape, nesting too
// deep), with a message in error; the document then holds what was read up to the fault.
// dropped gets the names of what the document does not hold ("pictures", "headers and footers",
// "styles", "other formatting (\tx, \keepn)", ...), in the order first met.
bool ReadRtf(QByteArrayView rtf, QTextDocument &document, QString *error = nullptr, QStringList *dropped = nullptr);

} // namespace dorvel::tools
