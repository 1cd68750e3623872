// The in-memory dialog template of a form: a growable array of 16-bit words in the classic
// layout (header, then one item per control, each on a 4-byte boundary). The form's widgets
// are built from what readDialogTemplate gives back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DialogTemplateItem {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    std::u16string className;
    std::u16string text;
};

struct DialogTemplateHeader {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string title;
    uint16_t pointSize = 0;
    std::u16string faceName;
};

class DialogTemplate {
public:
    // Starts a new template; the title is in Tessel's code page, the face name in UTF-8.
    void beginDialog(uint32_t style, const std::string& title, int16_t x, int16_t y, int16_t cx, int16_t cy,
                     uint16_t pointSize, const std::string& faceName);
    // Appends one control; the text is in Tessel's code page, the class name plain ASCII.
    void addItem(uint32_t style, uint32_t exStyle, const std::string& text, const char* className,
                 int16_t x, int16_t y, int16_t cx, int16_t cy, uint16_t id);
    // Pads to a 4-byte boundary (done before the template is used).
    void pad();

    const std::vector<uint16_t>& words() const { return m_words; }
    uint16_t itemCount() const { return m_countPos < m_words.size() ? m_words[m_countPos] : 0; }

private:
    void putDword(uint32_t value);
    void putText(const std::u16string& text);

    std::vector<uint16_t> m_words;
    size_t m_countPos = SIZE_MAX;
};

// Reads a template written by DialogTemplate; false when it is cut short or malformed.
bool readDialogTemplate(const std::vector<uint16_t>& words, DialogTemplateHeader& header,
                        std::vector<DialogTemplateItem>& items);

// UTF-8 to UTF-16 and back (invalid bytes become U+FFFD).
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::u16string& text);
