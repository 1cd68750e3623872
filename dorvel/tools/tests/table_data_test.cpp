// The table window's data page: reading rows into the arena, cell texts, sorting by declared
// type, focus after the row operations, and Set to NULL, Delete and Empty reaching exactly the
// row the user chose.
#include "workspace_test_support.h"

#include "table_data.h"
#include "table_data_model.h"
#include "table_data_page.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"

#include <QFile>
#include <QPersistentModelIndex>

#include <vector>

namespace dorvel::tools::test {

using namespace dorvel::workspace;
using namespace dorvel::workspace::test;
namespace {

class TableDataTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("data.db"))), 0);
        page = std::make_unique<TTableDataPage>(*dm);
        page->SetLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        page.reset();
        WorkspaceTest::TearDown();
    }

    // Shows an object of the main database as the window does: its fields, then the rows.
    int show(const QString &name, std::int64_t rowId = -1, db::TObjectType type = db::otTable)
    {
        db::TSQLiteFieldInfo fields;
        db::GetTableFields(dm->Connection(), QStringLiteral("main"), name, fields);
        page->SetObject(0, name, type);
        page->SetFields(fields);
        return page->RefreshSet(rowId);
    }
    // The texts of one grid column from top to bottom.
    QStringList column(int gridColumn) const
    {
        QStringList texts;
        for (int position = 0; position < page->RowCount(); ++position)
            texts << page->CellText(position, gridColumn);
        return texts;
    }
    db::SqlVariant value(const QString &sql) const { return db::QueryValue(dm->Connection(), sql); }

    std::unique_ptr<TTableDataPage> page;
};

TEST_F(TableDataTest, CellsKeepNullApartFromEmptyTextAndShowOnlyTheSizeOfBlobs)
{
    exec(QStringLiteral(
        "create table t(id integer primary key, name text, data Blob, picture varchar(9));"
        "insert into t values (1, '', zeroblob(0), x'4142');"
        "insert into t values (2, null, null, null);"
        "insert into t values (3, ' x ', randomblob(1234), 'p');"
        "insert into t values (4, 'Zoë', 'abc', 7);"));
    EXPECT_EQ(show(QStringLiteral("t")), 0);
    ASSERT_EQ(page->RowCount(), 4);
    EXPECT_EQ(page->ResultColumnCount(), 5); // rowid and the four fields
    EXPECT_EQ(page->GridColumnCount(), 4);

    EXPECT_EQ(column(1), QStringList({"", "", " x ", "Zoë"}));
    EXPECT_FALSE(page->CellIsNull(0, 1));
    EXPECT_TRUE(page->CellIsNull(1, 1));
    // A BLOB-typed column shows sizes ("Blob" counts, case ignored); a text value has its size too.
    EXPECT_EQ(column(2), QStringList({"(blob)", "(blob)", "(BLOB - 1,234 B)", "(BLOB - 3 B)"}));
    EXPECT_TRUE(page->CellIsNull(1, 2));
    EXPECT_FALSE(page->CellIsNull(0, 2));
    // A BLOB in a column that is not BLOB-typed shows as text.
    EXPECT_EQ(column(3), QStringList({"AB", "", "p", "7"}));

    page->SetLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(page->CellText(2, 2), QStringLiteral("(BLOB - 1.234 B)"));

    // The record editor's values: the size without separators, NULL marked.
    page->Focus(2);
    db::TSQLiteFieldInfo fields = page->Fields();
    page->FillFocusedValues(fields);
    EXPECT_EQ(fields[2].Value, QStringLiteral("(BLOB - 1234 B)"));
    EXPECT_FALSE(fields[2].isNull);
    page->Focus(1);
    page->FillFocusedValues(fields);
    EXPECT_EQ(fields[1].Value, QString());
    EXPECT_TRUE(fields[1].isNull);
    EXPECT_EQ(fields[2].Value, QStringLiteral("(blob)"));
    EXPECT_TRUE(fields[2].isNull);
    EXPECT_EQ(page->StatusText(), QStringLiteral("Count: 4   RecNo: 2"));
}

// Ascending order of one column by its declared type; rows that compare equal keep read order.
struct SortCase {
    const char *declaredType;
    QStringList values; // SQL literals, inserted in this order
    QStringList ascending; // the grid's texts after sorting ascending
    QLocale locale = QLocale::c();
};

