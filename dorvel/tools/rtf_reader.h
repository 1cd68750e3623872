// A reader of the common subset of rich text (RTF) into a QTextDocument: paragraphs, line
// breaks, tabs, bold, italic, underline, font names and sizes, colours, \'hh characters in the
// document's code page and \uN characters. Unknown destinations ({\*\...} groups and the known
// ones that carry no text) are skipped, unknown control words ignored.
#pragma once

#include <QByteArrayView>
#include <QString>

class QTextDocument;

namespace dorvel::tools {

// Replaces the document's content with the text read. False on malformed input (not beginning
// with "{\rtf", unbalanced braces, a number that is too large, a truncated escape, nesting too
// deep), with a message in error; the document then holds what was read up to the fault.
bool ReadRtf(QByteArrayView rtf, QTextDocument &document, QString *error = nullptr);

} // namespace dorvel::tools
