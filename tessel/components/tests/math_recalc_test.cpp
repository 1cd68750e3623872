// The calculator of calculation edits: every line rule in one table, plus the parser itself.
#include "MathRecalc.h"
#include "cMathParser.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct RecalcCase {
    const char* before;
    const char* after;
};

std::string recalcOf(const std::string& text) {
    PlainRecalcText lines(text);
    recalcLines(lines);
    return lines.text();
}

TEST(MathRecalc, LinesAreRecalculated) {
    const RecalcCase cases[] = {
        {"1+2 =", "1+2 =3"},                       // integer, no blank inserted
        {"2/4 = 7", "2/4 = 0.50"},                 // float with 2 decimals
        {"sqrt(2) = 0", "sqrt(2) = 1.41"},         // math names without prefix
        {".precision = 4\nsqrt(2) = 0", ".precision = 4\nsqrt(2) = 1.4142"},
        {".precision = 20\n1/3 = 0", ".precision = 20\n1/3 = 0.333333333333"},
        {".precision = -1\n1/3 = 0", ".precision = -1\n1/3 = 0.333333333333"},
        {".precision = 0/0\n1/3 = 0", ".precision = 0/0\n1/3 = 0.333333333333"},
        {".precision = 2.9\n1/3 =", ".precision = 2.9\n1/3 =0.33"},  // truncated
        {".precision = -0.5\n2/3 =", ".precision = -0.5\n2/3 =1"},   // truncated to 0, not negative
        {"x = 5", "x = 0.00"},                     // undefined name: nil written as 0
        {"'a'..'b' = 1", "'a'..'b' = 0.00"},       // a string is no number
        {"a = 1.2.3", "a = 1.2.3"},                // second dot: unchanged
        {"1+1 = 2 = 9", "1+1 = 2 = 2"},            // one pass per equals sign
        {".x=3\nx*2 =", ".x=3\nx*2 =6"},           // 4 characters: runs
        {".x=\nx =", ".x=\nx =0.00"},              // 3 characters: ignored
        {"1+ = 5", "1+ = 5"},                      // syntax error: unchanged
        {"error('no') = 5", "error('no') = 5"},    // run-time error: unchanged
        {"= 5", "= 5"},                            // empty expression
        {"3*3 =\t 1abc", "3*3 =\t 9abc"},          // blanks and tabs skipped, field ends
        {"2-5 = +4", "2-5 = -3"},                  // a sign belongs to the field
        {"10/4 = .5", "10/4 = 2.50"},
        {"1 =2 x", "1 =1 x"},                      // a blank ends the field
        {"5", "5"},                                // too short
        {"7 * 6", "7 * 6"},                        // no equals sign
        {"2^31 =", "2^31 =2147483648.00"},
        {"1 << 40 =", "1 << 40 =1099511627776"},  // whole integers, not cut to 32 bits
        {"1+2 =\nsqrt(2) =", "1+2 =3\nsqrt(2) =1.41"},  // integer flag does not stick
        {"-0.001 =", "-0.001 =-0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recalcOf(c.before), c.after) << "line: " << c.before;
}

TEST(MathRecalc, VariablesLiveOnlyForOneRecalculation) {
    PlainRecalcText lines(".y=21\ny*2 =");
    recalcLines(lines);
    EXPECT_EQ(lines.text(), ".y=21\ny*2 =42");
    EXPECT_EQ(recalcOf("y*2 = 1"), "y*2 = 1");  // y is nil: arithmetic on nil fails
}

TEST(MathRecalc, ErrorsOfStatementLinesAreReportedAndLaterLinesGoOn) {
    TraceCapture trace;
    trace.start();
    EXPECT_EQ(recalcOf(".error('broken sheet')\n1+1 ="), ".error('broken sheet')\n1+1 =2");
    EXPECT_NE(trace.take().find("broken sheet"), std::string::npos);
}

TEST(MathParser, CompileAndEvaluate) {
    cMathParser parser;
    int ref = parser.compile("1 +");
    EXPECT_EQ(ref, cMathParser::kCompileFailed);
    EXPECT_NE(parser.lastError().find("return 1 +"), std::string::npos) << parser.lastError();

    ref = parser.compile("floor(7.5)");
    ASSERT_NE(ref, cMathParser::kCompileFailed);
    EXPECT_EQ(parser.evaluate(ref), 7.0);
    EXPECT_TRUE(parser.isInteger());

    ref = parser.compile("nil + 1");
    ASSERT_NE(ref, cMathParser::kCompileFailed);
    EXPECT_EQ(parser.evaluate(ref), 0.0);
    EXPECT_TRUE(parser.evaluationFailed());
    EXPECT_FALSE(parser.lastError().empty());

    parser.setPrecision(3);
    EXPECT_EQ(parser.precision(), 3.0);
    EXPECT_TRUE(parser.runStatement("precision = 'x'"));
    EXPECT_EQ(parser.precision(), 0.0);
    // Only the base and math libraries exist.
    EXPECT_EQ(parser.evaluate(parser.compile("io")), 0.0);
    EXPECT_FALSE(parser.evaluationFailed());
    EXPECT_EQ(parser.evaluate(parser.compile("os")), 0.0);
}

}  // namespace