TEST_F(TableDataTest, ColumnsSortByTheirDeclaredType)
{
    const std::vector<SortCase> cases = {
        // 64-bit integers: 5,000,000,000 is no 0; NULL and texts that are no integer read as 0.
        {"INTEGER", {"5000000000", "-3", "0", "null", "42", "'7'", "'x'", "-9000000000"},
         {"-9000000000", "-3", "0", "", "x", "7", "42", "5000000000"}},
        {"bigint", {"9223372036854775807", "-9223372036854775808", "1"},
         {"-9223372036854775808", "1", "9223372036854775807"}},
        // "int" is found inside POINT.
        {"POINT", {"10", "9", "100"}, {"9", "10", "100"}},
        {"float", {"10.25", "'1.5'", "'-2e3'", "'abc'"}, {"-2000.0", "abc", "1.5", "10.25"}},
        {"NUMERIC(10,2)", {"'10.5'", "'9.25'"}, {"9.25", "10.5"}},
        {"Real", {"2.5", "-0.5"}, {"-0.5", "2.5"}},
        {"double precision", {"1e10", "2.0"}, {"2.0", "10000000000.0"}},
        {"text", {"'b'", "'B'", "'a'", "'10'", "'9'", "null"}, {"", "10", "9", "B", "a", "b"}},
        {"varchar(20)", {"'b'", "'B'", "'a'", "'10'", "'9'"}, {"10", "9", "a", "b", "B"},
         QLocale(QLocale::English, QLocale::UnitedStates)},
        {"", {"'éa'", "'eb'", "'ea'"}, {"ea", "eb", "éa"}},
        // Texts that agree far beyond the first bytes of their sort keys, differing only in
        // case at the end; equal texts keep read order.
        {"text", {"'Item 0000000000000000000000 lorem B'", "'Item 0000000000000000000000 lorem a'",
                  "'Item 0000000000000000000000 lorem b'", "'Item 0000000000000000000000 lorem a'"},
         {"Item 0000000000000000000000 lorem a", "Item 0000000000000000000000 lorem a",
          "Item 0000000000000000000000 lorem b", "Item 0000000000000000000000 lorem B"},
         QLocale(QLocale::English, QLocale::UnitedStates)},
        {"text", {"'Zebra'", "'Äpfel'", "'Apfel'", "'Bär'"}, {"Apfel", "Äpfel", "Bär", "Zebra"},
         QLocale(QLocale::German, QLocale::Germany)},
        // Bytes that are no UTF-8 read as U+FFFD, which collates after the letters.
        {"text", {"cast(x'ff62' as text)", "'a'", "'c'"}, {"a", "c", "\uFFFDb"},
         QLocale(QLocale::English, QLocale::UnitedStates)},
    };
    int number = 0;
    for (const SortCase &sortCase : cases) {
        const QString table = QStringLiteral("sort%1").arg(++number);
        exec(QStringLiteral("create table %1(value %2);").arg(table, QLatin1String(sortCase.declaredType)));
        for (const QString &literal : sortCase.values)
            exec(QStringLiteral("insert into %1 values (%2);").arg(table, literal));
        page = std::make_unique<TTableDataPage>(*dm);
        page->SetLocale(sortCase.locale);
        show(table);
        page->Sort(0, true);
        EXPECT_EQ(column(0), sortCase.ascending) << sortCase.declaredType;
    }
}

TEST_F(TableDataTest, DescendingSortKeepsTiesAndTheFocusedRowAndSurvivesARead)
{
    exec(QStringLiteral("create table t(n int, s text);"
                        "insert into t values (2, 'a'), (1, 'b'), (2, 'c'), (3, 'd');"));
    show(QStringLiteral("t"));
    page->Focus(1); // n = 1
    page->Sort(0, false);
    EXPECT_EQ(column(1), QStringList({"d", "a", "c", "b"}));
    EXPECT_EQ(page->FocusedPosition(), 3);
    EXPECT_EQ(page->FRowID, 2);
    // A read keeps the sort and focuses by rowid in the sorted grid.
    EXPECT_EQ(page->RefreshSet(page->FRowID), 3);
    EXPECT_EQ(column(1), QStringList({"d", "a", "c", "b"}));
    EXPECT_EQ(page->RefreshSet(-2), 3);
    EXPECT_EQ(page->CellText(3, 1), QStringLiteral("b"));
}

