/*
 * Converts between UTF-16 positions in a QString and byte offsets in its code-page form as
 * CodePage::fromUtf8 produces it. Pure ASCII texts map one to one; others are measured character
 * by character.
 */
#include "CodePagePositions.h"

#include <algorithm>

#include "CodePage.h"

namespace codepagepos {

namespace {

bool plainAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Bytes of one character (one or two UTF-16 units) in the code page.
long long bytesOf(const QString& character) {
    return static_cast<long long>(CodePage::fromUtf8(character.toStdString()).size());
}

// A surrogate pair counts as one character of two units; a lone surrogate counts alone.
int characterLength(const QString& text, int at) {
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

}  // namespace

int utf16Position(const QString& text, long long offset) {
    if (offset <= 0)
        return 0;
    // Every code page Tessel uses writes ASCII as one byte per character.
    if (plainAscii(text))
        return static_cast<int>(std::min<long long>(offset, text.size()));
    long long bytes = 0;
    int at = 0;
    while (at < text.size()) {
        const int length = characterLength(text, at);
        bytes += bytesOf(text.mid(at, length));
        // Stops before the character whose bytes pass the offset: with é as two bytes, "aéb" at
        // offset 2 gives position 1.
        if (bytes > offset)
            break;
        at += length;
    }
    return at;
}

long long byteOffset(const QString& text, int position) {
    position = std::clamp(position, 0, static_cast<int>(text.size()));
    if (position > 0 && position < text.size() && text[position].isLowSurrogate() && text[position - 1].isHighSurrogate())
        --position;
    if (plainAscii(text))
        return position;
    return static_cast<long long>(CodePage::fromUtf8(text.left(position).toStdString()).size());
}

}  // namespace codepagepos
