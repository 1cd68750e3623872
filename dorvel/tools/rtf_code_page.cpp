// Rich text code pages through ICU converters.
#include "rtf_code_page.h"

#include <unicode/ucnv.h>

#include <string>

namespace dorvel::tools {

namespace {

// Characters 0x80..0x9F of code page 1252, for a system whose ICU lacks the converter.
const char16_t Cp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                 0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Tries the "windows-N" name, then "cpN", and returns the first converter that opens without
// error. The caller owns it and closes it. Returns null when neither name opens.
UConverter *openConverter(int codePage)
{
    for (const std::string &name : {"windows-" + std::to_string(codePage), "cp" + std::to_string(codePage)}) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter *converter = ucnv_open(name.c_str(), &status);
        if (U_SUCCESS(status) && converter)
            return converter;
        if (converter)
            ucnv_close(converter);
    }
    return nullptr;
}

} // namespace

// Code pages outside 1..99999 go straight to 1252. FCodePage keeps its default of 1252 unless the
// requested page opened. If 1252 fails too, FConverter stays null and Feed uses the built-in
// table.
TRtfCodePage::TRtfCodePage(int codePage)
{
    if (codePage > 0 && codePage < 100000)
        FConverter = openConverter(codePage);
    if (FConverter) {
        FCodePage = codePage;
        return;
    }
    FConverter = openConverter(1252);
}

TRtfCodePage::~TRtfCodePage()
{
    if (FConverter)
        ucnv_close(FConverter);
}

QString TRtfCodePage::Feed(unsigned char byte)
{
    if (!FConverter) {
        // Without a converter, 0x80..0x9F come from the table and every other byte is taken as the
        // same code point. Example: byte 0x93 reads index 0x13 of the table.
        const char16_t c = byte >= 0x80 && byte < 0xA0 ? Cp1252High[byte - 0x80] : byte;
        return QString(QChar(c));
    }
    UChar out[8];
    UChar *target = out;
    const char raw = static_cast<char>(byte);
    const char *source = &raw;
    UErrorCode status = U_ZERO_ERROR;
    // One byte per call with flush false, so the converter keeps a lead byte and returns nothing
    // until the trail byte arrives. Eight units leave room for whatever one byte completes.
    ucnv_toUnicode(FConverter, &target, out + 8, &source, &raw + 1, nullptr, false, &status);
    if (U_FAILURE(status))
        return QString(QChar::ReplacementCharacter);
    return QString(reinterpret_cast<const QChar *>(out), target - out);
}

bool TRtfCodePage::Pending() const
{
    if (!FConverter)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // Counts the bytes the converter holds without having emitted a character for them.
    return ucnv_toUCountPending(FConverter, &status) > 0 && U_SUCCESS(status);
}

void TRtfCodePage::Reset()
{
    if (FConverter)
        ucnv_resetToUnicode(FConverter);
}

// The result feeds the TRtfCodePage constructor. 0 tells the caller to use the document's code
// page instead.
int TRtfCodePage::ForCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;   // ANSI
    case 77: return 10000; // Mac Roman
    case 128: return 932;  // Shift-JIS
    case 129: return 949;  // Hangul
    case 130: return 1361; // Johab
    case 134: return 936;  // GB 2312
    case 136: return 950;  // Big5
    case 161: return 1253; // Greek
    case 162: return 1254; // Turkish
    case 163: return 1258; // Vietnamese
    case 177: return 1255; // Hebrew
    case 178: return 1256; // Arabic
    case 186: return 1257; // Baltic
    case 204: return 1251; // Cyrillic
    case 222: return 874;  // Thai
    case 238: return 1250; // Eastern European
    case 255: return 437;  // OEM
    default: return 0;     // default (1), symbol (2) and unknown sets: the document's code page
    }
}

} // namespace dorvel::tools
