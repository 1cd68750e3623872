// General text routines of Dorvel's windows and wizards (import, export, BLOB editor, table
// window): blank tests, "contains" tests on declared types, bytes as hexadecimal digits.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace dorvel::db {

// True when nothing is left of text after removing characters with codes up to 32 at both ends.
bool IsBlank(const QString &text);

// The 1-based position of the first occurrence of part in text, 0 when it does not occur (also
// for an empty part). Case is ignored unless caseSensitive.
qsizetype TextPos(const QString &part, const QString &text, bool caseSensitive = false);

// The bytes as upper-case hexadecimal digits, two per byte, nothing between them.
QString StreamToHex(QByteArrayView bytes);

} // namespace dorvel::db