TEST_F(TableDataTest, AViewWithoutRowidsFocusesByRowNumber)
{
    exec(QStringLiteral("create table t(id integer primary key, name text);"
                        "insert into t values (10, 'a'), (20, 'b'), (30, 'c');"
                        "create view v as select name from t;"));
    EXPECT_EQ(show(QStringLiteral("v"), 2, db::otView), -1) << "a view's rows have no row id";
    page->Focus(1);
    ASSERT_EQ(page->RowCount(), 3);
    EXPECT_EQ(page->ResultColumnCount(), 1);
    EXPECT_EQ(column(0), QStringList({"a", "b", "c"}));
    EXPECT_EQ(page->FRowID, 2);
    EXPECT_EQ(page->StatusText(), QStringLiteral("Count: 3   RecNo: 2"));
    // A view without INSTEAD OF triggers is only shown.
    const TRowChangeResult result = page->SetToNull(0);
    EXPECT_EQ(result.status, TRowChangeResult::ReadOnly);
    EXPECT_EQ(result.message, QStringLiteral("The rows of a view cannot be changed: it has no INSTEAD OF trigger."));
    EXPECT_EQ(page->CellText(1, 0), QStringLiteral("b"));
}

TEST_F(TableDataTest, ATableWithoutRowidShowsItsRowsAndChangesThemByPrimaryKey)
{
    exec(QStringLiteral("create table w(\"k 1\" text, v int, k2 real, primary key(k2, \"k 1\")) without rowid;"
                        "insert into w values ('a', 1, 0.1), ('b', 2, 0.1), ('a', 3, 0.30000000000000004);"));
    EXPECT_EQ(show(QStringLiteral("w")), 0);
    ASSERT_EQ(page->RowCount(), 3);
    EXPECT_EQ(page->Identity().Kind(), TRowIdentity::TKind::Key);
    EXPECT_EQ(page->Identity().KeyColumns(), QStringList({"k2", "k 1"}));
    EXPECT_EQ(page->StatusText(), QStringLiteral("Count: 3   RecNo: 1")) << "the position: there is no row id";

    // The key's REAL is matched exactly, not by its 15-digit text.
    const int third = [&] {
        for (int position = 0; position < page->RowCount(); ++position)
            if (page->CellText(position, 1) == QLatin1String("3"))
                return position;
        return -1;
    }();
    ASSERT_GE(third, 0);
    page->Focus(third);
    EXPECT_TRUE(page->SetToNull(1).ok());
    EXPECT_TRUE(page->CellIsNull(page->FocusedPosition(), 1));
    EXPECT_EQ(value(QStringLiteral("select group_concat(coalesce(v, 'null')) from (select v from w order by v)")),
              db::SqlVariant(QStringLiteral("null,1,2")));
    EXPECT_TRUE(page->DeleteFocused().ok());
    EXPECT_EQ(value(QStringLiteral("select group_concat(v) from (select v from w order by v)")),
              db::SqlVariant(QStringLiteral("1,2")));
    EXPECT_EQ(page->RowCount(), 2);
}

// A table whose pages are damaged cannot be read: the data page stays empty, as for any
// failing read, but its status tells why instead of passing for an empty table.
TEST_F(TableDataTest, ADamagedTableSaysWhyItsDataPageIsEmpty)
{
    exec(QStringLiteral("create table t(a integer primary key, b text);"
                        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000)"
                        " insert into t select i, printf('row %04d of the table to be damaged', i) from n;"));
    const qint64 pageSize = value(QStringLiteral("pragma page_size")).integer();
    const qint64 root = value(QStringLiteral("select rootpage from sqlite_master where name = 't'")).integer();
    const qint64 pages = value(QStringLiteral("pragma page_count")).integer();
    ASSERT_GT(pages, root + 2) << "the rows fill several pages";
    dm->DetachAll();

    struct Case {
        const char *what;
        qint64 page; // counted from 1
    };
    const Case cases[] = {{"the root page", root}, {"the last leaf page", pages}};
    const QByteArray original = [&] {
        QFile file(path(QStringLiteral("data.db")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    for (const Case &c : cases) {
        QByteArray damaged = original;
        damaged.replace((c.page - 1) * pageSize, pageSize, QByteArray(pageSize, char(0xEE)));
        QFile file(path(QStringLiteral("data.db")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("data.db"))), 0) << c.what;

        show(QStringLiteral("t"));
        EXPECT_EQ(page->RowCount(), 0) << c.what;
        EXPECT_EQ(page->StatusText(), QStringLiteral("Count: 0   Rows not read: database disk image is malformed"))
            << c.what;
        dm->DetachAll();
    }
    // A table read again after a failure has no message left.
    QFile file(path(QStringLiteral("data.db")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(original);
    file.close();
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("data.db"))), 0);
    show(QStringLiteral("t"));
    EXPECT_EQ(page->RowCount(), 2000);
    EXPECT_EQ(page->StatusText(), QStringLiteral("Count: 2000   RecNo: 1"));
}

