// Recalculation of a calculation edit: every "expression = value" line gets the value of its
// expression written after the equals sign; lines starting with "." are Lua statements.
#pragma once

#include <string>
#include <vector>

// Line access to the text being recalculated (an edit control, or plain text in tests).
// Lines are bytes in Tessel's code page; positions count bytes of a line.
class RecalcText {
public:
    virtual ~RecalcText() = default;
    virtual int lineCount() const = 0;
    virtual std::string line(int index) const = 0;
    virtual void replace(int index, int from, int to, const std::string& text) = 0;
};

// Recalculates every line with a fresh parser (precision 2).
void recalcLines(RecalcText& text);

// The text of a value: integers whole, other numbers rounded to the precision truncated
// toward zero (0 to 12 decimals; larger, negative or unusable precisions give 12).
std::string formatRecalcValue(double value, bool isInteger, long long integerValue, double precision);

// Plain text with lines separated by "\n".
class PlainRecalcText : public RecalcText {
public:
    explicit PlainRecalcText(const std::string& text);
    int lineCount() const override { return static_cast<int>(m_lines.size()); }
    std::string line(int index) const override { return m_lines[static_cast<size_t>(index)]; }
    void replace(int index, int from, int to, const std::string& text) override;
    std::string text() const;

private:
    std::vector<std::string> m_lines;
};
