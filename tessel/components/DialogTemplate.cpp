/*
 * Builds and reads the in-memory Windows dialog template as 16-bit words. beginDialog writes the
 * header, each addItem appends one control at an even word index and raises the header's item
 * count, and readDialogTemplate parses the same layout back. The reader accepts only what the
 * writer produces: no menu, the standard class, font fields present and no creation data. Titles
 * and item texts pass through CodePage::toUtf8 and then utf8ToUtf16.
 */
#include "DialogTemplate.h"

#include "CodePage.h"

namespace {

constexpr uint32_t kSetFontStyles = 0x48;  // DS_SETFONT | DS_FIXEDSYS
constexpr uint32_t kChildStyle = 0x40000000;

// Low word first, as putDword writes; with fewer than two words left it fails and pos stays put.
bool readDword(const std::vector<uint16_t>& w, size_t& pos, uint32_t& value) {
    if (pos + 2 > w.size())
        return false;
    value = static_cast<uint32_t>(w[pos]) | (static_cast<uint32_t>(w[pos + 1]) << 16);
    pos += 2;
    return true;
}

bool readWord(const std::vector<uint16_t>& w, size_t& pos, uint16_t& value) {
    if (pos >= w.size())
        return false;
    value = w[pos++];
    return true;
}

// Reads up to a zero word, which is consumed; running out of words first fails.
bool readText(const std::vector<uint16_t>& w, size_t& pos, std::u16string& text) {
    text.clear();
    while (pos < w.size()) {
        uint16_t c = w[pos++];
        if (c == 0)
            return true;
        text += static_cast<char16_t>(c);
    }
    return false;
}

bool readShort(const std::vector<uint16_t>& w, size_t& pos, int16_t& value) {
    uint16_t word = 0;
    if (!readWord(w, pos, word))
        return false;
    value = static_cast<int16_t>(word);
    return true;
}

}  // namespace

void DialogTemplate::putDword(uint32_t value) {
    m_words.push_back(static_cast<uint16_t>(value & 0xFFFF));
    m_words.push_back(static_cast<uint16_t>(value >> 16));
}

void DialogTemplate::putText(const std::u16string& text) {
    for (char16_t c : text)
        m_words.push_back(static_cast<uint16_t>(c));
    m_words.push_back(0);
}

// The font bits are always added, so point size and face name always follow the title, as the
// reader expects. m_countPos remembers the count word, which starts at 0.
void DialogTemplate::beginDialog(uint32_t style, const std::string& title, int16_t x, int16_t y, int16_t cx,
                                 int16_t cy, uint16_t pointSize, const std::string& faceName) {
    m_words.clear();
    putDword(style | kSetFontStyles);
    putDword(0);
    m_countPos = m_words.size();
    m_words.push_back(0);
    for (int16_t v : {x, y, cx, cy})
        m_words.push_back(static_cast<uint16_t>(v));
    m_words.push_back(0);  // no menu
    m_words.push_back(0);  // the standard dialog class
    // The title is converted from the code page; the face name is taken as UTF-8 directly.
    putText(utf8ToUtf16(CodePage::toUtf8(title)));
    m_words.push_back(pointSize);
    putText(utf8ToUtf16(faceName));
}

// Parity is counted from the start of m_words, so items fall on DWORD boundaries only when the
// buffer itself starts on one.
void DialogTemplate::pad() {
    while (m_words.size() % 2 != 0)
        m_words.push_back(0);
}

void DialogTemplate::addItem(uint32_t style, uint32_t exStyle, const std::string& text, const char* className,
                             int16_t x, int16_t y, int16_t cx, int16_t cy, uint16_t id) {
    // When m_countPos is SIZE_MAX an empty header is written first, so an item always follows a
    // header.
    if (m_countPos == SIZE_MAX)
        beginDialog(0, "", 0, 0, 0, 0, 0, "");
    pad();
    putDword(style | kChildStyle);
    putDword(exStyle);
    for (int16_t v : {x, y, cx, cy})
        m_words.push_back(static_cast<uint16_t>(v));
    m_words.push_back(id);
    std::u16string name;
    // Class name bytes are widened one to one; a null className gives an empty name.
    for (const char* p = className; p && *p; ++p)
        name += static_cast<char16_t>(static_cast<unsigned char>(*p));
    putText(name);
    putText(utf8ToUtf16(CodePage::toUtf8(text)));
    m_words.push_back(0);  // no creation data
    ++m_words[m_countPos];
}

// items is cleared first; on false, header and items may be partly filled.
bool readDialogTemplate(const std::vector<uint16_t>& w, DialogTemplateHeader& header,
                        std::vector<DialogTemplateItem>& items) {
    items.clear();
    size_t pos = 0;
    uint16_t count = 0, menu = 0, windowClass = 0;
    if (!readDword(w, pos, header.style) || !readDword(w, pos, header.exStyle) || !readWord(w, pos, count) ||
        !readShort(w, pos, header.x) || !readShort(w, pos, header.y) || !readShort(w, pos, header.cx) ||
        !readShort(w, pos, header.cy) || !readWord(w, pos, menu) || !readWord(w, pos, windowClass) ||
        menu != 0 || windowClass != 0 || !readText(w, pos, header.title) || !readWord(w, pos, header.pointSize) ||
        !readText(w, pos, header.faceName))
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        // Skips to an even word index, matching pad in the writer.
        pos += pos % 2;
        DialogTemplateItem item;
        uint16_t extra = 0;
        if (!readDword(w, pos, item.style) || !readDword(w, pos, item.exStyle) || !readShort(w, pos, item.x) ||
            !readShort(w, pos, item.y) || !readShort(w, pos, item.cx) || !readShort(w, pos, item.cy) ||
            !readWord(w, pos, item.id) || !readText(w, pos, item.className) || !readText(w, pos, item.text) ||
            !readWord(w, pos, extra) || extra != 0)
            return false;
        items.push_back(std::move(item));
    }
    return true;
}

std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        // A byte that is neither ASCII nor a lead byte, and a sequence cut short, overlong, a
        // surrogate or above 0x10FFFF, yields U+FFFD and consumes one byte, so the following bytes
        // are read again: C3 28 gives U+FFFD then '('.
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 || (c & 0xF0) == 0xE0 || (c & 0xF8) == 0xF0) {
            len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            char32_t value = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            bool ok = i + len <= n;
            for (size_t k = 1; ok && k < len; ++k) {
                unsigned char d = static_cast<unsigned char>(text[i + k]);
                ok = (d & 0xC0) == 0x80;
                value = (value << 6) | (d & 0x3F);
            }
            const char32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            if (ok && value >= minimum && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                cp = value;
            else
                len = 1;
        }
        i += len;
        // Code points above 0xFFFF become a pair: U+1F600 gives 0xD83D 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one joins into one code point; any other surrogate
        // becomes U+FFFD, written as EF BF BD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // é (U+00E9) takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}
