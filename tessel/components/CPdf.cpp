/*
 * Wraps one libHaru document behind millimetre coordinates measured from the top-left of the
 * printable area; pointX and pointY turn them into libHaru points from the page's bottom-left.
 * libHaru reports into onLibraryError with this object as user data, the callback only records,
 * and each operation then calls check, which clears the record and throws. The constructor makes
 * page 1 ahead of time and the first newPage reuses it. print splits text at newlines, wrap cuts
 * each line to the box and writePiece draws each piece. The font index is family * 4 plus style
 * bits held in one variable shared by all instances.
 */
#include "CPdf.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "FileReplacement.h"
#include "StringDistance.h"

namespace {

// Shared by every CPdf in the process: a style set on one document also applies to the next font
// chosen on another, until a constructor resets it.
int g_styleBits = 0;

// Family f's fonts start at kFonts[f * 4], so this order must match the groups below; familyFor
// compares names against both lists.
const char* const kFamilies[CPdf::kFamilyCount] = {"Times", "Arial", "Courier", "Symbol", "Ding"};

// Each family lists plain, bold, italic and bold-italic in that order, so family * 4 + style bits
// picks the font.
const char* const kFonts[CPdf::kFontCount] = {
    "Times-Roman", "Times-Bold",      "Times-Italic",     "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold",  "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",    "Courier-Oblique",  "Courier-BoldOblique",
    "Symbol",      "Symbol",          "Symbol",           "Symbol",
    "ZapfDingbats", "ZapfDingbats",   "ZapfDingbats",
};

constexpr const char* kEncoding = "WinAnsiEncoding";
constexpr const char* kFooterText = "- Tessel -";

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Packs libHaru's 0..1 components into 0xRRGGBB, rounding to nearest: r 1, g 0.5, b 0 give 255,
// lround(127.5) = 128 and 0, that is 0xFF8000.
std::uint32_t colorValue(HPDF_RGBColor c) {
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(clamp01(v) * 255)); };
    return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Inverse of colorValue: 0xFF8000 gives green 128 / 255 ≈ 0.502, which colorValue turns back into
// 128.
float red(std::uint32_t rgb) { return static_cast<float>((rgb >> 16) & 0xFF) / 255; }
float green(std::uint32_t rgb) { return static_cast<float>((rgb >> 8) & 0xFF) / 255; }
float blue(std::uint32_t rgb) { return static_cast<float>(rgb & 0xFF) / 255; }

std::string_view skipBlanks(std::string_view s) {
    std::size_t i = s.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string_view{} : s.substr(i);
}

// Always returns at least one part: "" gives {""}, "a\n" gives {"a", ""} and "a\n\nb" gives {"a",
// "", "b"}.
std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// libHaru reads texts up to a zero byte; a zero inside a text would end it early.
std::string withoutZeros(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), '\0', '?');
    return s;
}

}  // namespace

// The attribute calls run before check, so an error from any of them surfaces here rather than in
// a later operation.
CPdf::CPdf(std::string options) : m_options(std::move(options)) {
    g_styleBits = 0;
    // libHaru keeps this pointer for the callback, which is why copying is deleted.
    m_doc = HPDF_New(&CPdf::onLibraryError, this);
    if (!m_doc)
        throw PdfCreateError();
    HPDF_SetInfoAttr(m_doc, HPDF_INFO_CREATOR, "Tessel studio");
    HPDF_SetInfoAttr(m_doc, HPDF_INFO_TITLE, "-");
    HPDF_SetInfoAttr(m_doc, HPDF_INFO_SUBJECT, "-");
    HPDF_SetPageMode(m_doc, HPDF_PAGE_MODE_USE_NONE);
    try {
        check();
        setUpPage(true);
    } catch (...) {
        HPDF_Free(m_doc);
        throw;
    }
}

CPdf::~CPdf() { HPDF_Free(m_doc); }

int CPdf::styleBits() { return g_styleBits; }

const char* CPdf::familyName(int family) { return kFamilies[family >= 0 && family < kFamilyCount ? family : 0]; }

const char* CPdf::fontName(int fontIndex) { return kFonts[fontIndex >= 0 && fontIndex < kFontCount ? fontIndex : 0]; }

