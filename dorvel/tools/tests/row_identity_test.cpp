// The data page's changes reach exactly the row the user chose: rows are found by their real
// row id (whatever the table's own columns are called), by primary key, or not at all; a row
// that changed since it was read is left alone; a view changes only through its triggers.
#include "workspace_test_support.h"

#include "row_identity.h"
#include "table_data_page.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <vector>

namespace dorvel::tools::test {

using namespace dorvel::workspace::test;
namespace {

class RowIdentityTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("data.db"))), 0);
        page = std::make_unique<TTableDataPage>(*dm);
    }
    void TearDown() override
    {
        page.reset();
        if (other)
            db::CloseDatabase(other);
        WorkspaceTest::TearDown();
    }
    void show(const QString &name, db::TObjectType type = db::otTable)
    {
        page = std::make_unique<TTableDataPage>(*dm);
        db::TSQLiteFieldInfo fields;
        db::GetTableFields(dm->Connection(), QStringLiteral("main"), name, fields);
        page->SetObject(0, name, type);
        page->SetFields(fields);
        page->RefreshSet(-1);
    }
    // Focuses the row whose cell in a grid column shows text.
    void focusOn(int gridColumn, const QString &text)
    {
        for (int position = 0; position < page->RowCount(); ++position) {
            if (page->CellText(position, gridColumn) == text) {
                page->Focus(position);
                return;
            }
        }
        ADD_FAILURE() << "no row shows " << text.toStdString();
    }
    QString value(const QString &sql) const { return db::QueryValue(dm->Connection(), sql).toText(); }
    // A second connection on the same file, as another program has it.
    void execElsewhere(const QString &sql)
    {
        if (!other) {
            ASSERT_EQ(db::OpenDatabase(path(QStringLiteral("data.db")), other), SQLITE_OK);
        }
        char *error = nullptr;
        ASSERT_EQ(db::SQLite().sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
    }

    std::unique_ptr<TTableDataPage> page;
    sqlite3 *other = nullptr;
};

// Tables whose own columns take the names of the row id, and what the page addresses rows by.
struct ShadowCase {
    const char *what;
    const char *create;        // a table t holding the rows 'Anna', 'Bert', 'Carl' in column name
    TRowIdentity::TKind kind;
    const char *alias;         // the row id's name, for Kind RowId
};

TEST_F(RowIdentityTest, ColumnsCalledRowidNeverRedirectAChange)
{
    const std::vector<ShadowCase> cases = {
        {"a column rowid", "create table t(rowid int, name text); insert into t values (5,'Anna'),(5,'Bert'),(7,'Carl');",
         TRowIdentity::TKind::RowId, "_rowid_"},
        {"upper case, and _rowid_ too",
         "create table t(ROWID int, _Rowid_ int, name text); insert into t values (2,1,'Anna'),(2,1,'Bert'),(1,3,'Carl');",
         TRowIdentity::TKind::RowId, "oid"},
        {"a generated column rowid",
         "create table t(name text, rowid as (1)); insert into t(name) values ('Anna'),('Bert'),('Carl');",
         TRowIdentity::TKind::RowId, "_rowid_"},
        {"all three, with an integer primary key",
         "create table t(rowid int, _rowid_ int, oid int, name text, id integer primary key);"
         "insert into t values (1,1,1,'Anna',30),(1,1,1,'Bert',20),(1,1,1,'Carl',10);",
         TRowIdentity::TKind::Key, ""},
        {"all three, with a text primary key",
         "create table t(rowid int, _rowid_ int, oid int, name text primary key);"
         "insert into t values (1,1,1,'Anna'),(1,1,1,'Bert'),(1,1,1,'Carl');",
         TRowIdentity::TKind::Key, ""},
    };
    for (const ShadowCase &c : cases) {
        exec(QStringLiteral("drop table if exists t;") + QString::fromLatin1(c.create));
        show(QStringLiteral("t"));
        ASSERT_EQ(page->RowCount(), 3) << c.what;
        EXPECT_EQ(page->Identity().Kind(), c.kind) << c.what;
        EXPECT_EQ(page->Identity().RowIdAlias(), QLatin1String(c.alias)) << c.what;
        const int nameColumn = [&] {
            for (int column = 0; column < page->GridColumnCount(); ++column)
                if (page->GridColumn(column).fieldName == QLatin1String("name"))
                    return column;
            return -1;
        }();
        ASSERT_GE(nameColumn, 0);

        focusOn(nameColumn, QStringLiteral("Bert"));
        EXPECT_TRUE(page->SetToNull(nameColumn).ok()) << c.what;
        EXPECT_EQ(value(QStringLiteral("select group_concat(coalesce(name, '-'), ',') from (select name from t order by name)")),
                  QStringLiteral("-,Anna,Carl"))
            << c.what;
        focusOn(nameColumn, QStringLiteral("Anna"));
        EXPECT_TRUE(page->DeleteFocused().ok()) << c.what;
        EXPECT_EQ(value(QStringLiteral("select group_concat(coalesce(name, '-'), ',') from (select name from t order by name)")),
                  QStringLiteral("-,Carl"))
            << c.what;
        EXPECT_EQ(page->RowCount(), 2) << c.what;
    }
}

TEST_F(RowIdentityTest, RowsThatCannotBeToldApartAreOnlyShown)
{
    exec(QStringLiteral("create table t(rowid int, _rowid_ int, oid int, name text);"
                        "insert into t values (1,1,1,'Anna'),(1,1,1,'Anna');"));
    show(QStringLiteral("t"));
    ASSERT_EQ(page->RowCount(), 2);
    EXPECT_FALSE(page->Identity().CanChange());
    page->Focus(0);
    for (const TRowChangeResult &result : {page->SetToNull(3), page->DeleteFocused()}) {
        EXPECT_EQ(result.status, TRowChangeResult::ReadOnly);
        EXPECT_TRUE(result.message.contains(QLatin1String("cannot be told apart"))) << result.message.toStdString();
    }
    EXPECT_EQ(value(QStringLiteral("select count(*) from t where name is not null")), QStringLiteral("2"));
}

