// The code page of rich text's \'hh escapes and 8-bit bytes, decoded through ICU: the
// document's \ansicpg, or the character set of a font (\fcharset). A double-byte code page (932,
// 936, 949, 950) takes a lead byte and a trail byte for one character; the converter keeps the
// lead byte until its trail byte arrives.
#pragma once

#include <QString>

#include <memory>

struct UConverter;

namespace dorvel::tools {

class TRtfCodePage {
public:
    // The Windows code page; an unknown one falls back to 1252.
    explicit TRtfCodePage(int codePage);
    ~TRtfCodePage();
    TRtfCodePage(const TRtfCodePage &) = delete;
    TRtfCodePage &operator=(const TRtfCodePage &) = delete;

    int CodePage() const { return FCodePage; }
    // True when the code page exists (else the bytes are read as 1252).
    bool Known() const { return FConverter != nullptr; }
    // The characters that one more byte completes: none while a lead byte waits for its trail.
    QString Feed(unsigned char byte);
    // A lead byte is waiting for its trail byte.
    bool Pending() const;
    // Forgets a waiting lead byte.
    void Reset();

    // The Windows code page of a font's character set (\fcharsetN); 0 when the set names none
    // (the default and symbol sets use the document's code page).
    static int ForCharset(int charset);

private:
    int FCodePage = 1252;
    UConverter *FConverter = nullptr;
};

} // namespace dorvel::tools
