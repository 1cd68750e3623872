// The engine routines: running statements, query lists, values, result-code and XML texts.
#include "sql_text.h"
#include "sqlite_api.h"
#include "test_support.h"

namespace dorvel::db::test {
namespace {

// Each test opens w.db in its own temporary folder through EngineTest::open, so
// EngineTest::TearDown closes db.
class WrappersTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        open(path(QStringLiteral("w.db")));
        // kv holds five keys of five storage classes, integer, text, real, BLOB and NULL, in rowid
        // order. vals has one row whose integer 9007199254740993 is 2^53 + 1, so a read through a
        // double would lose its last digit.
        ASSERT_GE(ExecSQL(db, QStringLiteral(
            "create table kv(k, v);"
            "insert into kv values (1, 'one'), ('two', '  2  '), (3.5, 'float key'), (x'00', 'blob key'), (null, 'null key');"
            "create table vals(i integer, r real, t text, b blob, n);"
            "insert into vals values (9007199254740993, 2.5, ' \t é ünï  ', x'0102', null);")), 0)
            << LastErrorText().toStdString();
    }
};

TEST_F(WrappersTest, ExecSQLReportsChangesOrTheEngineMessage)
{
    // Four rows match because the NULL key is left out. The count is of rows written even though
    // every value stays the same.
    EXPECT_EQ(ExecSQL(db, QStringLiteral("update kv set v = v where k is not null")), 4);
    EXPECT_TRUE(LastErrorText().isEmpty());

    // -1 marks failure, and LastErrorText then holds the engine's own message.
    EXPECT_EQ(ExecSQL(db, QStringLiteral("insert into missing values (1)")), -1);
    EXPECT_EQ(LastErrorText(), QStringLiteral("no such table: missing"));

    // Several statements run in one call; the error text is cleared by the next success.
    EXPECT_EQ(ExecSQL(db, QStringLiteral("create table x(a); insert into x values (1),(2),(3);")), 3);
    EXPECT_TRUE(LastErrorText().isEmpty());
    // A null connection also gives -1.
    EXPECT_EQ(ExecSQL(nullptr, QStringLiteral("select 1")), -1);
}

TEST_F(WrappersTest, QueryToListHandlesTheThreeColumnLayouts)
{
    // The list starts with a stale entry to show that QueryToList replaces its contents and drops
    // objects attached earlier.
    QueryList list{{QStringLiteral("stale"), QStringLiteral("object")}};
    ASSERT_TRUE(QueryToList(db, QStringLiteral("select k, v from kv where typeof(k) in ('integer','text') order by rowid"),
                            list, QStringLiteral("=")));
    // With two columns and a separator, each text is column 0, the separator and column 1. The
    // value "  2  " appears as "2", so values are trimmed.
    EXPECT_EQ(Texts(list), QStringList({QStringLiteral("1=one"), QStringLiteral("two=2")}));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(list[0].object));

    // One column ignores the separator.
    ASSERT_TRUE(QueryToList(db, QStringLiteral("select v from kv order by rowid limit 2"), list, QStringLiteral("=")));
    EXPECT_EQ(Texts(list), QStringList({QStringLiteral("one"), QStringLiteral("2")}));

    // No separator: column 1's text with column 0 attached; float, BLOB and NULL keys add nothing.
    ASSERT_TRUE(QueryToList(db, QStringLiteral("select k, v from kv order by rowid"), list, QString()));
    // Of the five rows only the two with integer or text keys become items.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].text, QStringLiteral("one"));
    EXPECT_EQ(std::get<std::int64_t>(list[0].object), 1);
    EXPECT_EQ(list[1].text, QStringLiteral("2"));
    EXPECT_EQ(std::get<QString>(list[1].object), QStringLiteral("two"));

    // A large integer key is attached whole.
    ASSERT_TRUE(QueryToList(db, QStringLiteral("select 5000000000, 'big'"), list, QString()));
    EXPECT_EQ(std::get<std::int64_t>(list.at(0).object), 5000000000LL);

    // A failed query leaves the list empty rather than holding the previous items.
    EXPECT_FALSE(QueryToList(db, QStringLiteral("select nonsense from nowhere"), list, QStringLiteral("=")));
    EXPECT_TRUE(list.isEmpty());
}