// Trims spaces at both ends; fewer than two characters left, an all-space name included, gives
// family 0. Each family scores the smaller edit distance to its own name and its plain font's
// name, and the strict comparison keeps the lower family on a tie.
int CPdf::familyFor(std::string_view name) {
    std::size_t first = name.find_first_not_of(' ');
    std::size_t last = name.find_last_not_of(' ');
    name = first == std::string_view::npos ? std::string_view{} : name.substr(first, last - first + 1);
    if (name.size() < 2)
        return 0;
    // A family answers to its own name and to the name of its plain font, so that
    // "helvetica" finds Arial as well as "Arial" does.
    int best = 0;
    int bestDistance = INT_MAX;
    for (int f = 0; f < kFamilyCount; ++f) {
        int d = std::min(stringDistance(name, kFamilies[f]), stringDistance(name, kFonts[f * 4]));
        if (d < bestDistance) {
            best = f;
            bestDistance = d;
        }
    }
    return best;
}

// ---- errors -------------------------------------------------------------------------------

void CPdf::onLibraryError(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* self) {
    // Runs inside libHaru's C code, so it only records and never throws.
    auto* pdf = static_cast<CPdf*>(self);
    // The first error is the cause; what follows in the same call are its consequences.
    if (!pdf->m_errorPending) {
        pdf->m_errorPending = true;
        pdf->m_errorNo = errorNo;
        pdf->m_detailNo = detailNo;
    }
}

// Does nothing when no error was recorded; otherwise the record is cleared before throwing, so the
// object stays usable and the next check starts clean.
void CPdf::check() {
    if (!m_errorPending)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "ERROR: error_no=%04X, detail_no=%u\n", static_cast<unsigned>(m_errorNo),
                  static_cast<unsigned>(m_detailNo));
    discardError();
    throw PdfLibraryError(text);
}

// Clears both this object's record and libHaru's error state, so neither side still carries the
// old error.
void CPdf::discardError() {
    m_errorPending = false;
    HPDF_ResetError(m_doc);
}

// ---- pages --------------------------------------------------------------------------------

void CPdf::setUpPage(bool opening) {
    // The page made when the document was opened is page 1: the first newPage uses it.
    bool reuse = !opening && m_pagesBegun == 0;
    // With opening true a page is always added; with opening false one is added except on the very
    // first newPage, which takes over the constructor's page.
    if (!reuse) {
        m_page = HPDF_AddPage(m_doc);
        check();
    }
    // Sizes in points: 595.276 × 841.89 is 210 × 297 mm; an option string holding '3' gives 297 ×
    // 420 mm, and one holding 'L' swaps width and height; both letters combine.
    float width = 595.276f, height = 841.89f;
    if (m_options.find('3') != std::string::npos) {
        width = 841.89f;
        height = 1190.551f;
    }
    if (m_options.find('L') != std::string::npos)
        std::swap(width, height);
    HPDF_Page_SetWidth(m_page, width);
    HPDF_Page_SetHeight(m_page, height);
    // The millimetre size is read back from the media box, so it matches what libHaru stored:
    // 595.276 × 0.35277778 ≈ 210.0 mm.
    HPDF_Box box = HPDF_Page_GetMediaBox(m_page);
    m_pageHeight = (box.top - box.bottom) * kMmPerPoint;
    m_pageWidth = (box.right - box.left) * kMmPerPoint;

    // Each libHaru page has its own graphics state, so line width and font are set again on every
    // page set up.
    HPDF_Page_SetLineWidth(m_page, m_lineWidth * kPointsPerMm);
    check();
    applyFont();
    // A reused page carries its footer already; drawing it twice would double its text.
    if (m_footer && !reuse)
        drawFooter();
    // The opening call leaves m_pagesBegun at 0; the first newPage makes it 1 on the reused page,
    // and each later one adds a page and one to the count.
    if (!opening) {
        ++m_pagesBegun;
        m_pageNumber = static_cast<int>(m_pagesBegun);
    }
}

int CPdf::newPage() {
    setUpPage(false);
    return m_pageNumber;
}

