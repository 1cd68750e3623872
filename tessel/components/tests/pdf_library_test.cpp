// The global table "pdf" as scripts use it; the written files are read back with pdftotext.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "CodePage.h"
#include "Paths.h"
#include "PdfTestSupport.h"
#include "TestSupport.h"

namespace {

// About 2.8346 points per millimetre; kMargin is 15 mm in points, about 42.52, the margin the
// layout checks expect when a test sets none.
constexpr double kPt = 72 / 25.4;  // points per millimetre
constexpr double kMargin = 15 * kPt;

// Each test gets its own temporary folder and script state. Members are destroyed in reverse
// order, so lua goes before dir.
class PdfScript : public ::testing::Test {
protected:
    // Scripts here are read as code page 1252, and the start directory is the test folder, so
    // relative image names resolve there.
    void SetUp() override {
        CodePage::select(1252);
        paths::setStartDir(dir.path());
    }

    // Runs the script, which must succeed.
    void script(const std::string& code) { ASSERT_EQ(lua.run(code), "") << code; }

    // Saves the open document as name in the test folder and reads it back.
    PdfContent saved(const std::string& name = "out.pdf") {
        std::string path = dir / name;
        // EXPECT rather than ASSERT, so a failed close still goes on to read back whatever file
        // exists; run returns an empty string on success.
        EXPECT_EQ(lua.run("pdf.close('" + path + "', false)"), "");
        return readPdf(path);
    }

    // eval gives the script's result as text; std::stod throws if that text is not a number, for
    // example after an error.
    double number(const std::string& expression) { return std::stod(lua.eval(expression)); }