// Each row reads one column, except the last: a row of several columns gives an Array of
// per-column values, with NULL again as empty text.
TEST_F(WrappersTest, QueryValueKeepsValueKindsApart)
{
    struct Case {
        const char *sql;
        SqlVariant expected;
    };
    const Case cases[] = {
        {"select i from vals", SqlVariant(std::int64_t(9007199254740993LL))},
        {"select r from vals", SqlVariant(2.5)},
        {"select t from vals", SqlVariant(QStringLiteral("é ünï"))}, // decoded and trimmed
        {"select n from vals", SqlVariant(QString())},               // NULL gives an empty text
        {"select b from vals", SqlVariant()},                        // a BLOB gives null
        {"select i from vals where 0", SqlVariant()},                // no row gives null
        {"select from nowhere", SqlVariant()},                       // no statement gives null
        {"select 1, 'a', null",
         SqlVariant(SqlVariant::Array{SqlVariant(std::int64_t(1)), SqlVariant(QStringLiteral("a")),
                                      SqlVariant(QString())})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QueryValue(db, QString::fromUtf8(c.sql)), c.expected) << c.sql;
}

TEST_F(WrappersTest, PrepareSetsSynchronousNormalAndCompilesOnlyTheFirstStatement)
{
    // synchronous is set to FULL first, so the later read shows that PrepareSQL itself switched it
    // to NORMAL, which reads back as 1.
    ASSERT_GE(ExecSQL(db, QStringLiteral("PRAGMA synchronous=FULL")), 0);
    sqlite3_stmt *stmt = nullptr;
    // Only the first statement is compiled. The drop after the semicolon never runs, as the count
    // of five rows in kv then shows.
    EXPECT_TRUE(PrepareSQL(db, QStringLiteral("select 1; drop table kv;"), stmt));
    ASSERT_NE(stmt, nullptr);
    // FinalizeSQL also resets the handle to nullptr.
    FinalizeSQL(stmt);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_EQ(QueryValue(db, QStringLiteral("PRAGMA synchronous")), SqlVariant(std::int64_t(1)));
    EXPECT_EQ(QueryValue(db, QStringLiteral("select count(*) from kv")), SqlVariant(std::int64_t(5)));

    // A statement that fails to compile still returns true with stmt left null, so a caller has to
    // check stmt as well as the result.
    EXPECT_TRUE(PrepareSQL(db, QStringLiteral("select * from nowhere"), stmt));
    EXPECT_EQ(stmt, nullptr);
}

// Opening b.db on the same handle replaces the a.db connection. The table made afterwards exists
// only in b.db, which the empty sqlite_master of a.db then confirms.
TEST_F(WrappersTest, OpenReplacesAnOpenConnection)
{
    sqlite3 *connection = nullptr;
    ASSERT_EQ(OpenDatabase(path(QStringLiteral("a.db")), connection), SQLITE_OK);
    ASSERT_EQ(OpenDatabase(path(QStringLiteral("b.db")), connection), SQLITE_OK);
    EXPECT_EQ(ExecSQL(connection, QStringLiteral("create table only_in_b(a)")), 0);
    CloseDatabase(connection);
    EXPECT_EQ(connection, nullptr);

    ASSERT_EQ(OpenDatabase(path(QStringLiteral("a.db")), connection), SQLITE_OK);
    EXPECT_EQ(QueryValue(connection, QStringLiteral("select count(*) from sqlite_master")), SqlVariant(std::int64_t(0)));
    CloseDatabase(connection);
}

// Each listed code maps to a fixed English text. For any other code the two-argument form returns
// false and leaves its output text as it was.
TEST(ResultCodeTextTest, KnownCodesAndUnknownOnesLeaveTheText)
{
    const std::pair<int, const char *> known[] = {
        {0, "Successful result"},
        {1, "SQL error or missing database"},
        {11, "The database disk image is malformed"},
        {14, "Unable to open the database file"},
        {19, "Abort due to contraint violation"},
        {26, "File opened that is not a database file"},
        {100, "sqlite_step() has another row ready"},
        {101, "sqlite_step() has finished executing"},
    };
    for (const auto &[code, text] : known)
        EXPECT_EQ(ResultCodeText(code), QString::fromLatin1(text)) << code;
    for (int code : {27, -1, 99, 102, 266}) {
        QString text = QStringLiteral("previous");
        EXPECT_FALSE(ResultCodeText(code, text)) << code;
        EXPECT_EQ(text, QStringLiteral("previous"));
    }
}

// Only a whole declared type, ignoring case, maps to an XML type. A size or modifier ("blob(10)",
// "INTEGER NOT NULL"), a different spelling ("INT") or an empty type gives "string".
TEST(XMLTypeNameTest, WholeDeclaredTypeIgnoringCase)
{
    const std::pair<const char *, const char *> cases[] = {
        {"integer", "i8"}, {"NUMERIC", "i8"}, {"bigint", "i8"}, {"SmallInt", "i8"},
        {"blob", "bin.hex"}, {"Date", "date"}, {"real", "r8"}, {"double precision", "r8"},
        {"time", "time"}, {"DATETIME", "datetime"},
        {"INT", "string"}, {"INTEGER NOT NULL", "string"}, {"VARCHAR(20)", "string"},
        {"blob(10)", "string"}, {"", "string"},
    };
    for (const auto &[declared, xml] : cases)
        EXPECT_EQ(XMLTypeName(QString::fromLatin1(declared)), QString::fromLatin1(xml)) << declared;
}

TEST_F(WrappersTest, IntegrityCheckReportsItsOwnFailure)
{
    EXPECT_EQ(IntegrityCheck(db, QStringLiteral("main")), QStringList{QStringLiteral("ok")});
    // An older failure of another routine is not what the check reports.
    EXPECT_EQ(ExecSQL(db, QStringLiteral("select * from missing")), -1);
    // The failed ExecSQL just before has left LastErrorText set, yet the check reports its own
    // error. The schema name is quoted with doubled double quotes, which is why no"such appears as
    // "no""such".
    EXPECT_EQ(IntegrityCheck(db, QStringLiteral("no\"such")), QStringList{QStringLiteral("unknown database \"no\"\"such\"")});
    // A null connection gives the text for SQLITE_MISUSE.
    EXPECT_EQ(IntegrityCheck(nullptr, QStringLiteral("main")), QStringList{ResultCodeText(SQLITE_MISUSE)});
}

struct StatementEndCase {
    const char *script;
    const char *statement; // the part up to the end StatementEnd finds
};

// StatementEnd follows the engine's notion of a complete statement, not a plain scan for
// semicolons. Quoted texts, identifiers in "", `` and [], and comments all hide semicolons. A
// trigger body ends only after END. Unfinished input runs to the end, and misspelled keywords
// still end at the semicolon.
TEST_F(WrappersTest, StatementEndIsTheEnginesCompleteStatement)
{
    const StatementEndCase cases[] = {
        {"EXPLAN DELETE FROM t; select 1;", "EXPLAN DELETE FROM t;"},
        {"select 'a;b' frm; select 1;", "select 'a;b' frm;"},
        {"select \"a;\"\";b\", `c;`, [d;] frm; x;", "select \"a;\"\";b\", `c;`, [d;] frm;"},
        {"select 1 -- ; note\n + ; x;", "select 1 -- ; note\n + ;"},
        {"select /* ; */ 1 +; x;", "select /* ; */ 1 +;"},
        {"create trigger r after insert on t begin delete frm t; insert into t values (1); end; select 1;",
         "create trigger r after insert on t begin delete frm t; insert into t values (1); end;"},
        {"select 'unclosed; select 1;", "select 'unclosed; select 1;"},
        {"select 1 from", "select 1 from"},
        {"; -- empty\n ; selec 1; x;", "; -- empty\n ; selec 1;"}, // empty statements are passed over
    };
    for (const StatementEndCase &test : cases) {
        // Two blanks are put in front and the scan starts at offset 2. This shows that
        // StatementEnd honours its start and returns an absolute position, hence script.mid(2, end
        // - 2).
        const QByteArray script = QByteArray("  ") + test.script;
        const qsizetype end = StatementEnd(QByteArrayView(script), 2);
        EXPECT_EQ(script.mid(2, end - 2), QByteArray(test.statement)) << test.script;
    }
}

// WithoutLeadingComments removes only the blanks and comments before the first token. An unclosed
// block comment gives empty text, and a lone "-" is no comment. SkipQuotedOrComment returns 7, the
// index after "'it''s'", keeping the doubled quote inside, and returns its start unchanged when
// nothing quoted begins there. NextStatementSeparator finds the semicolon after the line comment,
// the only one outside quotes and comments, and gives -1 when a quote never closes.
TEST(SqlTextTest, CommentsAndQuotedParts)
{
    EXPECT_EQ(WithoutLeadingComments(QStringLiteral(" /* a */\n-- b\n  select 1 -- c")),
              QStringLiteral("select 1 -- c"));
    EXPECT_EQ(WithoutLeadingComments(QStringLiteral("/* open")), QString());
    EXPECT_EQ(WithoutLeadingComments(QStringLiteral("- 1")), QStringLiteral("- 1"));
    const QString text = QStringLiteral("'it''s' x");
    EXPECT_EQ(SkipQuotedOrComment(QStringView(text), 0), 7);
    EXPECT_EQ(SkipQuotedOrComment(QStringView(text), 7), 7);
    EXPECT_EQ(NextStatementSeparator(QByteArrayView("a ';' [;] /*;*/ -- ;\n;b"), 0), 22);
    EXPECT_EQ(NextStatementSeparator(QByteArrayView("'a;"), 0), -1);
}

// TrimControl strips codes up to 32 at both ends (\x01, tab, CR, LF, space) but keeps U+00A0. Both
// quoting routines double their quote character inside the text.
TEST(SqlTextTest, TrimAndQuote)
{
    EXPECT_EQ(TrimControl(QStringLiteral("\x01\t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(TrimControl(QString(QChar(0x00A0)) + QStringLiteral("x")), QString(QChar(0x00A0)) + QStringLiteral("x"));
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(QuoteLiteral(QStringLiteral("it's")), QStringLiteral("'it''s'"));
}

} // namespace
} // namespace dorvel::db::test
