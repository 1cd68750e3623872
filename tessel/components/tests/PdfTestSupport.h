// Helpers of the report writer tests: running programs, reading a PDF back with pdftotext,
// and a Lua state with the "pdf" table whose error box and viewer are recorded.
#pragma once

#include <string>
#include <vector>

struct lua_State;

struct ProgramResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

// Runs argv[0] with the arguments (no shell) in folder (empty: the current one).
ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& folder = {});

// The words of a PDF with their boxes in points from the top-left corner of their page.
struct PdfWord {
    int page = 0;  // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;  // UTF-8
};

struct PdfPageSize {
    double width = 0, height = 0;
};

struct PdfContent {
    std::vector<PdfPageSize> pages;
    std::vector<PdfWord> words;

    // The words of one page whose middle lies within 2 points of the first word matching
    // text, left to right, joined by blanks.
    std::string lineOf(const std::string& text, int page = 0) const;
    std::string lineAt(const PdfWord& anchor) const;
    const PdfWord* find(const std::string& text, int page = 0) const;  // first match or null
    std::vector<const PdfWord*> findAll(const std::string& text) const;
};

PdfContent readPdf(const std::string& path);

// Makes a baseline JPEG of the given size with the example's logo maker.
void makeJpeg(const std::string& path, int width, int height);

// A Lua state with the standard libraries and "pdf"; texts of the error box and files given
// to the viewer are collected.
class PdfLua {
public:
    PdfLua();
    ~PdfLua();
    PdfLua(const PdfLua&) = delete;
    PdfLua& operator=(const PdfLua&) = delete;

    // Runs the chunk; the empty text on success, else the error message.
    std::string run(const std::string& code);
    // Runs "return <expression>" and gives the result as Lua's tostring shows it.
    std::string eval(const std::string& expression);

    lua_State* state() const { return m_L; }
    std::vector<std::string> errorBoxTexts;
    std::vector<std::string> viewedFiles;

private:
    lua_State* m_L;
};

// True when the text holds "ERROR: error_no=" followed by four hexadecimal digits.
bool isLibraryErrorText(const std::string& text);
