// Positions in a text as Lua sees it (bytes in Tessel's code page) and as the widgets see it
// (UTF-16 units). In a code page of several bytes per character (UTF-8, the East Asian ones)
// the two differ as soon as the text holds a character beyond ASCII.
#pragma once

#include <QString>

namespace codepagepos {

// The UTF-16 position of a byte offset into the code-page form of text. An offset inside a
// character's bytes stops before that character; one past the end gives the text's length.
int utf16Position(const QString& text, long long byteOffset);

// The byte offset, in the code-page form of text, of a UTF-16 position (clamped to the text;
// a position inside a surrogate pair counts the pair as not reached).
long long byteOffset(const QString& text, int utf16Position);

}  // namespace codepagepos
