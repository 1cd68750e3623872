// The ANSI code page of Tessel's texts: Lua strings are bytes in this code page. It is the
// code page named in Tessel.ini ([app] codepage, for example 1252), else the locale's
// character set. Conversions happen only where texts leave or enter the program's bytes
// (widgets, UTF-8 conversions for scripts).
#pragma once

#include <string>
#include <string_view>

class CodePage {
public:
    // Code page number from Tessel.ini's "codepage" value; 0 or an unknown number selects
    // the locale's character set.
    static void select(int codePage);
    // The iconv name of the selected code page ("UTF-8", "CP1252", ...).
    static const std::string& charset();
    // The iconv name for a code page number (1252, 65001, ...); empty for 0.
    static std::string charsetFor(int codePage);

    // Converts between the selected code page and UTF-8. Bytes that cannot be converted
    // become "?"; nothing is lost silently otherwise.
    static std::string toUtf8(std::string_view ansi);
    static std::string fromUtf8(std::string_view utf8);

    // The longest start of a code-page text that has at most maxBytes bytes and ends at a
    // character boundary (a cut never splits a character of several bytes).
    static std::string cutToBytes(std::string_view text, std::size_t maxBytes);

    // Converts between two iconv character sets with the same replacement rule.
    static std::string convert(std::string_view text, const char* from, const char* to);
};
