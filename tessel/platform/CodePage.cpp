/*
 * Keeps the iconv name of the selected code page in one process-wide string and converts texts
 * between it and UTF-8 with iconv. select resolves a Tessel.ini number through charsetFor and
 * falls back to the locale's character set when the name is empty or iconv cannot open it. charset
 * applies the same fallback the first time it is read if select was never called. All conversions
 * go through convert, which turns bytes it cannot convert into "?".
 */
#include "CodePage.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
std::string& selected() {
    static auto* name = new std::string;  // never destroyed: used by finalizers at exit
    return *name;
}

std::string localeCharset() {
    const char* cs = ::nl_langinfo(CODESET);
    // "ANSI_X3.4-1968" is the C locale; current desktops use UTF-8 and so do we then.
    if (!cs || !*cs || std::strcmp(cs, "ANSI_X3.4-1968") == 0)
        return "UTF-8";
    return cs;
}

// True when iconv can open a converter from this name to UTF-8; the converter is closed at once.
bool usable(const std::string& name) {
    iconv_t cd = ::iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    ::iconv_close(cd);
    return true;
}
}  // namespace

std::string CodePage::charsetFor(int codePage) {
    if (codePage <= 0)
        return {};
    if (codePage == 65001)
        return "UTF-8";
    if (codePage == 20127)
        return "ASCII";
    // 28591 to 28599 map to ISO-8859-1 to 9, so 28592 gives "ISO-8859-2"; any other positive
    // number gives "CP1252" for 1252.
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    return "CP" + std::to_string(codePage);
}

void CodePage::select(int codePage) {
    std::string name = charsetFor(codePage);
    // A number iconv does not know falls back to the locale here rather than failing later in
    // convert.
    selected() = !name.empty() && usable(name) ? name : localeCharset();
}

const std::string& CodePage::charset() {
    if (selected().empty())
        selected() = localeCharset();
    return selected();
}

std::string CodePage::toUtf8(std::string_view ansi) { return convert(ansi, charset().c_str(), "UTF-8"); }

std::string CodePage::fromUtf8(std::string_view utf8) { return convert(utf8, "UTF-8", charset().c_str()); }

std::string CodePage::cutToBytes(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    // ASCII bytes are whole characters in every code page Tessel uses.
    const bool ascii = std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(maxBytes) + 1,
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(text.substr(0, maxBytes));
    // Character by character through UTF-8: each one's bytes in the code page are counted.
    const std::string utf8 = toUtf8(text);
    std::string cut;
    std::size_t at = 0;
    while (at < utf8.size()) {
        // ASCII and stray continuation bytes count as one byte.
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        const std::string bytes = fromUtf8(std::string_view(utf8).substr(at, length));
        // Stops at the first character that would overflow. In UTF-8, "abcé" with 4 keeps "abc",
        // because é needs 2 more bytes and 3 + 2 > 4.
        if (cut.size() + bytes.size() > maxBytes)
            break;
        cut += bytes;
        at += length;
    }
    return cut;
}

std::string CodePage::convert(std::string_view text, const char* from, const char* to) {
    // If the names are equal, or iconv cannot open the pair, the text comes back unchanged.
    if (std::strcmp(from, to) == 0)
        return std::string(text);
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        // E2BIG only means the buffer is full; what was written is already appended, so the loop
        // goes on.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or unconvertible byte: replace it and go on after it.
            out.push_back('?');
            ++in;
            --inLeft;
            // The continuation bytes of a bad UTF-8 character are skipped, so it gives one "?".
            if (std::strcmp(from, "UTF-8") == 0)
                while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                    ++in;
                    --inLeft;
                }
        }
    }
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    ::iconv_close(cd);
    return out;
}