// The fill colour in force is put back after the grey footer. The footer uses font 0 at 5 points
// with x at the page middle minus 10 mm; its y of 8 is in points, not millimetres.
void CPdf::drawFooter() {
    HPDF_RGBColor fill = HPDF_Page_GetRGBFill(m_page);
    HPDF_Page_SetRGBFill(m_page, 0.75f, 0.75f, 0.75f);
    HPDF_Page_SetFontAndSize(m_page, fontOf(0), 5);
    HPDF_Page_BeginText(m_page);
    HPDF_Page_SetTextMatrix(m_page, 1, 0, 0, 1, (m_pageWidth * 0.5f - 10) * kPointsPerMm, 8);
    HPDF_Page_ShowText(m_page, kFooterText);
    HPDF_Page_EndText(m_page);
    HPDF_Page_SetTextRenderingMode(m_page, HPDF_FILL);
    // applyFont recalculates the spacing from the font, so the spacing in force is kept across it.
    float spacing = m_lineSpacing;
    applyFont();
    m_lineSpacing = spacing;
    HPDF_Page_SetRGBFill(m_page, fill.r, fill.g, fill.b);
    check();
}

void CPdf::setMargins(float left, float top, float right, float bottom) {
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

// ---- fonts --------------------------------------------------------------------------------

HPDF_Font CPdf::fontOf(int fontIndex) {
    // An index outside the font table asks for Times-Roman, since fontName falls back to index 0.
    HPDF_Font font = HPDF_GetFont(m_doc, fontName(fontIndex), kEncoding);
    check();
    return font;
}

// The box is in thousandths of the font size: 1100 units tall at 10 points gives 11 points, about
// 3.88 mm. It measures m_font, so a font must be applied first.
float CPdf::fontLineSpacing(float size) const {
    HPDF_Box box = HPDF_Font_GetBBox(m_font);
    return (box.top - box.bottom) / 1000 * size * kMmPerPoint;
}

// Leading is 0 because print places every line at its own y. The last step overwrites
// m_lineSpacing, so a font change, size change or new page discards a spacing set by
// setLineSpacing.
void CPdf::applyFont() {
    m_font = fontOf(m_fontIndex);
    HPDF_Page_SetFontAndSize(m_page, m_font, m_fontSize);
    HPDF_Page_SetTextLeading(m_page, 0);
    check();
    m_lineSpacing = fontLineSpacing(m_fontSize);
}

float CPdf::setLineSpacing(float mm) {
    float previous = m_lineSpacing;
    m_lineSpacing = mm;
    return previous;
}

// The previous name comes from the family part of the index; the new index takes the shared style
// bits, not those of the current index.
std::string CPdf::setFont(std::string_view name) {
    std::string previous = familyName(m_fontIndex / 4);
    m_fontIndex = familyFor(name) * 4 + g_styleBits;
    applyFont();
    return previous;
}

float CPdf::setFontSize(float points) {
    float previous = m_fontSize;
    m_fontSize = points;
    try {
        applyFont();
    } catch (const PdfLibraryError&) {
        // A size that libHaru refuses is not kept: later pages would all fail with it.
        m_fontSize = previous;
        // Puts page and m_font back in step with the restored size before the error leaves.
        applyFont();
        throw;
    }
    return previous;
}

// The returned flag reads the shared bits, which another document may have changed. The family
// part is kept: Courier bold is 9; turning bit 2 on gives 9 / 4 * 4 = 8 plus bits 3, that is 11,
// Courier-BoldOblique.
bool CPdf::setStyleBit(int bit, bool on) {
    bool before = (g_styleBits & bit) != 0;
    g_styleBits = on ? (g_styleBits | bit) : (g_styleBits & ~bit);
    m_fontIndex = m_fontIndex / 4 * 4 + g_styleBits;
    applyFont();
    return before;
}

void CPdf::setFontNormal() {
    g_styleBits = 0;
    m_fontIndex = m_fontIndex / 4 * 4;
    applyFont();
}

// ---- text ---------------------------------------------------------------------------------

// Cuts one line into the pieces that word wrap makes within widthPoints. At a wrap the blank
// where it happens is dropped. A word wider than the box is broken where it stops fitting, so
// that no text is lost.
std::vector<CPdf::Piece> CPdf::wrap(const std::string& line, float widthPoints) {
    std::vector<Piece> pieces;
    std::size_t pos = 0;
    for (;;) {
        std::size_t rest = line.size() - pos;
        // An empty rest yields one empty piece, so an empty line still takes a line of height; a
        // width of zero or less puts the whole rest in one piece unmeasured.
        if (rest == 0 || widthPoints <= 0) {
            pieces.push_back({pos, rest});
            return pieces;
        }
        // MeasureText reads to the string's end; print and textHeight replace zero bytes first, so
        // that end is the line's end.
        const char* start = line.c_str() + pos;
        std::size_t n = HPDF_Page_MeasureText(m_page, start, widthPoints, HPDF_TRUE, nullptr);
        check();
        if (n >= rest) {
            pieces.push_back({pos, rest});
            return pieces;
        }
        // The piece keeps n - 1 bytes and the next starts at pos + n, so the byte at n - 1, the
        // blank where the wrap happens, goes into neither.
        if (n > 0) {
            pieces.push_back({pos, n - 1});
            pos += n;
            continue;
        }
        // No word boundary fits: measure again without word wrap to cut inside the word, taking at
        // least one byte so the loop always moves on. "abcdefgh" where five letters fit gives
        // pieces {0, 5} and {5, 3}.
        std::size_t hard = HPDF_Page_MeasureText(m_page, start, widthPoints, HPDF_FALSE, nullptr);
        check();
        if (hard == 0)
            hard = 1;
        hard = std::min(hard, rest);
        pieces.push_back({pos, hard});
        pos += hard;
    }
}

void CPdf::writePiece(const std::string& text, float left, float top, float right, HPDF_TextAlignment align,
                      bool lineGoesOn) {
    if (text.empty())
        return;
    // libHaru justifies every line of a box but the last, and each piece is written as a box
    // of its own: a piece that the wrap cut from a longer line gets its character spacing here.
    bool spread = align == HPDF_TALIGN_JUSTIFY && lineGoesOn && text.size() > 1;
    if (spread) {
        // The free width is shared over the gaps between characters: a 100-point box with 88
        // points of text in 7 characters gives 2 points per gap; a negative gap becomes 0.
        float gap = (right - left - HPDF_Page_TextWidth(m_page, text.c_str())) / static_cast<float>(text.size() - 1);
        HPDF_Page_SetCharSpace(m_page, std::clamp(gap, 0.0f, static_cast<float>(HPDF_MAX_CHARSPACE)));
        check();
    }
    HPDF_UINT written = 0;
    // A bottom of 0 lets the box reach the page's bottom edge, so only width limits the piece.
    HPDF_STATUS status = HPDF_Page_TextRect(m_page, left, top, right, 0, text.c_str(), align, &written);
    check();
    if (status == HPDF_PAGE_INSUFFICIENT_SPACE && written == 0) {
        // The box is narrower than the piece (a single character or a page edge left of
        // x): widen it to the piece so that the text is still written.
        float needed = HPDF_Page_TextWidth(m_page, text.c_str()) + 1;
        status = HPDF_Page_TextRect(m_page, left, top, left + needed, 0, text.c_str(), align, &written);
        check();
    }
    if (spread) {
        HPDF_Page_SetCharSpace(m_page, 0);
        check();
    }
    // A status other than OK, or fewer bytes written than the piece holds, is thrown in the
    // library error's message form with detail 0.
    if (status != HPDF_OK || written < text.size()) {
        char message[64];
        std::snprintf(message, sizeof message, "ERROR: error_no=%04X, detail_no=%u\n", static_cast<unsigned>(status), 0u);
        throw PdfLibraryError(message);
    }
}

float CPdf::print(float x, float y, std::string_view text, float width, int alignment) {
    const float left = pointX(x);
    const float top = pointY(y);
    float available;
    int a;
    // A width of 1 mm or more gives a box of that width and alignment capped at 4, which aligns
    // left like any value outside 1 to 3; a smaller width, default -1 included, runs the box to
    // the page's right edge, not the margin, aligned left.
    if (width >= 1) {
        available = width * kPointsPerMm;
        a = std::min(alignment, 4);
    } else {
        available = HPDF_Page_GetWidth(m_page) - left;
        a = 0;
    }
    HPDF_TextAlignment align = a == Right ? HPDF_TALIGN_RIGHT
                               : a == Centre ? HPDF_TALIGN_CENTER
                               : a == Justify ? HPDF_TALIGN_JUSTIFY
                                              : HPDF_TALIGN_LEFT;
    const float step = m_lineSpacing * kPointsPerMm;
    float y0 = top;
    // All pieces go into one text object, which TextRect needs open; every exit must close it.
    HPDF_Page_BeginText(m_page);
    try {
        check();
        for (const std::string& line : splitAt(withoutZeros(text), '\n')) {
            std::vector<Piece> pieces = wrap(line, available);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                writePiece(line.substr(pieces[i].offset, pieces[i].length), left, y0, left + available, align,
                           i + 1 < pieces.size());
                y0 -= step;
            }
        }
        HPDF_Page_EndText(m_page);
        check();
    } catch (...) {
        if (HPDF_Page_GetGMode(m_page) == HPDF_GMODE_TEXT_OBJECT)
            HPDF_Page_EndText(m_page);
        discardError();
        throw;
    }
    // Height used is pieces times spacing: three pieces at 4 mm give about 12 mm.
    return (top - y0) * kMmPerPoint;
}

