// The example report and batch mode: "tessel --run report.lua" writes a correct PDF.
#include <gtest/gtest.h>

#include <string>

#include "PdfTestSupport.h"
#include "TestSupport.h"

namespace {

class PdfExample : public ::testing::TestWithParam<std::string> {};

// The deployed copy (database and logo made by the build) and the source copy (data built
// in memory from the SQL beside it, no logo).
INSTANTIATE_TEST_SUITE_P(Copies, PdfExample,
                         ::testing::Values(std::string(EXAMPLE_REPORT_DIR), std::string(EXAMPLES_DIR) + "/app"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return std::string(info.index == 0 ? "Deployed" : "Source");
                         });

TEST_P(PdfExample, BatchRunWritesACheckedMultiPageInvoice) {
    TempFolder dir;
    std::string script = GetParam() + "/report.lua";
    ProgramResult run = runProgram({TESSEL_EXECUTABLE, "--run", script, "invoice.pdf"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::string pdf = dir / "invoice.pdf";
    ProgramResult check = runProgram({QPDF_PROGRAM, "--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.output;

    PdfContent text = readPdf(pdf);
    ASSERT_GE(text.pages.size(), 2u);
    std::string count = std::to_string(text.pages.size());
    for (int page = 1; page <= static_cast<int>(text.pages.size()); ++page) {
        // The footer line at the bottom: the text at the left, the page number at the right.
        const PdfWord* footer = nullptr;
        for (const PdfWord& w : text.words)
            if (w.page == page && w.text == "Facture" && (!footer || w.yMin > footer->yMin))
                footer = &w;
        ASSERT_TRUE(footer);
        EXPECT_GT(footer->yMin, text.pages[0].height * 0.9);
        EXPECT_EQ(text.lineAt(*footer), "Facture 2026-0117 " + std::to_string(page) + " / " + count);
        EXPECT_TRUE(text.find("Tessel", page));
    }
    EXPECT_NE(text.lineOf("Brasserie").find("Brasserie du Marché"), std::string::npos);
    EXPECT_NE(text.lineOf("EUR").find("Total EUR"), std::string::npos);
    EXPECT_NE(run.output.find("invoice.pdf: " + count + " pages"), std::string::npos) << run.output;
}

TEST(PdfExample, BatchModeTracesTheErrorBox) {
    TempFolder dir;
    writeFile(dir / "bad.lua", R"(
        pdf.open() pdf.newPage()
        print(pcall(pdf.setLineWidth, -2))
        pdf.close('ok.pdf')
        print('done')
    )");
    ProgramResult run = runProgram({TESSEL_EXECUTABLE, "--run", "bad.lua"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The box text on its own line, then the failed call as the script saw it.
    EXPECT_EQ(run.output.rfind("ERROR: error_no=1", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("false\tERROR: error_no="), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("done"), std::string::npos);
    EXPECT_EQ(runProgram({QPDF_PROGRAM, "--check", dir / "ok.pdf"}).exitCode, 0);
}

}  // namespace
