// Tessel's INI reader with any file text.
// Checks: the text read and written back has the same lines byte for byte (only the line ends
// may become the file's one kind, and the last line gets one); writing that again keeps the
// lines; a value set is read back as set (blanks around it aside).
#include "FuzzSupport.h"
#include "IniDocument.h"

#include <vector>

namespace {

// The lines of a text, each without its line end (LF, or CR LF).
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // Carriage returns at a line's end count as its line end: a last line that ends in
        // CR without LF gets "\n" appended and so reads as CR LF afterwards.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
        pos = end == std::string_view::npos ? text.size() : end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    std::string section(input.piece(12));
    std::string key(input.piece(12));
    std::string value(input.piece(24));
    std::string_view text = input.rest();

    IniDocument doc = IniDocument::parse(text);
    const std::string written = doc.text();
    FUZZ_CHECK(lines(written) == lines(text));
    FUZZ_CHECK(lines(IniDocument::parse(written).text()) == lines(written));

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
    FUZZ_CHECK(lines(again.text()) == lines(doc.text()));
    return 0;
}