std::string CPdf::groupedNumber(double value, int decimals) {
    // A precision of -1 makes "%.*f" act as if none were given, so six decimals.
    decimals = std::clamp(decimals, -1, 340);
    int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.resize(static_cast<std::size_t>(std::max(size, 0)));
    std::size_t point = text.find('.');
    if (point == std::string::npos)
        point = text.size();
    std::size_t digitsStart = point;
    while (digitsStart > 0 && std::isdigit(static_cast<unsigned char>(text[digitsStart - 1])))
        --digitsStart;
    // A blank goes in every three digits leftwards while at least four remain: -1234567.891 with 2
    // decimals gives "-1234567.89", then "-1234 567.89", then "-1 234 567.89". "inf" and "nan"
    // have no digits and stay unchanged.
    for (std::size_t pos = point; pos >= digitsStart + 4; pos -= 3)
        text.insert(pos - 3, 1, ' ');
    return text;
}

float CPdf::printNum(float x, float y, double value, int decimals, float width, int alignment) {
    return print(x, y, groupedNumber(value, decimals), width, alignment);
}

// Leading blanks of the text and of each tab part are dropped. A positive step starts each part at
// x; a negative one ends every part after the first at x. x then jumps past the part's end: step
// 25.4 and a 30 mm part from 0 give (trunc(30 / 25.4) + 1) × 25.4 = 50.8. An empty part still
// moves one stop; one line spacing is returned whatever print used.
float CPdf::printTab(float x, float y, std::string_view text) {
    const float step = m_tabStep;
    const float stop = std::fabs(step);
    std::vector<std::string> parts = splitAt(skipBlanks(text), '\t');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = skipBlanks(parts[i]);
        float w = textWidth(part);
        if (!part.empty())
            print(step < 0 && i > 0 ? x - w : x, y, part);
        x = (std::trunc((x + w) / stop) + 1) * stop;
    }
    return m_lineSpacing;
}

