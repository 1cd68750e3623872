// Classification of statements by their beginning.
#include "statement_kind.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dorvel::db {
namespace {

// One table row: the statement text as a UTF-8 literal, converted to QString in the test, and the
// kind GetStatementKind must give it.
struct KindCase {
    const char *text;
    TStatementKind kind;
};

// gtest finds this overload by argument-dependent lookup in this namespace, so a failing parameter
// prints as its quoted text and not as raw struct bytes.
void PrintTo(const KindCase &c, std::ostream *out)
{
    *out << '"' << c.text << '"';
}

class StatementKindTest : public ::testing::TestWithParam<KindCase> {};

// Together the cases fix the order of the rules. Leading blanks are skipped, and a leading line
// comment decides the kind. A WITH statement is Select whatever follows it, while INTO anywhere
// after a plain select makes it Action. Empty or all-blank text is Action.
TEST_P(StatementKindTest, ClassifiesByFirstWord)
{
    const KindCase &c = GetParam();
    // The text is streamed into the message because EXPECT_EQ alone would print only the two
    // kinds.
    EXPECT_EQ(GetStatementKind(QString::fromUtf8(c.text)), c.kind) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, StatementKindTest, ::testing::Values(
    KindCase{"   \t\r\n select * from t", skSelect},
    KindCase{"select name from t", skSelect},
    KindCase{"Select 1", skSelect},
    KindCase{"select * into x from t", skAction},
    KindCase{"select 'into' from t", skAction},           // INTO inside a string still counts
    KindCase{"select * from pointInto", skAction},        // and inside a name
    KindCase{"pragma table_info(t)", skSelect},
    KindCase{"EXPLAIN QUERY PLAN select 1", skSelect},
    KindCase{"with x as (select 1) delete from t where a in x", skSelect},
    KindCase{"with x as (select 1) select * into y from x", skSelect},
    KindCase{"delete from t", skDelete},
    KindCase{"update t set a=1", skUpdate},
    KindCase{"insert into t values (1)", skInsert},
    KindCase{"replace into t values (1)", skInsert},
    KindCase{"create table t(a)", skDDL},
    KindCase{"drop view v", skDDL},
    KindCase{"alter table t add b", skDDL},
    KindCase{"analyze", skDDL},
    KindCase{"attach 'x.db' as x", skAttach},
    KindCase{"detach x", skDetach},
    KindCase{"-- a note\nselect 1", skComment},
    KindCase{"  -- leading blanks, then a comment", skComment},
    KindCase{"/* block */ select 1", skAction},           // only line comments are recognised
    KindCase{"vacuum", skAction},
    KindCase{"begin", skAction},
    KindCase{"", skAction},
    KindCase{"   ", skAction},
    KindCase{"selection", skSelect}),                     // a prefix is enough
    [](const ::testing::TestParamInfo<KindCase> &info) {
        // Each test name is built from the case's index and its kind's display name, for example
        // index 3 with skAction gives "3_Action". The index keeps the names unique where several
        // cases share a kind.
        return std::to_string(info.index) + "_" + StatementKindName(info.param.kind).toStdString();
    });

TEST(StatementKindNames, DisplayNames)
{
    EXPECT_EQ(StatementKindName(skUnknown), QStringLiteral("?"));
    EXPECT_EQ(StatementKindName(skSelect), QStringLiteral("Select"));
    EXPECT_EQ(StatementKindName(skDDL), QStringLiteral("DDL"));
    EXPECT_EQ(StatementKindName(skAction), QStringLiteral("Action"));
    EXPECT_EQ(StatementKindName(skComment), QStringLiteral("Comment"));
    // A value outside the enumerators falls back to the same "?" as skUnknown.
    EXPECT_EQ(StatementKindName(static_cast<TStatementKind>(42)), QStringLiteral("?"));
}

} // namespace
} // namespace dorvel::db