    TempFolder dir;
    PdfLua lua;
};

// open starts a document with no pages, and newPage returns the new page count. A4 is 595.276 by
// 841.89 points, that is 210 by 297 mm.
TEST_F(PdfScript, PagesAndSizes) {
    script("pdf.open()");
    EXPECT_EQ(lua.eval("pdf.getPageCount()"), "0");
    EXPECT_EQ(lua.eval("pdf.getPageNum()"), "0");
    EXPECT_EQ(lua.eval("pdf.newPage()"), "1");
    EXPECT_EQ(lua.eval("pdf.getPageCount()"), "1");
    EXPECT_EQ(lua.eval("pdf.getPageNum()"), "1");
    script("pdf.print(0, 0, 'first')");
    EXPECT_EQ(lua.eval("pdf.newPage()"), "2");
    script("pdf.print(0, 0, 'second')");
    PdfContent a4 = saved("a4.pdf");
    ASSERT_EQ(a4.pages.size(), 2u);
    for (const PdfPageSize& page : a4.pages) {
        EXPECT_NEAR(page.width, 595.276, 0.5);
        EXPECT_NEAR(page.height, 841.89, 0.5);
    }
    ASSERT_TRUE(a4.find("first", 1));
    ASSERT_TRUE(a4.find("second", 2));
    // The footer, once on every page (the first page is set up twice but drawn on once).
    EXPECT_EQ(a4.findAll("Tessel").size(), 2u);
    EXPECT_EQ(a4.lineOf("Tessel", 1), "- Tessel -");

    // A second document after saved closed the first; '3L' gives 420 by 297 mm, and the page space
    // of 390 is 420 less two 15 mm margins.
    script("pdf.open('3L')");
    EXPECT_NEAR(number("select(1, pdf.getPageSize())"), 420, 0.1);
    EXPECT_NEAR(number("select(2, pdf.getPageSize())"), 297, 0.1);
    EXPECT_NEAR(number("select(1, pdf.getPageSpace())"), 390, 0.1);
    script("pdf.newPage()");
    PdfContent a3 = saved("a3.pdf");
    ASSERT_EQ(a3.pages.size(), 1u);
    EXPECT_NEAR(a3.pages[0].width, 1190.551, 0.5);
    EXPECT_NEAR(a3.pages[0].height, 841.89, 0.5);
}

// After setMarges(20, 30, 15, 15), the checks below expect a left margin of 20 mm and a top margin
// of 30 mm. print returns the height it used in millimetres.
TEST_F(PdfScript, PrintPlacesWrapsAndAligns) {
    script("pdf.open() pdf.newPage() pdf.setMarges(20, 30, 15, 15)");
    double spacing = number("pdf.getTextHeight()");
    EXPECT_NEAR(number("pdf.print(0, 0, 'one\\ntwo\\nthree', 50)"), 3 * spacing, 1e-3);
    // Each wrap adds a line; the blank where it happens is dropped.
    EXPECT_NEAR(number("pdf.print(0, 40, 'alpha beta gamma delta epsilon zeta eta theta', 30)"), 3 * spacing, 1e-3);
    EXPECT_NEAR(number("pdf.getTextHeight('alpha beta gamma delta epsilon zeta eta theta', 30)"), 3 * spacing, 1e-3);
    script("pdf.print(0, 80, 'Right', 50, 1)");
    script("pdf.print(0, 90, 'Centre', 50, 2)");
    // With width 0 the alignment argument is dropped: the word starts at x 20 past the 20 mm
    // margin, 40 mm from the edge.
    script("pdf.print(20, 100, 'Ignored', 0, 1)");  // no width: left, to the page edge
    PdfContent text = saved();

    const PdfWord* one = text.find("one");
    const PdfWord* two = text.find("two");
    const PdfWord* three = text.find("three");
    ASSERT_TRUE(one && two && three);
    EXPECT_NEAR(one->xMin, 20 * kPt, 1);
    EXPECT_NEAR(two->xMin, 20 * kPt, 1);
    // pdftotext measures y downward from the top of the page, so each line is one spacing,
    // converted to points, lower than the last.
    EXPECT_NEAR(two->yMax - one->yMax, spacing * kPt, 0.5);
    EXPECT_NEAR(three->yMax - two->yMax, spacing * kPt, 0.5);
    EXPECT_GT(one->yMin, 30 * kPt - 1);  // below the top margin
    EXPECT_LT(one->yMin, 30 * kPt + spacing * kPt);

    // Three lines, every word kept, each line starting at the left edge of the box.
    std::string all;
    int lineCount = 0;
    double lastY = -1;
    // The wrapped paragraph's words lie between 40 and 80 mm below the 30 mm top margin, less 2
    // points of slack; a change of more than 1 point in y starts a new line.
    for (const PdfWord& w : text.words) {
        if (w.yMin > 40 * kPt + 30 * kPt - 2 && w.yMin < 80 * kPt + 30 * kPt - 2) {
            all += (all.empty() ? "" : " ") + w.text;
            if (std::fabs(w.yMin - lastY) > 1) {
                ++lineCount;
                EXPECT_NEAR(w.xMin, 20 * kPt, 1) << w.text;
                lastY = w.yMin;
            }
        }
    }
    EXPECT_EQ(all, "alpha beta gamma delta epsilon zeta eta theta");
    EXPECT_EQ(lineCount, 3);

    const PdfWord* right = text.find("Right");
    const PdfWord* centre = text.find("Centre");
    const PdfWord* ignored = text.find("Ignored");
    ASSERT_TRUE(right && centre && ignored);
    EXPECT_NEAR(right->xMax, (20 + 50) * kPt, 1);
    // The centre of the 50 mm box that starts at the 20 mm margin: 20 + 25 = 45 mm.
    EXPECT_NEAR((centre->xMin + centre->xMax) / 2, (20 + 25) * kPt, 1);
    EXPECT_NEAR(ignored->xMin, (20 + 20) * kPt, 1);
}

TEST_F(PdfScript, JustifyFillsEveryWrappedLineButTheLast) {
    script("pdf.open() pdf.newPage()");
    script("pdf.print(0, 0, 'one two three four five six seven eight nine ten eleven', 40, 3)");
    script("pdf.print(0, 10, 'short', 40, 3)");
    PdfContent text = saved();
    std::vector<std::pair<double, double>> lines;  // (top, right end) of each line of the paragraph
    for (const PdfWord& w : text.words) {
        if (w.yMin > 10 * kPt + kMargin - 2 || w.text == "Tessel" || w.text == "-")
            continue;
        if (lines.empty() || std::fabs(lines.back().first - w.yMin) > 1)
            lines.push_back({w.yMin, w.xMax});
        else
            lines.back().second = std::max(lines.back().second, w.xMax);
    }
    ASSERT_GE(lines.size(), 2u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_NEAR(lines[i].second, kMargin + 40 * kPt, 1.5) << "line " << i;
    // The last line is not stretched: it ends at least 5 points short of the edge.
    EXPECT_LT(lines.back().second, kMargin + 40 * kPt - 5);
    const PdfWord* single = text.find("short");
    ASSERT_TRUE(single);
    EXPECT_LT(single->xMax, kMargin + 20 * kPt);  // a line that does not wrap stays as it is
}

// The word is wider than the 20 mm box, so it is split across lines. The height print returns must
// equal getTextHeight's for the same text and width, and be at least three lines.
TEST_F(PdfScript, WordWiderThanTheBoxIsBrokenNotLost) {
    script("pdf.open() pdf.newPage()");
    std::string word = "Donaudampfschifffahrtsgesellschaftskapitaen";
    double spacing = number("pdf.getTextHeight()");
    double height = number("pdf.print(0, 0, '" + word + " end', 20)");
    double counted = number("pdf.getTextHeight('" + word + " end', 20)");
    EXPECT_NEAR(height, counted, 1e-3);
    EXPECT_GE(height, 3 * spacing - 1e-3);
    // A box narrower than one character still shows the text.
    script("pdf.print(0, 100, 'WW', 1)");
    PdfContent text = saved();
    std::string joined;
    for (const PdfWord& w : text.words)
        if (w.yMin < 90 * kPt && w.text != "-" && w.text != "Tessel" && w.text != "end")
            joined += w.text;
    // Joining the pieces above 90 mm gives the word back exactly, so no letter was dropped or
    // repeated.
    EXPECT_EQ(joined, word);
    ASSERT_TRUE(text.find("end"));
    std::string narrow;
    for (const PdfWord& w : text.words)
        if (w.yMin > 100 * kPt && w.yMin < 130 * kPt)
            narrow += w.text;
    EXPECT_EQ(narrow, "WW");
}

// By default printNum writes two decimals and groups thousands with blanks; the fourth argument
// sets the decimals, and 42.5 with width 40 and align 1 ends at kMargin + 40 mm.
TEST_F(PdfScript, PrintNumGroupsDigits) {
    script(R"(pdf.open() pdf.newPage()
        pdf.printNum(0, 0, 1234567.891)
        pdf.printNum(0, 10, -123456, 0)
        pdf.printNum(0, 20, 999)
        pdf.printNum(0, 30, 42.5, 1, 40, 1))");
    PdfContent text = saved();
    EXPECT_EQ(text.lineOf("567.89"), "1 234 567.89");
    EXPECT_EQ(text.lineOf("-123"), "-123 456");
    EXPECT_EQ(text.lineOf("999.00"), "999.00");
    const PdfWord* right = text.find("42.5");
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->xMax, kMargin + 40 * kPt, 1);
}

TEST_F(PdfScript, PrintTabUsesTabStopsBothWays) {
    script("pdf.open() pdf.newPage()");
    // setTabStops returns the step in force before the call; the second call still gets 25.4, so
    // 0.5 was not taken.
    EXPECT_NEAR(number("pdf.setTabStops(0.5)"), 25.4, 1e-5);
    EXPECT_NEAR(number("pdf.setTabStops(-30)"), 25.4, 1e-5);  // 0.5 changed nothing
    double spacing = number("pdf.getTextHeight()");
    // The step is now -30, so fields end at their stops: BB at 30 mm and CCC at 60 mm. The leading
    // blanks of the first field do not move A off the margin, and the call returns one line
    // height.
    EXPECT_NEAR(number("pdf.printTab(0, 0, '  A\\t  BB\\tCCC')"), spacing, 1e-4);
    script("pdf.setTabStops(30) pdf.printTab(0, 20, 'D\\tEE')");
    PdfContent text = saved();
    const PdfWord* a = text.find("A");
    const PdfWord* bb = text.find("BB");
    const PdfWord* ccc = text.find("CCC");
    const PdfWord* ee = text.find("EE");
    ASSERT_TRUE(a && bb && ccc && ee);
    EXPECT_NEAR(a->xMin, kMargin, 1);
    EXPECT_NEAR(bb->xMax, kMargin + 30 * kPt, 1);   // negative step: ends at its stop
    EXPECT_NEAR(ccc->xMax, kMargin + 60 * kPt, 1);
    EXPECT_NEAR(ee->xMin, kMargin + 30 * kPt, 1);   // positive step: begins at its stop
}

// printFit shrinks the font until the text fits 30 mm, returns the height of one line at the
// original size, and then puts the size back, which setFontSize's return of 12.0 shows.
TEST_F(PdfScript, PrintFitShrinksOrTruncates) {
    script("pdf.open() pdf.newPage() pdf.setFontSize(12)");
    double spacing = number("pdf.getTextHeight()");
    std::string longText = "Shrunk into thirty millimetres";
    EXPECT_NEAR(number("pdf.printFit(0, 0, '" + longText + "', 30)"), spacing, 1e-4);
    EXPECT_EQ(lua.eval("pdf.setFontSize(12)"), "12.0");  // the size came back
    EXPECT_NEAR(number("pdf.getTextHeight()"), spacing, 1e-4);
    script("pdf.print(0, 20, 'Normal')");
    // Width -20 with truncation on prints the longest prefix that fits, right-aligned at kMargin +
    // 20 mm; width 0.5 fits nothing, so the call returns 0.0 and prints nothing.
    double fitted = number("pdf.printFit(0, 40, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', -20, true)");
    EXPECT_NEAR(fitted, spacing, 1e-4);
    EXPECT_EQ(lua.eval("pdf.printFit(0, 60, 'WWW', 0.5, true)"), "0.0");  // nothing fits
    PdfContent text = saved();

    const PdfWord* shrunk = text.find("Shrunk");
    const PdfWord* normal = text.find("Normal");
    ASSERT_TRUE(shrunk && normal);
    // The shrunk text is drawn less than 0.8 times as tall as the normal text.
    EXPECT_LT(shrunk->yMax - shrunk->yMin, (normal->yMax - normal->yMin) * 0.8);
    EXPECT_EQ(text.lineOf("Shrunk"), longText);
    double right = 0;
    for (const PdfWord& w : text.words)
        if (w.yMin < 20 * kPt)
            right = std::max(right, w.xMax);
    EXPECT_LE(right, kMargin + 30 * kPt + 0.5);

    std::string prefix;
    for (const PdfWord& w : text.words)
        if (w.text.rfind("ABC", 0) == 0)
            prefix = w.text;
    ASSERT_FALSE(prefix.empty());
    EXPECT_LT(prefix.size(), 26u);
    EXPECT_EQ(prefix, std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, prefix.size()));
    const PdfWord* truncated = text.find(prefix);
    EXPECT_NEAR(truncated->xMax, kMargin + 20 * kPt, 1);  // negative width: right-aligned
    // The longest prefix: one more letter would not fit.
    script("pdf.open() pdf.newPage() pdf.setFontSize(12)");
    std::string longer = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, prefix.size() + 1);
    EXPECT_GT(number("pdf.getTextWidth('" + longer + "')"), 20);
    EXPECT_FALSE(text.find("WWW"));
}