TEST_F(TableDataTest, SetToNullAndDeleteQuoteOddNamesAndAimAtTheFocusedRowid)
{
    // Quotes, a blank and "%1" in the names: the statements must keep them intact.
    exec(QStringLiteral("create table \"my \"\"odd\"\" %1 table\"(\"the \"\"name\"\"\" text, \"a b %1\" int);"
                        "insert into \"my \"\"odd\"\" %1 table\"(rowid, \"the \"\"name\"\"\", \"a b %1\")"
                        " values (5, 'x', 1), (6, 'y', 2), (7, 'z', 3);"));
    const QString name = QStringLiteral("my \"odd\" %1 table");
    show(name, 6);
    EXPECT_EQ(page->TableName(), QStringLiteral("\"main\".\"my \"\"odd\"\" %1 table\""));
    EXPECT_EQ(SetNullStatement(page->Identity(), QStringLiteral("a b %1")),
              QStringLiteral("update \"main\".\"my \"\"odd\"\" %1 table\" set \"a b %1\"=null where rowid=?1"));
    EXPECT_EQ(DeleteRowStatement(page->Identity()),
              QStringLiteral("delete from \"main\".\"my \"\"odd\"\" %1 table\" where rowid=?1"));
    EXPECT_EQ(EmptyTableStatement(page->TableName()),
              QStringLiteral("delete from \"main\".\"my \"\"odd\"\" %1 table\";"));

    ASSERT_EQ(page->FocusedPosition(), 1);
    EXPECT_TRUE(page->SetToNull(1).ok());
    EXPECT_TRUE(page->CellIsNull(1, 1));
    EXPECT_EQ(page->CellText(1, 1), QString());
    const QString table = QStringLiteral("\"my \"\"odd\"\" %1 table\"");
    EXPECT_EQ(value(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where \"a b %1\" is null")),
              db::SqlVariant(std::int64_t(1)));
    EXPECT_EQ(value(QStringLiteral("select rowid from ") + table + QStringLiteral(" where \"a b %1\" is null")),
              db::SqlVariant(std::int64_t(6)));

    EXPECT_TRUE(page->SetToNull(0).ok());
    EXPECT_TRUE(page->DeleteFocused().ok());
    EXPECT_EQ(value(QStringLiteral("select group_concat(rowid) from ") + table),
              db::SqlVariant(QStringLiteral("5,7")));
    EXPECT_EQ(page->RowCount(), 2);
    EXPECT_EQ(page->FRowID, 7);

    page->EmptyTable();
    EXPECT_EQ(value(QStringLiteral("select count(*) from ") + table), db::SqlVariant(std::int64_t(0)));
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_EQ(page->FocusedPosition(), -1);
}

// Where the focus goes after Delete: the row that followed, else the one before, else none.
struct DeleteCase {
    int rows;
    int focused;
    int expectedPosition;
    std::int64_t expectedRowId;
};

TEST_F(TableDataTest, FocusAfterDeleteGoesToTheNextRowElseThePreviousOne)
{
    const std::vector<DeleteCase> cases = {
        {3, 2, 1, 2},   // the last row: the previous one
        {1, 0, -1, -1}, // the only row: nothing
        {3, 0, 0, 2},   // the first row: the one that followed it
        {3, 1, 1, 3},   // a middle row: the one that followed it
    };
    for (const DeleteCase &deleteCase : cases) {
        exec(QStringLiteral("drop table if exists t; create table t(s text);"));
        for (int row = 1; row <= deleteCase.rows; ++row)
            exec(QStringLiteral("insert into t values ('row %1');").arg(row));
        show(QStringLiteral("t"));
        page->Focus(deleteCase.focused);
        EXPECT_TRUE(page->DeleteFocused().ok());
        EXPECT_EQ(page->FocusedPosition(), deleteCase.expectedPosition) << deleteCase.rows << deleteCase.focused;
        EXPECT_EQ(page->FRowID, deleteCase.expectedRowId) << deleteCase.rows << deleteCase.focused;
        EXPECT_EQ(page->RowCount(), deleteCase.rows - 1);
    }
}