// A negative width right-aligns the text in a box of its absolute size.
float CPdf::printFit(float x, float y, std::string_view text, float width, bool truncate) {
    const float box = std::fabs(width) * kPointsPerMm;
    const int alignment = width < 0 ? Right : Left;
    std::string s = withoutZeros(text);
    // Trailing bytes are dropped until the text fits; nothing left prints nothing and returns 0.
    if (truncate) {
        while (!s.empty() && HPDF_Page_TextWidth(m_page, s.c_str()) > box)
            s.pop_back();
        check();
        return s.empty() ? 0 : print(x, y, s, std::fabs(width), alignment);
    }
    const float size0 = m_fontSize;
    const float spacing0 = m_lineSpacing;
    const float h0 = fontLineSpacing(size0);
    // Otherwise the size shrinks by 10 % per step, 10, 9, 8.1 and so on, until the text fits or
    // reaches 2 points; each step applies the font so TextWidth measures the new size.
    while (m_fontSize > 2 && HPDF_Page_TextWidth(m_page, s.c_str()) > box) {
        m_fontSize *= 0.9f;
        applyFont();
    }
    check();
    const float h1 = fontLineSpacing(m_fontSize);
    try {
        // The text moves down by half the height it lost to stay centred on the original line: 4
        // mm before and 3 mm after shift y by 0.5 mm.
        print(x, y + (h0 - h1) / 2, s, std::fabs(width), alignment);
    } catch (...) {
        // Size and spacing are restored on failure as on success, and the original spacing is
        // returned.
        if (m_fontSize != size0) {
            m_fontSize = size0;
            applyFont();
            m_lineSpacing = spacing0;
        }
        throw;
    }
    if (m_fontSize != size0) {
        m_fontSize = size0;
        applyFont();
        m_lineSpacing = spacing0;
    }
    return spacing0;
}