// renumPages writes "Report n / 3" on each page, starting at the left margin and half a millimetre
// below the bottom margin, at about 801 points from the top; the page number ends at 195 mm, about
// 552.8 points. The current page is then page 3 again, so Tail lands there.
TEST_F(PdfScript, RenumPagesWritesPageNumbersAndFooter) {
    script(R"(pdf.open() for i = 1, 3 do pdf.newPage() pdf.print(0, 0, 'Page' .. tostring(i)) end
              pdf.renumPages('Report')
              pdf.print(0, 20, 'Tail'))");
    EXPECT_EQ(lua.eval("pdf.getPageNum()"), "3");
    PdfContent text = saved();
    ASSERT_EQ(text.pages.size(), 3u);
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(text.lineOf("Report", page), "Report " + std::to_string(page) + " / 3");
        const PdfWord* report = text.find("Report", page);
        ASSERT_TRUE(report);
        EXPECT_NEAR(report->xMin, kMargin, 1);
        // Half a millimetre below the bottom margin.
        EXPECT_NEAR(report->yMin, (297 - 15 + 0.5) * kPt, 3);
        double right = 0;
        for (const PdfWord& w : text.words)
            if (w.page == page && std::fabs(w.yMin - report->yMin) < 2)
                right = std::max(right, w.xMax);
        EXPECT_NEAR(right, (210 - 15) * kPt, 1);  // the page number ends at the right margin
    }
    ASSERT_TRUE(text.find("Tail"));
    EXPECT_EQ(text.find("Tail")->page, 3);  // back on the page that was current
}

