// One PDF report document: pages, the base-14 fonts, text output with word wrap, lines,
// rectangles and JPEG images. Positions and lengths are millimetres from the top-left corner
// of the printable area (inside the margins), y growing downwards; font sizes are points.
// Texts handed to CPdf are WinAnsi (cp1252) bytes.
//
// libHaru reports errors through a callback. The callback only records the error: unwinding
// from it would cross libHaru's C frames. Every operation checks the record when libHaru has
// returned, resets libHaru's error state and throws PdfLibraryError.
#pragma once

#include <hpdf.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A libHaru error; what() is the text "ERROR: error_no=%04X, detail_no=%u\n".
class PdfLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// libHaru could not create the document.
class PdfCreateError : public std::runtime_error {
public:
    PdfCreateError() : std::runtime_error("error: cannot create PdfDoc object") {}
};

class CPdf {
public:
    static constexpr float kPointsPerMm = 2.8346457f;
    static constexpr float kMmPerPoint = 0.35277778f;
    static constexpr int kFamilyCount = 5;
    static constexpr int kFontCount = 19;  // indexes 0 to 18; any other index selects 0

    // The text alignment of the output functions (anything else aligns left).
    enum Alignment { Left = 0, Right = 1, Centre = 2, Justify = 3 };

    // Creates the document and sets up the page that the first newPage begins. Throws
    // PdfCreateError when libHaru cannot create the document.
    explicit CPdf(std::string options = {});
    virtual ~CPdf();
    CPdf(const CPdf&) = delete;
    CPdf& operator=(const CPdf&) = delete;

    // The style bits (1 bold, 2 italic) live for the process; opening a document resets them.
    static int styleBits();

    // Families and fonts.
    static const char* familyName(int family);    // "Times", "Arial", "Courier", "Symbol", "Ding"
    static const char* fontName(int fontIndex);   // base-14 name; index 19 and up give "Times-Roman"
    static int familyFor(std::string_view name); // closest family name by edit distance

    // Pages.
    int newPage();
    int pageNumber() const { return m_pageNumber; }
    int pageCount() const { return static_cast<int>(m_pagesBegun); }
    float pageWidth() const { return m_pageWidth; }
    float pageHeight() const { return m_pageHeight; }
    float spaceWidth() const { return m_pageWidth - m_left - m_right; }
    float spaceHeight() const { return m_pageHeight - m_top - m_bottom; }
    void setMargins(float left, float top, float right, float bottom);

    // Fonts and spacing.
    float setLineSpacing(float mm);
    float lineSpacing() const { return m_lineSpacing; }
    std::string setFont(std::string_view familyName);  // returns the previous family's name
    float setFontSize(float points);
    float fontSize() const { return m_fontSize; }
    bool setStyleBit(int bit, bool on);  // returns whether the bit was set before
    void setFontNormal();
    int fontIndex() const { return m_fontIndex; }
    std::string currentFontName() const { return fontName(m_fontIndex); }

    // Text output; each returns the height used in millimetres.
    float print(float x, float y, std::string_view text, float width = -1, int alignment = -1);
    float printNum(float x, float y, double value, int decimals = 2, float width = -1, int alignment = -1);
    float printTab(float x, float y, std::string_view text);
    float printFit(float x, float y, std::string_view text, float width, bool truncate);
    float textHeight(std::string_view text, float width);
    float textWidth(std::string_view text);
    float setTabStops(float step);
    float tabStep() const { return m_tabStep; }

    // Lines, colours, shapes, images.
    float setLineWidth(float mm);
    float lineWidth() const { return m_lineWidth; }
    std::uint32_t fillColor();
    std::uint32_t lineColor();
    std::uint32_t setFillColor(std::uint32_t rgb);
    std::uint32_t setLineColor(std::uint32_t rgb);
    void setDash(const std::vector<std::int64_t>& lengths);
    void drawRect(float x, float y, float width, float height, bool fill);
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void endLine(bool close, bool fill);
    // False when the name does not end in ".JPG", the file is missing or unreadable, or the
    // image has no pixels. startDir is where a name is looked for when it is not found as given.
    bool drawImage(const std::string& file, float x, float y, float width, float height, const std::string& startDir);

    // Writes "page / count" and the footer text at the bottom of every page begun.
    void renumPages(std::string_view footer);

    // Writes the document to path through a temporary file in the same folder and a rename;
    // false when it cannot be written (nothing is left behind then), with the system's reason
    // in *reason when asked.
    bool save(const std::string& path, std::string* reason = nullptr);

    // The dash lengths that setDash hands to libHaru for the lengths a script gave.
    static std::vector<std::uint16_t> dashPattern(const std::vector<std::int64_t>& lengths);
    // The value with "%.*f" and a blank before every group of three integer digits.
    static std::string groupedNumber(double value, int decimals);

private:
    struct Piece {
        std::size_t offset;
        std::size_t length;
    };

    static void onLibraryError(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* self);
    void check();          // throws PdfLibraryError when libHaru reported an error
    void discardError();   // forgets a reported error (a failure that is an answer, not an error)

    void setUpPage(bool opening);
    void drawFooter();
    void applyFont();      // current font index and size, text leading 0, spacing from the font
    float fontLineSpacing(float size) const;
    HPDF_Font fontOf(int fontIndex);

    float pointX(float x) const { return (x + m_left) * kPointsPerMm; }
    float pointY(float y) const { return (m_pageHeight - m_top - y) * kPointsPerMm; }
    std::vector<Piece> wrap(const std::string& line, float widthPoints);
    void writePiece(const std::string& text, float left, float top, float right, HPDF_TextAlignment align,
                    bool lineGoesOn);

    HPDF_Doc m_doc = nullptr;
    HPDF_Page m_page = nullptr;
    HPDF_Font m_font = nullptr;
    float m_pageHeight = 0;
    float m_pageWidth = 0;
    float m_left = 15, m_right = 15, m_top = 15, m_bottom = 15;
    std::uint32_t m_pagesBegun = 0;
    int m_pageNumber = 0;
    int m_fontIndex = 0;
    float m_fontSize = 10;
    float m_lineWidth = 0.1f;
    float m_lineSpacing = 4;
    bool m_footer = true;
    float m_tabStep = 25.4f;
    std::string m_options;
    std::map<std::string, HPDF_Image> m_images;  // JPEGs loaded into the document, by path

    bool m_errorPending = false;
    HPDF_STATUS m_errorNo = 0;
    HPDF_STATUS m_detailNo = 0;
};