float CPdf::textHeight(std::string_view text, float width) {
    // Without a width the text counts as one line; otherwise leading blanks of the text and of
    // each line are dropped and wrapped pieces counted, so empty text counts one line.
    if (width <= 0)
        return m_lineSpacing;
    std::size_t lines = 0;
    for (const std::string& line : splitAt(skipBlanks(withoutZeros(text)), '\n'))
        lines += wrap(std::string(skipBlanks(line)), width * kPointsPerMm).size();
    return static_cast<float>(lines) * m_lineSpacing;
}

float CPdf::textWidth(std::string_view text) {
    if (text.empty())
        return 0;
    std::string s = withoutZeros(text);
    // The result is in thousandths of the font size: 5000 at 10 points is 50 points, about 17.6
    // mm.
    HPDF_TextWidth tw = HPDF_Font_TextWidth(m_font, reinterpret_cast<const HPDF_BYTE*>(s.c_str()),
                                            static_cast<HPDF_UINT>(s.size()));
    check();
    return static_cast<float>(tw.width) / 1000 * m_fontSize * kMmPerPoint;
}

// Steps of 0.9 mm or less, either sign, are ignored, which keeps printTab from dividing by zero.
float CPdf::setTabStops(float step) {
    float previous = m_tabStep;
    if (std::fabs(step) > 0.9f)
        m_tabStep = step;
    return previous;
}

// ---- lines, colours, shapes ---------------------------------------------------------------

float CPdf::setLineWidth(float mm) {
    // The page is set first: if libHaru refuses the width, check throws and m_lineWidth keeps the
    // old value.
    float previous = m_lineWidth;
    HPDF_Page_SetLineWidth(m_page, mm * kPointsPerMm);
    check();
    m_lineWidth = mm;
    return previous;
}

std::uint32_t CPdf::fillColor() { return colorValue(HPDF_Page_GetRGBFill(m_page)); }

std::uint32_t CPdf::lineColor() { return colorValue(HPDF_Page_GetRGBStroke(m_page)); }

// Only the low 24 bits count, as 0xRRGGBB, the same form as the returned previous colour.
std::uint32_t CPdf::setFillColor(std::uint32_t rgb) {
    std::uint32_t previous = fillColor();
    HPDF_Page_SetRGBFill(m_page, red(rgb), green(rgb), blue(rgb));
    check();
    return previous;
}

std::uint32_t CPdf::setLineColor(std::uint32_t rgb) {
    std::uint32_t previous = lineColor();
    HPDF_Page_SetRGBStroke(m_page, red(rgb), green(rgb), blue(rgb));
    check();
    return previous;
}

// At most eight lengths, each cut to 16 bits then capped at 100. An odd count above one folds the
// last into the first: {3, 2, 5} gives {8, 2}.
std::vector<std::uint16_t> CPdf::dashPattern(const std::vector<std::int64_t>& lengths) {
    std::vector<std::uint16_t> dash;
    for (std::size_t i = 0; i < lengths.size() && i < 8; ++i)
        dash.push_back(std::min<std::uint16_t>(static_cast<std::uint16_t>(lengths[i]), 100));
    if (dash.size() > 1 && dash.size() % 2 == 1) {
        dash.front() = static_cast<std::uint16_t>(std::min(dash.front() + dash.back(), 100));
        dash.pop_back();
    }
    return dash;
}

void CPdf::setDash(const std::vector<std::int64_t>& lengths) {
    std::vector<std::uint16_t> dash = dashPattern(lengths);
    // An empty pattern passes no array, giving a solid line.
    HPDF_Page_SetDash(m_page, dash.empty() ? nullptr : dash.data(), static_cast<HPDF_UINT>(dash.size()), 0);
    check();
}

// y is the top edge; libHaru's rectangle starts at its bottom-left, so the height is subtracted. A
// filled rectangle is outlined too.
void CPdf::drawRect(float x, float y, float width, float height, bool fill) {
    float w = width * kPointsPerMm;
    float h = height * kPointsPerMm;
    HPDF_Page_Rectangle(m_page, pointX(x), pointY(y) - h, w, h);
    if (fill)
        HPDF_Page_ClosePathFillStroke(m_page);
    else
        HPDF_Page_Stroke(m_page);
    check();
}

void CPdf::moveTo(float x, float y) {
    HPDF_Page_MoveTo(m_page, pointX(x), pointY(y));
    check();
}