// setFont returns the font in force before, Times at first, and a lowercase name still selects
// Helvetica. setFontBold returns the bold state before, false, so Courier is written as
// Courier-Bold.
TEST_F(PdfScript, FontsAreWrittenByTheirBase14Names) {
    script(R"(pdf.open() pdf.newPage()
        assert(pdf.setFont('helvetica') == 'Times')
        pdf.print(0, 0, 'sans')
        assert(pdf.setFontBold(true) == false)
        pdf.setFont('Courier')
        pdf.print(0, 10, 'mono')
        pdf.setFont('Ding') pdf.setFontItalic()
        pdf.print(0, 20, 'serif'))");
    std::string path = dir / "fonts.pdf";
    script("pdf.close('" + path + "', false)");
    std::string raw = readFile(path);
    EXPECT_NE(raw.find("/BaseFont /Helvetica\n"), std::string::npos);
    EXPECT_NE(raw.find("/BaseFont /Courier-Bold\n"), std::string::npos);
    EXPECT_NE(raw.find("/Encoding /WinAnsiEncoding"), std::string::npos);
    PdfContent text = readPdf(path);
    EXPECT_TRUE(text.find("serif"));  // Ding + bold + italic prints with Times-Roman
}

TEST_F(PdfScript, ColoursDashesAndShapes) {
    script("pdf.open() pdf.newPage()");
    // getFillColor and getLineColor give back the exact numbers set. setLineWidth returns the
    // width in force before, 0.1.
    EXPECT_EQ(lua.eval("pdf.setFillColor(0x336699)"), "0");
    EXPECT_EQ(lua.eval("pdf.getFillColor()"), std::to_string(0x336699));
    EXPECT_EQ(lua.eval("pdf.setLineColor(0xFF0001)"), "0");
    EXPECT_EQ(lua.eval("pdf.getLineColor()"), std::to_string(0xFF0001));
    EXPECT_NEAR(number("pdf.setLineWidth(0.5)"), 0.1, 1e-6);
    script(R"(pdf.setDash({3, 5, 7}) pdf.drawRect(10, 10, 20, 10)
              pdf.setDash({200}) pdf.drawRect(10, 30, 20, 10, true)
              pdf.setDash({}) pdf.moveTo(0, 0) pdf.lineTo(50, 50) pdf.lineTo(0, 50) pdf.endLine(true))");
    // setDash needs a table; a plain number fails the call with this message.
    EXPECT_EQ(lua.eval("select(2, pcall(pdf.setDash, 3))"), "setDash{len...} bad parameter.");
    std::string path = dir / "shapes.pdf";
    script("pdf.close('" + path + "', false)");
    std::string raw = readFile(path);
    EXPECT_NE(raw.find("[10 5 ] 0 d"), std::string::npos);
    EXPECT_NE(raw.find("[100 ] 0 d"), std::string::npos);
    EXPECT_NE(raw.find("[] 0 d"), std::string::npos);
    // The filled rectangle: lower-left corner and size in points.
    char rect[128];
    // The filled rectangle lies 10 mm past the 15 mm margin, x = 25 mm, and its lower edge is 297
    // - 15 - 30 - 10 = 242 mm up from the bottom. Only the first six characters are compared: 25 *
    // kPt is 70.8661, so "70.866".
    std::snprintf(rect, sizeof rect, "%.4f %.4f %.4f %.4f re", 25 * kPt, (297 - 15 - 30 - 10) * kPt, 20 * kPt, 10 * kPt);
    std::string expected(rect);
    EXPECT_NE(raw.find(expected.substr(0, 6)), std::string::npos) << expected;
    // The PDF operator b closes, fills and strokes the path, and s closes and strokes it.
    EXPECT_NE(raw.find("re\nb\n"), std::string::npos);  // close, fill and stroke
    EXPECT_NE(raw.find("s\n"), std::string::npos);      // closed path, stroked
}

