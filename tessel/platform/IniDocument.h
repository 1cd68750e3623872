// The text of one INI file as sections of lines. Sections and keys match without regard to
// (ASCII) case; the first occurrence wins. Lines that are neither section headers nor
// "key=value" entries (comments, garbage) are kept as they are, so rewriting a file changes
// only the lines that were written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniDocument {
public:
    static IniDocument parse(std::string_view text);
    std::string text() const;

    // The value as stored (blanks around it removed); nullopt when the key is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::vector<std::string> keys(std::string_view section) const;
    std::vector<std::string> sections() const;

    void set(std::string_view section, std::string_view key, std::string_view value);
    bool removeKey(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);

private:
    struct Line {
        std::string raw;
        std::string key;  // empty for lines that are not entries
        bool isEntry = false;
    };
    struct Section {
        std::string name;
        std::string header;
        std::vector<Line> lines;
    };

    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;

    std::vector<Line> m_preamble;
    std::vector<Section> m_sections;
    std::string m_lineEnd = "\n";
};

bool iniNamesEqual(std::string_view a, std::string_view b);
