// CPdf's own rules: number grouping, dash patterns, the font table and line spacing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CPdf.h"

namespace {

TEST(PdfNumbers, GroupsIntegerDigitsByThree) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {1234567.891, 2, "1 234 567.89"},
        {-123456, 0, "-123 456"},
        {999, 2, "999.00"},
        {1000, 0, "1 000"},
        {-100, 0, "-100"},  // the minus sign is no digit: no group before it
        {-1234.5, 1, "-1 234.5"},
        {0.25, 2, "0.25"},
        {12345678, 0, "12 345 678"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPdf::groupedNumber(c.value, c.decimals), c.text) << c.value;
}

TEST(PdfDash, LengthsAreCutLimitedAndPaired) {
    struct Case {
        std::vector<std::int64_t> lengths;
        std::vector<std::uint16_t> pattern;
    };
    const Case cases[] = {
        {{3, 5, 7}, {10, 5}},                       // odd count: the last joins the first
        {{200}, {100}},                             // at most 100
        {{-1}, {100}},                              // cut to 16 bits: 65535, then 100
        {{90, 20, 30}, {100, 20}},                  // the joined length is limited too
        {{4, 4}, {4, 4}},
        {{}, {}},                                   // a solid line
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8}},  // eight at most
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPdf::dashPattern(c.lengths), c.pattern);
}

TEST(PdfFonts, FamilyByEditDistanceAndStyleBits) {
    CPdf pdf;
    EXPECT_EQ(pdf.currentFontName(), "Times-Roman");

    EXPECT_EQ(pdf.setFont("helvetica"), "Times");
    EXPECT_EQ(pdf.currentFontName(), "Helvetica");
    EXPECT_EQ(pdf.setFont("  x  "), "Arial");  // shorter than 2 characters: Times
    EXPECT_EQ(pdf.currentFontName(), "Times-Roman");

    EXPECT_FALSE(pdf.setStyleBit(1, true));
    EXPECT_EQ(pdf.setFont("Courier"), "Times");
    EXPECT_EQ(pdf.currentFontName(), "Courier-Bold");
    EXPECT_TRUE(pdf.setStyleBit(1, true));
    pdf.setStyleBit(2, true);
    EXPECT_EQ(pdf.currentFontName(), "Courier-BoldOblique");
    pdf.setFontNormal();
    EXPECT_EQ(pdf.currentFontName(), "Courier");
    EXPECT_EQ(CPdf::styleBits(), 0);

    // Ding with bold and italic is index 19, past the table: Times-Roman.
    pdf.setFont("Ding");
    EXPECT_EQ(pdf.currentFontName(), "ZapfDingbats");
    pdf.setStyleBit(1, true);
    pdf.setStyleBit(2, true);
    EXPECT_EQ(pdf.fontIndex(), 19);
    EXPECT_EQ(pdf.currentFontName(), "Times-Roman");
    EXPECT_EQ(pdf.setFont("Arial"), "Ding");
    EXPECT_EQ(pdf.currentFontName(), "Helvetica-BoldOblique");
}

TEST(PdfFonts, OpeningResetsTheStyleBits) {
    {
        CPdf first;
        first.setStyleBit(1, true);
        EXPECT_EQ(CPdf::styleBits(), 1);
    }
    CPdf second;
    EXPECT_EQ(CPdf::styleBits(), 0);
    EXPECT_EQ(second.currentFontName(), "Times-Roman");
}

TEST(PdfFonts, LineSpacingComesFromTheFontBox) {
    CPdf pdf;
    // Times-Roman's box runs from -218 to 898 thousandths of the size.
    EXPECT_NEAR(pdf.lineSpacing(), (898 + 218) / 1000.0 * 10 * 25.4 / 72, 0.001);
    pdf.setLineSpacing(7);
    EXPECT_FLOAT_EQ(pdf.lineSpacing(), 7);
    pdf.setFontSize(20);  // choosing a size replaces an explicit spacing
    EXPECT_NEAR(pdf.lineSpacing(), (898 + 218) / 1000.0 * 20 * 25.4 / 72, 0.001);
    pdf.setLineSpacing(7);
    pdf.newPage();        // and so does a new page
    EXPECT_NEAR(pdf.lineSpacing(), (898 + 218) / 1000.0 * 20 * 25.4 / 72, 0.001);
}

TEST(PdfPages, FirstNewPageUsesThePageOfOpen) {
    CPdf pdf;
    EXPECT_EQ(pdf.pageCount(), 0);
    EXPECT_EQ(pdf.pageNumber(), 0);
    EXPECT_EQ(pdf.newPage(), 1);
    EXPECT_EQ(pdf.pageCount(), 1);
    EXPECT_EQ(pdf.newPage(), 2);
    EXPECT_EQ(pdf.pageNumber(), 2);
    EXPECT_NEAR(pdf.pageWidth(), 210, 0.1);
    EXPECT_NEAR(pdf.pageHeight(), 297, 0.1);
}

TEST(PdfErrors, LibraryErrorFailsTheCallAndLeavesTheDocumentUsable) {
    CPdf pdf;
    pdf.newPage();
    try {
        pdf.setLineWidth(-1);
        FAIL() << "a negative line width must fail";
    } catch (const PdfLibraryError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("ERROR: error_no=", 0), 0u) << e.what();
        EXPECT_EQ(std::string(e.what()).back(), '\n');
    }
    EXPECT_FLOAT_EQ(pdf.lineWidth(), 0.1f);
    // libHaru's error state was reset: the document goes on.
    EXPECT_FLOAT_EQ(pdf.setLineWidth(0.5f), 0.1f);
    EXPECT_GT(pdf.print(0, 0, "still working"), 0);
    EXPECT_EQ(pdf.newPage(), 2);
}

TEST(PdfErrors, RefusedFontSizeIsNotKept) {
    CPdf pdf;
    pdf.newPage();
    float spacing = pdf.lineSpacing();
    EXPECT_THROW(pdf.setFontSize(0), PdfLibraryError);
    EXPECT_FLOAT_EQ(pdf.fontSize(), 10);
    EXPECT_FLOAT_EQ(pdf.lineSpacing(), spacing);
    EXPECT_EQ(pdf.newPage(), 2);  // the next page is set up with the size that was kept
}

}  // namespace
