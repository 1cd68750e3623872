// Text rules without an engine: comment removal, line splitting, column widths and alignment.
#include "number_text.h"
#include "result_buffer.h"
#include "result_layout.h"
#include "result_sink.h"
#include "sql_executor.h"
#include "workspace_test_support.h"

#include "sqlite_api.h"
#include "sqlite_library.h"

namespace dorvel::workspace::test {
namespace {

struct CommentCase {
    const char *script;
    const char *expected;
};

TEST(ScriptText, LineCommentsOutsideQuotesAndBlockCommentsAreRemoved)
{
    const CommentCase cases[] = {
        {"select 1; -- note", "select 1; "},
        {"   -- a whole line\nselect 2;", "   \nselect 2;"},                  // the line stays, empty
        {"  select 3;  ", "  select 3;  "},                                  // no "--": untouched
        {"select \"a--b\" from t -- note", "select \"a--b\" from t "},         // inside a quoted name
        {"select \"a\", \"b--c\"", "select \"a\", \"b--c\""},
        {"select \"a\"\"--\" -- note", "select \"a\"\"--\" "},                // a doubled quote stays inside
        {"select '--' as x;", "select '--' as x;"},                           // inside a string literal
        {"select 'it''s -- here' -- note", "select 'it''s -- here' "},
        {"insert into n values ('first\n-- second\nthird');", "insert into n values ('first\n-- second\nthird');"},
        {"select `a--b`, [c--d] -- note", "select `a--b`, [c--d] "},
        {"/* -- */ select 4;", "/* -- */ select 4;"},                         // inside a block comment
        {"select 5 /* it's */ -- don't\nfrom t", "select 5 /* it's */ \nfrom t"},
        {"select 6; -- \"open quote\nselect 7;", "select 6; \nselect 7;"},  // quotes in a comment count for nothing
        {"a\r\n-- x\r\nb", "a\r\n\r\nb"},
        {"select 8 -- end", "select 8 "},
    };
    for (const CommentCase &test : cases) {
        EXPECT_EQ(TSQLExecutor::RemoveLineComments(QString::fromUtf8(test.script)), QString::fromUtf8(test.expected))
            << test.script;
    }
}

TEST(ScriptText, TheSelectionRunsWhenItIsNotBlank)
{
    EXPECT_EQ(TSQLExecutor::ScriptToRun(QStringLiteral("select 1;"), QStringLiteral("select 2;")),
              QStringLiteral("select 1;"));
    EXPECT_EQ(TSQLExecutor::ScriptToRun(QStringLiteral(" \n "), QStringLiteral("select 2;")),
              QStringLiteral("select 2;"));
    EXPECT_EQ(TSQLExecutor::ScriptToRun(QString(), QStringLiteral("-- only a comment")), QString());
}

TEST(ScriptText, LinesSplitAsAStringListTakesThem)
{
    EXPECT_EQ(SplitLines(QString()), QStringList());
    EXPECT_EQ(SplitLines(QStringLiteral("a: 1\nb: 2\n\n")),
              QStringList({QStringLiteral("a: 1"), QStringLiteral("b: 2"), QString()}));
    EXPECT_EQ(SplitLines(QStringLiteral("x\r\ny\rz")),
              QStringList({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
}

struct WidthCase {
    const char *dataType;
    int size;  // first row's byte count
    const char *name;
    int expected;
};

TEST(TableLayout, ColumnWidthsFollowTheDeclaredType)
{
    const WidthCase cases[] = {
        {"varchar(5)", 26, "code", 10},      // size 5 + 1, then the type's own length
        {"char(2)", 2, "longcolumnname", 14}, // the name's length
        {"NVARCHAR(120)", 5, "Name", 121},
        {"varchar", 2, "v", 7},               // no length: the first row's size
        {"TEXT", 5, "note", 50},              // the text field default size
        {"", 0, "misc", 50},                  // no type, NULL first value
        {"INTEGER", 2, "qty", 12},
        {"REAL", 3, "price", 6},
        {"blob", 1, "pic", 6},
        {"date", 10, "day", 22},
        {"datetime", 19, "created", 25},
        {"double", 4, "amount", 20},
        {"numeric(10,2)", 4, "total", 20},    // "10,2" is no number: size 0
    };
    for (const WidthCase &test : cases) {
        db::TSQLiteField field;
        field.dataType = QString::fromUtf8(test.dataType);
        field.fieldName = QString::fromUtf8(test.name);
        field.Size = field.dataType.contains(QLatin1Char('(')) ? TResultLayout::DeclaredSize(field.dataType) : test.size;
        EXPECT_EQ(TResultLayout::ColumnWidth(field, 50), test.expected) << test.dataType;
    }
    db::TSQLiteField text;
    text.dataType = QStringLiteral("text");
    EXPECT_EQ(TResultLayout::ColumnWidth(text, 30), 30);
}

TEST(TableLayout, NumbersAlignRightAndLongValuesAreCut)
{
    for (const char *type : {"INTEGER", "real", "Float", "double precision", "numeric", "bigint"})
        EXPECT_TRUE(TResultLayout::IsNumericType(QString::fromUtf8(type))) << type;
    for (const char *type : {"text", "varchar(5)", "blob", "date", ""})
        EXPECT_FALSE(TResultLayout::IsNumericType(QString::fromUtf8(type))) << type;

    QString line;
    TResultLayout::AppendCell(line, QStringLiteral("42"), 6, true);
    TResultLayout::AppendCell(line, QStringLiteral("ab"), 6, false);
    TResultLayout::AppendCell(line, QStringLiteral("abcdefgh"), 6, false);
    TResultLayout::AppendCell(line, QStringLiteral("1234567"), 6, true);
    EXPECT_EQ(line, QStringLiteral("    42  ab      abc...  123...  "));
}

TEST(TableLayout, ARowStaysOneBufferLine)
{
    // A value with line breaks (the SQL of sqlite_master) must not add lines the executor does
    // not count: every later mark would point at the wrong line.
    QString line;
    TResultLayout::AppendCell(line, QStringLiteral("CREATE TABLE t\r\n(\n  a\r)"), 30, false);
    EXPECT_EQ(line, QStringLiteral("CREATE TABLE t (   a )").leftJustified(32));
    line.clear();
    TResultLayout::AppendCell(line, QStringLiteral("a\nbcdefgh"), 6, false);
    EXPECT_EQ(line, QStringLiteral("a b...  "));

    // A sink that is handed one line with breaks counts every line it takes.
    EXPECT_EQ(LinesOfLine(QString()), QStringList{QString()});
    EXPECT_EQ(LinesOfLine(QStringLiteral("a")), QStringList{QStringLiteral("a")});
    EXPECT_EQ(LinesOfLine(QStringLiteral("a\r\nb\rc\n")),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString()}));
    TResultBuffer buffer;
    EXPECT_EQ(buffer.UpdateResult(QStringLiteral("one\ntwo"), euaLine), 2);
    buffer.UpdateResult(QVariant(), euaSetOKStart);
    EXPECT_EQ(buffer.Marks(), (QMap<int, int>{{3, OKMarkImage}}));
}

// Rows written straight as bytes must be the very lines that FormatRow writes, for the
// values that take the byte path and for those that must go through QString.
TEST_F(ExecutorTest, ATableRowAsBytesIsTheFormattedRow)
{
    exec(QStringLiteral("create table t(a text, n int, b blob, c varchar(5), r real)"));
    const char *const values[] = {
        "'plain'", "''", "'  lead'", "'trail '", "'tab' || char(9)", "char(9) || 'x'",
        "'two' || char(10) || 'lines'", "'cr' || char(13) || char(10) || 'lf'", "'caf' || char(233)",
        "'日本語のテキスト'", "'a' || char(0) || 'b'", "null", "42", "-7.5", "x'00ff'",
        "'exactly-six'", "replace(hex(zeroblob(30)), '0', 'w')",
        "'ünïcödé long enough to be cut at fifty characters, really'",
        // UTF-8 measured in UTF-16 units: characters beyond U+FFFF count two, and a cut that
        // would split one of them takes the QString way (c is varchar(5): 10 wide, cut at 7).
        "'abcdef' || char(128512) || 'xyz'", "'abcdefg' || char(128512) || 'xyz'",
        "'ab' || char(128512, 128512, 128512, 128512)", "'ab' || char(128512, 128512, 128512, 128512) || 'c'",
        "'é' || char(8364) || 'ü long enough to be cut: ' || char(8364, 8364, 8364, 8364, 8364)",
        "' ' || char(233) || ' '", "'del' || char(127)",
        // Bytes that are no UTF-8 or that a decoder may treat specially.
        "cast(x'c328' as text)", "cast(x'c0af' as text)", "cast(x'eda080' as text)",
        "cast(x'f4908080' as text)", "cast(x'e282' as text)", "cast(x'616263ff' as text)",
        "char(65279) || 'bom'", "char(65535) || 'x'", "char(64976) || 'x'", "char(1114111)",
    };
    for (const char *value : values) {
        exec(QStringLiteral("insert into t values (%1, %1, %1, %1, %1)").arg(QString::fromUtf8(value)));
    }
    const auto &api = db::SQLite();
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(api.sqlite3_prepare_v2(dm->Connection(), "select a, n, b, c, r, a || '' from t", -1, &stmt, nullptr),
              SQLITE_OK);
    int result = api.sqlite3_step(stmt);
    TResultLayout layout(ftTable, 50);
    layout.Describe(stmt, result == SQLITE_ROW);
    int row = 0;
    for (; result == SQLITE_ROW; result = api.sqlite3_step(stmt), ++row) {
        const QByteArray expected = layout.FormatRow(stmt).toUtf8();
        QByteArray bytes("before|");
        layout.AppendTableRowUtf8(bytes, stmt);
        EXPECT_EQ(bytes, "before|" + expected) << "row " << row << ": " << values[row];
    }
    api.sqlite3_finalize(stmt);
    EXPECT_EQ(row, int(std::size(values)));
}

TEST(LineNumberMargin, WideEnoughForTheLargestLineNumber)
{
    EXPECT_EQ(LineNumberMarginText(0), QStringLiteral("000000"));
    EXPECT_EQ(LineNumberMarginText(999999), QStringLiteral("000000"));
    EXPECT_EQ(LineNumberMarginText(1000000), QStringLiteral("0000000"));
    EXPECT_EQ(LineNumberMarginText(123456789), QStringLiteral("000000000"));
}

} // namespace
} // namespace dorvel::workspace::test
