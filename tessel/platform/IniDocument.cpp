/*
 * Parses INI text into a preamble and sections of raw lines, and writes it back by joining those
 * lines with the line ending found while parsing. Each line keeps its raw text, and entries also
 * keep their trimmed key, so lookups, set and removal work by key while comments and unknown lines
 * pass through unchanged. Names compare case-insensitively through iniNamesEqual, and findSection
 * returns the first match, so a later duplicate section stays in the text but is never read or
 * changed.
 */
#include "IniDocument.h"

#include <algorithm>
#include <cctype>

namespace {
// Only spaces and tabs; parse has already taken off the CR of a CRLF line.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Section name of a header line "[name]"; nullopt for other lines.
std::optional<std::string_view> headerName(std::string_view line) {
    // The name ends at the first "]" and anything after it is ignored; a missing "]" takes the
    // rest, e.g. "[ Main ] ;x" and "[Main" both give "Main".
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    t.remove_prefix(1);
    std::size_t close = t.find(']');
    return trim(close == std::string_view::npos ? t : t.substr(0, close));
}

// Line breaks inside a key or value would split the entry into lines of their own.
std::string oneLine(std::string_view s) {
    // Each CR and LF becomes one space, e.g. "a\r\nb" turns into "a  b".
    std::string out(s);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}
}  // namespace

// Equal length and a byte-by-byte std::tolower match, on unsigned values so bytes above 127 are
// passed in range.
bool iniNamesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

IniDocument IniDocument::parse(std::string_view text) {
    IniDocument doc;
    // One CRLF anywhere makes the whole document use CRLF when written back.
    if (text.find("\r\n") != std::string_view::npos)
        doc.m_lineEnd = "\r\n";
    // Lines before the first header go to the preamble, which text writes back but value and keys
    // never search.
    std::vector<Line>* target = &doc.m_preamble;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // A last line without a newline is still read, and a text ending in "\n" adds no empty
        // line; text then ends every line with m_lineEnd, so such a file gains a final line end.
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (auto name = headerName(line)) {
            doc.m_sections.push_back(Section{std::string(*name), std::string(line), {}});
            target = &doc.m_sections.back().lines;
            continue;
        }
        Line entry{std::string(line), {}, false};
        std::string_view t = trim(line);
        std::size_t eq = t.find('=');
        // An entry is a line not starting with ";" that holds "="; its key is the trimmed text
        // before the first "=", e.g. " Name = x=1 " gives "Name", and "=x" gives an entry with an
        // empty key.
        if (!t.empty() && t.front() != ';' && eq != std::string_view::npos) {
            entry.key = std::string(trim(t.substr(0, eq)));
            entry.isEntry = true;
        }
        target->push_back(std::move(entry));
    }
    return doc;
}

std::string IniDocument::text() const {
    std::string out;
    for (const Line& l : m_preamble)
        out += l.raw + m_lineEnd;
    for (const Section& s : m_sections) {
        out += s.header + m_lineEnd;
        for (const Line& l : s.lines)
            out += l.raw + m_lineEnd;
    }
    return out;
}

IniDocument::Section* IniDocument::findSection(std::string_view name) {
    for (Section& s : m_sections)
        if (iniNamesEqual(s.name, name))
            return &s;
    return nullptr;
}

// The const overload reuses the non-const search, which changes nothing.
const IniDocument::Section* IniDocument::findSection(std::string_view name) const {
    return const_cast<IniDocument*>(this)->findSection(name);
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    for (const Line& l : s->lines) {
        // Only the first matching entry counts; the value is the trimmed text after the first "=",
        // so " Name = x=1 " gives "x=1".
        if (l.isEntry && iniNamesEqual(l.key, key)) {
            std::string_view raw = l.raw;
            return std::string(trim(raw.substr(raw.find('=') + 1)));
        }
    }
    return std::nullopt;
}

// Keys in file order; keys differing only in case are listed once, with the spelling seen first.
std::vector<std::string> IniDocument::keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (l.isEntry && std::none_of(out.begin(), out.end(), [&](const std::string& k) { return iniNamesEqual(k, l.key); }))
                out.push_back(l.key);
    return out;
}

std::vector<std::string> IniDocument::sections() const {
    std::vector<std::string> out;
    for (const Section& s : m_sections)
        if (std::none_of(out.begin(), out.end(), [&](const std::string& n) { return iniNamesEqual(n, s.name); }))
            out.push_back(s.name);
    return out;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    // The key is trimmed and flattened to one line; the value is flattened but keeps its blanks.
    std::string k = oneLine(trim(key));
    std::string raw = k + "=" + oneLine(value);
    Section* s = findSection(section);
    // A missing section is appended at the end with the header "[name]".
    if (!s) {
        std::string name = oneLine(section);
        m_sections.push_back(Section{name, "[" + name + "]", {}});
        s = &m_sections.back();
    }
    for (Line& l : s->lines) {
        // Only the first match changes; it keeps the stored key spelling but loses its old blanks,
        // e.g. "  Name = a" set to "b" becomes "Name=b".
        if (l.isEntry && iniNamesEqual(l.key, k)) {
            l.raw = l.key + "=" + oneLine(value);
            return;
        }
    }
    // New entries go after the section's last entry, before blank lines that separate it
    // from the next section.
    auto insertAt = s->lines.end();
    // Steps back over trailing blank lines, e.g. for lines "a=1", "", "" the entry goes in at
    // index 1 so the blanks stay before the next header.
    while (insertAt != s->lines.begin() && trim((insertAt - 1)->raw).empty())
        --insertAt;
    s->lines.insert(insertAt, Line{raw, k, true});
}

// Removes only the first match; a later duplicate of the key then becomes the one value returns.
bool IniDocument::removeKey(std::string_view section, std::string_view key) {
    Section* s = findSection(section);
    if (!s)
        return false;
    auto it = std::find_if(s->lines.begin(), s->lines.end(),
                           [&](const Line& l) { return l.isEntry && iniNamesEqual(l.key, key); });
    if (it == s->lines.end())
        return false;
    s->lines.erase(it);
    return true;
}

// Removes only the first section with that name, with all its lines.
bool IniDocument::removeSection(std::string_view section) {
    auto it = std::find_if(m_sections.begin(), m_sections.end(),
                           [&](const Section& s) { return iniNamesEqual(s.name, section); });
    if (it == m_sections.end())
        return false;
    m_sections.erase(it);
    return true;
}