TEST_F(TableDataTest, ReadingFocusesTheLastTheFirstOrTheRowWithTheRowid)
{
    exec(QStringLiteral("create table t(s text); insert into t(rowid, s) values (4, 'a'), (8, 'b'), (9, 'c');"));
    EXPECT_EQ(show(QStringLiteral("t"), -2), 2);
    EXPECT_EQ(page->StatusText(), QStringLiteral("Count: 3   RecNo: 9"));
    EXPECT_EQ(page->RefreshSet(-1), 0);
    EXPECT_EQ(page->RefreshSet(-7), 0);
    EXPECT_EQ(page->RefreshSet(8), 1);
    EXPECT_EQ(page->RefreshSet(5), -1);
    EXPECT_EQ(page->FRowID, -1);
    EXPECT_EQ(page->StatusText(), QStringLiteral("Count: 3"));
    // Without a focused row nothing is set to NULL, not even a row whose rowid is -1.
    EXPECT_FALSE(page->SetToNull(0).ok());
}

TEST_F(TableDataTest, ManyRowsAndOneHugeRowReadBackIntact)
{
    // Enough rows for several text chunks and two directory blocks, and a row of 2 MB that
    // gets a chunk of its own.
    exec(QStringLiteral("create table t(id integer primary key, s text, n real);"
                        "insert into t with recursive c(x) as (select 1 union all select x + 1 from c where x < 300000)"
                        " select x, 'text ' || x, case when x % 7 = 0 then null else x * 0.5 end from c;"
                        "update t set s = replace(hex(zeroblob(1000000)), '0', 'w') where id = 150000;"));
    show(QStringLiteral("t"));
    ASSERT_EQ(page->RowCount(), 300000);
    for (int row : {0, 1, 149998, 149999, 150000, 174761, 174762, 299999}) {
        const int id = row + 1;
        EXPECT_EQ(page->CellText(row, 0), QString::number(id));
        if (id == 150000)
            EXPECT_EQ(page->CellText(row, 1), QString(2000000, QLatin1Char('w')));
        else
            EXPECT_EQ(page->CellText(row, 1), QStringLiteral("text %1").arg(id));
        EXPECT_EQ(page->CellIsNull(row, 2), id % 7 == 0) << id;
    }
    page->Sort(2, false);
    EXPECT_EQ(page->CellText(0, 2), QStringLiteral("150000.0"));
    EXPECT_TRUE(page->CellIsNull(299999, 2));
}

TEST_F(TableDataTest, TheModelShowsCellsAndKeepsTheCurrentRowThroughASort)
{
    exec(QStringLiteral("create table t(id integer primary key, n int not null, data blob);"
                        "insert into t values (1, 30, null), (2, 10, x'00'), (3, 20, null);"));
    db::TSQLiteFieldInfo fields;
    db::GetTableFields(dm->Connection(), QStringLiteral("main"), QStringLiteral("t"), fields);
    page->SetObject(0, QStringLiteral("t"));
    page->SetFields(fields);
    TTableDataModel model(*page);
    EXPECT_EQ(model.RefreshSet(TRowFocus{}), 0);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("n"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, TTableDataModel::DeclaredTypeRole).toString().toLower(),
              QStringLiteral("blob"));
    EXPECT_TRUE(model.headerData(0, Qt::Horizontal, TTableDataModel::PrimaryKeyRole).toBool());
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("(BLOB - 1 B)"));
    EXPECT_TRUE(model.data(model.index(0, 2), TTableDataModel::CellIsNullRole).toBool());
    EXPECT_EQ(model.data(model.index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(242, 255, 229));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::BackgroundRole).isValid());

    const QPersistentModelIndex current = model.index(0, 1); // n = 30
    model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("10"));
    EXPECT_EQ(current.row(), 2);
    EXPECT_EQ(current.data().toString(), QStringLiteral("30"));
}

} // namespace
} // namespace dorvel::tools::test