void CPdf::lineTo(float x, float y) {
    HPDF_Page_LineTo(m_page, pointX(x), pointY(y));
    check();
}

void CPdf::endLine(bool close, bool fill) {
    if (!close)
        HPDF_Page_Stroke(m_page);
    else if (fill)
        HPDF_Page_ClosePathFillStroke(m_page);
    else
        HPDF_Page_ClosePathStroke(m_page);
    check();
}

bool CPdf::drawImage(const std::string& file, float x, float y, float width, float height, const std::string& startDir) {
    // The last five bytes, uppercased, must hold ".JPG": "a.jpg" passes, "a.jpeg" does not.
    if (file.size() < 5)
        return false;
    std::string tail = file.substr(file.size() - 5);
    for (char& c : tail)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tail.find(".JPG") == std::string::npos)
        return false;

    auto exists = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    std::string path = file;
    if (!exists(path)) {
        // A name not found as given is tried under startDir, with '/' between unless the name
        // starts with one: "/data" and "pics/a.jpg" give "/data/pics/a.jpg".
        path = startDir + (file.front() == '/' ? "" : "/") + file;
        if (!exists(path))
            return false;
    }

    // An image drawn again is the same object in the file, not another copy of the JPEG.
    HPDF_Image& image = m_images[path];
    if (!image)
        image = HPDF_LoadJpegImageFromFile(m_doc, path.c_str());
    if (!image) {
        m_images.erase(path);
        discardError();  // an unreadable image is an answer (false), not an error
        return false;
    }
    HPDF_Point pixels = HPDF_Image_GetSize(image);
    discardError();
    if (pixels.x <= 0 || pixels.y <= 0)
        return false;

    // Without a width each pixel is 0.21166666 mm: 600 pixels give 127 mm.
    float w = width > 0 ? width : pixels.x * 0.21166666f;
    // A negative x measures from the right: x -5, space width 180 and width 40 put the left edge
    // at 135.
    if (x < 0)
        x = x + spaceWidth() - w;
    float wPoints = w * kPointsPerMm;
    // A height under 1 mm keeps the aspect ratio: 600 × 400 pixels at 127 mm wide give about 84.7
    // mm.
    float hPoints = height >= 1 ? height * kPointsPerMm : pixels.y * (wPoints / pixels.x);
    HPDF_Page_DrawImage(m_page, image, pointX(x), pointY(y) - hPoints, wPoints, hPoints);
    check();
    return true;
}

// ---- numbering and saving -----------------------------------------------------------------

void CPdf::renumPages(std::string_view footer) {
    // Pages are visited by index, page 1 being the reused one; with no newPage the count is 0 and
    // nothing is written. m_page is switched so print draws there, and restored even on failure.
    HPDF_Page current = m_page;
    const std::uint32_t count = m_pagesBegun;
    try {
        for (std::uint32_t i = 1; i <= count; ++i) {
            m_page = HPDF_GetPageByIndex(m_doc, i - 1);
            check();
            applyFont();
            HPDF_Page_SetRGBFill(m_page, 0, 0, 0);
            check();
            char number[32];
            std::snprintf(number, sizeof number, "%u / %u", i, count);
            // pointY places this bottom margin minus 0.5 mm above the page's bottom edge, 14.5 mm
            // with default margins; the number is right-aligned across the printable width, the
            // footer left-aligned on the same line.
            float y = spaceHeight() + 0.5f;
            print(0, y, number, spaceWidth(), Right);
            if (!footer.empty())
                print(0, y, footer);
        }
    } catch (...) {
        m_page = current;
        throw;
    }
    m_page = current;
}

bool CPdf::save(const std::string& path, std::string* reason) {
    HPDF_SaveToStream(m_doc);
    std::vector<char> bytes(HPDF_GetStreamSize(m_doc));
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
    if (size > 0)
        HPDF_ReadFromStream(m_doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    // An error recorded while saving or reading, or a short read, gives a general reason; the
    // error is dropped so the document stays usable.
    bool failed = m_errorPending;
    discardError();
    if (failed || size != bytes.size()) {
        if (reason)
            *reason = "the document could not be written out";
        return false;
    }
    int error = 0;
    if (filereplace::replaceFile(path, std::string_view(bytes.data(), bytes.size()),
                                 filereplace::NewFileMode::Usual, &error))
        return true;
    if (reason)
        *reason = std::strerror(error);
    return false;
}
