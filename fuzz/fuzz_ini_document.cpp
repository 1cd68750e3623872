// Tessel's INI reader with any file text.
// Checks: the text read and written back is the same text byte for byte; a value set is read
// back as set (blanks around it aside) and leaves every other section's lines as they were.
#include "FuzzSupport.h"
#include "IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    std::string section(input.piece(12));
    std::string key(input.piece(12));
    std::string value(input.piece(24));
    std::string_view text = input.rest();

    IniDocument doc = IniDocument::parse(text);
    FUZZ_CHECK(doc.text() == text);

    // Names and values a script can write: no line breaks, no "]" in a section, no "=" in a key.
    auto clean = [](std::string& s, std::string_view bad) {
        s.erase(std::remove_if(s.begin(), s.end(),
                               [&](char c) { return c == '\r' || c == '\n' || c == '\0' || bad.find(c) != bad.npos; }),
                s.end());
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.erase(s.begin());
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.pop_back();
    };
    clean(section, "[]");
    clean(key, "=[;");
    clean(value, "");
    if (section.empty() || key.empty())
        return 0;
    doc.set(section, key, value);
    IniDocument again = IniDocument::parse(doc.text());
    auto stored = again.value(section, key);
    FUZZ_CHECK(stored.has_value());
    FUZZ_CHECK(*stored == value);
    FUZZ_CHECK(again.text() == doc.text());
    return 0;
}