TEST_F(RowIdentityTest, ARowChangedElsewhereSinceTheReadIsLeftAlone)
{
    exec(QStringLiteral("create table m(name text, n int);"
                        "insert into m values ('m1',1),('m2',2),('m3',3),('m4',4),('m5',5);"));
    show(QStringLiteral("m"));

    // Another program deletes m2 and compacts: the row ids are numbered afresh, so the row id
    // the page holds for m3 now names m4.
    execElsewhere(QStringLiteral("delete from m where name = 'm2'; vacuum;"));
    ASSERT_EQ(value(QStringLiteral("select name from m where rowid = 3")), QStringLiteral("m4"));
    focusOn(0, QStringLiteral("m3"));
    TRowChangeResult result = page->DeleteFocused();
    EXPECT_EQ(result.status, TRowChangeResult::RowChanged);
    EXPECT_EQ(result.message, RowChangedText());
    EXPECT_EQ(value(QStringLiteral("select group_concat(name) from m")), QStringLiteral("m1,m3,m4,m5"));
    // The page was read again and shows the table as it is.
    EXPECT_EQ(page->RowCount(), 4);
    EXPECT_EQ(page->CellText(page->FocusedPosition(), 0), QStringLiteral("m4")) << "the row that holds the id now";

    // A value changed elsewhere: the row is no longer the one shown.
    focusOn(0, QStringLiteral("m5"));
    execElsewhere(QStringLiteral("update m set n = 50 where name = 'm5';"));
    result = page->SetToNull(0);
    EXPECT_EQ(result.status, TRowChangeResult::RowChanged);
    EXPECT_EQ(value(QStringLiteral("select name from m where n = 50")), QStringLiteral("m5"));
    // Read again, the row changes as asked.
    focusOn(0, QStringLiteral("m5"));
    EXPECT_TRUE(page->SetToNull(0).ok());
    EXPECT_EQ(value(QStringLiteral("select count(*) from m where name is null and n = 50")), QStringLiteral("1"));
}

TEST_F(RowIdentityTest, ATriggerThatChangesMoreOfTheRowShowsAtOnce)
{
    exec(QStringLiteral("create table t(a text, stamp int);"
                        "insert into t values ('x', 0), ('y', 0);"
                        "create trigger touch after update of a on t begin"
                        " update t set stamp = stamp + 1 where rowid = new.rowid; end;"));
    show(QStringLiteral("t"));
    focusOn(0, QStringLiteral("y"));
    ASSERT_TRUE(page->SetToNull(0).ok());
    EXPECT_TRUE(page->CellIsNull(page->FocusedPosition(), 0));
    EXPECT_EQ(page->CellText(page->FocusedPosition(), 1), QStringLiteral("1"));
    // The row's fingerprint followed: a second change is not taken for a change elsewhere.
    EXPECT_TRUE(page->SetToNull(1).ok());
}

TEST_F(RowIdentityTest, GeneratedColumnsDoNotShiftTheColumnsShown)
{
    exec(QStringLiteral("create table g(a int, b as (a * 2), c text, d as (a + 1) stored);"
                        "insert into g(a, c) values (1, 'one'), (2, 'two');"));
    show(QStringLiteral("g"));
    ASSERT_EQ(page->GridColumnCount(), 2);
    EXPECT_EQ(page->GridColumn(1).fieldName, QStringLiteral("c"));
    focusOn(1, QStringLiteral("two"));
    EXPECT_EQ(page->CellText(page->FocusedPosition(), 0), QStringLiteral("2"));
    ASSERT_TRUE(page->SetToNull(1).ok());
    EXPECT_EQ(value(QStringLiteral("select group_concat(coalesce(c, '-')) from g")), QStringLiteral("one,-"));
}

TEST_F(RowIdentityTest, AViewChangesOnlyThroughItsInsteadOfTriggers)
{
    exec(QStringLiteral("create table t(id integer primary key, name text, grp int);"
                        "insert into t values (1, 'a', 1), (2, 'b', 1), (3, 'b', 1), (4, 'c', 2);"
                        "create view v as select name, grp from t;"
                        "create trigger v_del instead of delete on v begin"
                        " delete from t where name is old.name and grp is old.grp; end;"
                        "create trigger v_upd instead of update of name on v begin"
                        " update t set name = new.name where name is old.name and grp is old.grp; end;"));
    show(QStringLiteral("v"), db::otView);
    EXPECT_EQ(page->Identity().Kind(), TRowIdentity::TKind::Key);
    focusOn(0, QStringLiteral("c"));
    EXPECT_TRUE(page->SetToNull(0).ok());
    EXPECT_EQ(value(QStringLiteral("select count(*) from t where name is null and id = 4")), QStringLiteral("1"));
    focusOn(0, QStringLiteral("a"));
    EXPECT_TRUE(page->DeleteFocused().ok());
    EXPECT_EQ(value(QStringLiteral("select group_concat(id) from t")), QStringLiteral("2,3,4"));
    // Two rows of the view hold the same values: neither can be chosen alone.
    focusOn(0, QStringLiteral("b"));
    const TRowChangeResult result = page->DeleteFocused();
    EXPECT_EQ(result.status, TRowChangeResult::NotOne);
    EXPECT_EQ(value(QStringLiteral("select group_concat(id) from t")), QStringLiteral("2,3,4"));
}

} // namespace
} // namespace dorvel::tools::test