TEST_F(PdfScript, DrawImageNameRulesAndSizes) {
    // Two real JPEGs in the test folder and a third file whose name ends in .jpg but whose content
    // is no JPEG.
    makeJpeg(dir / "logo.jpg", 200, 100);
    makeJpeg(dir / "logo.jpeg", 20, 10);
    writeFile(dir / "notes.jpg", "this is no JPEG");
    script("pdf.open() pdf.newPage()");
    // The current directory is not the start directory: names are found in the start directory.
    ASSERT_NE(std::filesystem::current_path().string(), dir.path());
    struct Case {
        const char* call;
        const char* result;
    };
    const Case cases[] = {
        {"pdf.drawImage('logo.jpg', 0, 0)", "true"},
        {"pdf.drawImage('LOGO.JPG', 0, 0)", "false"},      // the file name's case matters on disk
        {"pdf.drawImage('logo.jpeg', 0, 0)", "false"},     // must end in .JPG
        {"pdf.drawImage('.jpg', 0, 0)", "false"},          // shorter than 5 characters
        {"pdf.drawImage('missing.jpg', 0, 0)", "false"},
        {"pdf.drawImage('notes.jpg', 0, 0)", "false"},     // not readable as a JPEG
        {"pdf.drawImage('logo.jpg', 10, 100, 40)", "true"},
        {"pdf.drawImage('logo.jpg', -5, 150, 40, 5)", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lua.eval(c.call), c.result) << c.call;
    EXPECT_TRUE(lua.errorBoxTexts.empty());
    std::string path = dir / "images.pdf";
    script("pdf.close('" + path + "', false)");
    std::string raw = readFile(path);
    // Scans every line that ends in the cm operator, reads its six numbers, and accepts the line
    // if the scale and translation are within 0.05 points of the expected ones. The y value counts
    // up from the page bottom: 297 - 15 - top - height.
    auto placed = [&](double xMm, double topMm, double wMm, double hMm) {
        char cm[160];
        std::snprintf(cm, sizeof cm, "%.4f 0 0 %.4f %.4f %.4f cm", wMm * kPt, hMm * kPt, (xMm + 15) * kPt,
                      (297 - 15 - topMm - hMm) * kPt);
        // libHaru writes reals with up to four decimals and no trailing zeros: compare numbers.
        std::vector<double> want{wMm * kPt, hMm * kPt, (xMm + 15) * kPt, (297 - 15 - topMm - hMm) * kPt};
        for (std::size_t pos = raw.find(" cm"); pos != std::string::npos; pos = raw.find(" cm", pos + 1)) {
            // When no newline comes before the operator, rfind gives npos and the + 1 wraps it to
            // 0, the start of the file.
            std::size_t start = raw.rfind('\n', pos) + 1;
            double w, b, c, h, x, y;
            if (std::sscanf(raw.c_str() + start, "%lf %lf %lf %lf %lf %lf cm", &w, &b, &c, &h, &x, &y) == 6 &&
                std::fabs(w - want[0]) < 0.05 && std::fabs(h - want[1]) < 0.05 && std::fabs(x - want[2]) < 0.05 &&
                std::fabs(y - want[3]) < 0.05)
                return true;
        }
        ADD_FAILURE() << "no image placed as " << cm;
        return false;
    };
    // Without a size the image is drawn at 120 dots per inch, 25.4 / 120 mm a dot: 200 dots give
    // about 42.33 mm.
    placed(0, 0, 200 * 0.21166666, 100 * 0.21166666);  // 120 dots per inch
    // With only the width given, the height follows the 2 : 1 image: 40 mm wide gives 20 mm high.
    placed(10, 100, 40, 20);                             // aspect ratio kept
    // The page space is 180 mm wide (210 less two 15 mm margins), so x -5 with width 40 puts the
    // left edge at 180 - 5 - 40 = 135 mm.
    placed(-5 + 180 - 40, 150, 40, 5);                   // negative x counts from the right
}

// Before open, each function in the table, called with (1, 2, 'x'), must fail with the message
// 'pdf not open'.
TEST_F(PdfScript, ErrorsFailTheCall) {
    // Every function but open needs a document.
    script(R"(for name, f in pairs(pdf) do
                if name ~= 'open' then
                  local ok, message = pcall(f, 1, 2, 'x')
                  assert(not ok and message == 'pdf not open', name .. ': ' .. tostring(message))
                end
              end)");
    script("pdf.open() pdf.newPage()");
    // Argument type errors fail the call but show no error box; the check after these three calls
    // relies on that.
    EXPECT_NE(lua.run("pdf.print('a', 0, 'x')").find("number expected"), std::string::npos);
    EXPECT_NE(lua.run("pdf.print(0, 0, 5)").find("string expected"), std::string::npos);
    EXPECT_NE(lua.run("pdf.setFillColor(1.5)").find("number has no integer representation"), std::string::npos);
    EXPECT_TRUE(lua.errorBoxTexts.empty());

    // A negative line width raises the library's error box; the script's message is that box's
    // text without its final newline, and the width stays 0.1.
    std::string message = lua.run("pdf.setLineWidth(-1)");
    ASSERT_EQ(lua.errorBoxTexts.size(), 1u);
    EXPECT_TRUE(isLibraryErrorText(lua.errorBoxTexts[0])) << lua.errorBoxTexts[0];
    EXPECT_EQ(message + "\n", lua.errorBoxTexts[0]);
    EXPECT_NEAR(number("pdf.getLineWidth()"), 0.1, 1e-6);
    // The document goes on after the error.
    script("pdf.print(0, 0, 'after the error')");
    PdfContent text = saved();
    EXPECT_EQ(text.lineOf("after"), "after the error");
}

TEST_F(PdfScript, CloseSavesAtomicallyAndShowsTheFile) {
    std::string path = dir / "report.pdf";
    // close saves nothing when no page was begun, and nothing when no name is given; neither case
    // shows a file.
    script("pdf.open() pdf.close('" + path + "')");  // no page begun: nothing saved
    EXPECT_FALSE(paths::fileExists(path));
    script("pdf.open() pdf.newPage() pdf.close()");  // no name: nothing saved
    EXPECT_TRUE(lua.viewedFiles.empty());

    // A symlink placed at the name is replaced, not written through.
    std::string victim = dir / "victim.txt";
    writeFile(victim, "keep me");
    // A symlink at the target name to a file that must keep its content; after close, the name
    // holds the new PDF and the victim is untouched.
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    script("pdf.open() pdf.newPage() pdf.print(0, 0, 'saved') pdf.close('" + path + "')");
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_EQ(readPdf(path).lineOf("saved"), "saved");
    // Only the saved file is shown, because this close has no false argument. After close the
    // document is gone, so any call fails with 'pdf not open'.
    ASSERT_EQ(lua.viewedFiles.size(), 1u);
    EXPECT_EQ(lua.viewedFiles[0], path);
    EXPECT_EQ(lua.eval("select(2, pcall(pdf.getPageNum))"), "pdf not open");

    // A file that cannot be written: the error box names it, and the document is freed anyway.
    const std::string unwritable = dir.path() + "/no/such/folder/x.pdf";
    // The write fails on a missing folder; the box text names the path and the system error, no
    // file is shown, and the document is freed all the same.
    script("pdf.open() pdf.newPage() pdf.close('" + unwritable + "')");
    EXPECT_EQ(lua.errorBoxTexts, std::vector<std::string>{"Please close Sumatra document\n\nCannot write " + unwritable +
                                                          ": No such file or directory"});
    EXPECT_EQ(lua.viewedFiles.size(), 1u);
    EXPECT_EQ(lua.eval("select(2, pcall(pdf.getPageNum))"), "pdf not open");

    // A name written with backslashes.
    script("pdf.open() pdf.newPage() pdf.close('" + dir.path() + "\\\\back.pdf', false)");
    EXPECT_TRUE(paths::fileExists(dir / "back.pdf"));
}

// close tells the script what happened: true when the file was saved, nil and the error
// box's text when it could not be written, false when there was nothing to save.
TEST_F(PdfScript, CloseTellsWhetherTheFileWasSaved) {
    // Each result is the first value close returns as text, joined to its message by '|' when one
    // comes back.
    const std::string unwritable = dir / "no/such/folder/x.pdf";
    struct Case {
        const char* what;
        const char* beforeClose;
        std::string file;  // empty: no name
        std::string result;
    } cases[] = {
        {"saved", "pdf.newPage()", dir / "r.pdf", "true"},
        {"no page begun", "", dir / "r2.pdf", "false"},
        {"no name", "pdf.newPage()", "", "false"},
        {"unwritable", "pdf.newPage()", unwritable,
         "nil|Please close Sumatra document\n\nCannot write " + unwritable + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        // An empty file field passes nil, so close gets no name.
        const std::string name = c.file.empty() ? "nil" : "'" + c.file + "'";
        EXPECT_EQ(lua.eval("(function() pdf.open() " + std::string(c.beforeClose) + " local saved, message = pdf.close(" + name +
                           ", false) return tostring(saved) .. (message and '|' .. message or '') end)()"),
                  c.result)
            << c.what;
    }
    EXPECT_TRUE(paths::fileExists(dir / "r.pdf"));
    EXPECT_FALSE(paths::fileExists(dir / "r2.pdf"));
}

// Scripts name files in the ANSI code page (1252 here); the file system gets UTF-8 names.
TEST_F(PdfScript, AnsiFileNamesAreConvertedForTheFileSystem) {
    // On disk the image name is in UTF-8; the script names it, and the PDF to write, with single
    // bytes of code page 1252.
    makeJpeg(dir / "s\xC3\xA4ule.jpg", 8, 8);
    script("pdf.open() pdf.newPage() assert(pdf.drawImage('s\\xE4ule.jpg', 0, 0))"
           "assert(pdf.close('" + dir.path() + "/caf\\xE9.pdf') == true)");
    EXPECT_TRUE(paths::fileExists(dir / "caf\xC3\xA9.pdf"));
    ASSERT_EQ(lua.viewedFiles.size(), 1u);
    EXPECT_EQ(lua.viewedFiles[0], dir / "caf\xC3\xA9.pdf");
}

TEST_F(PdfScript, AnsiTextsPrintInWinAnsi) {
    // Code page 65001 reads scripts as UTF-8. The code point 3A9 has no WinAnsi byte and is
    // written as '?', while the other characters keep their glyphs.
    CodePage::select(65001);  // scripts in UTF-8
    script("pdf.open() pdf.newPage() pdf.print(0, 0, 'Caf\\u{E9} cr\\u{E8}me \\u{2013} \\u{3A9}\\u{20AC}')");
    PdfContent text = saved();
    EXPECT_EQ(text.lineOf("Café"), "Café crème – ?€");
}

}  // namespace
