// The rows of the table window's property lists over a small table with every kind of key.
#include "table_property_rows.h"

#include "sqlite_api.h"

#include "workspace_test_support.h"

namespace dorvel::tools::test {

using namespace dorvel::workspace;
using namespace dorvel::workspace::test;
namespace {

// Fixture that attaches main.db and builds a parent/child schema for the tests below. The child
// table has an integer primary key and a foreign key whose column is written in another case
// (PARENT_ID). It also has a two-column unique constraint, a plain index and a trigger, so each
// kind of key marking appears on some column.
class TableDataPropertyRowsTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // If the base setup fails fatally, there is no workspace to attach to, so nothing else is
        // run.
        if (HasFatalFailure())
            return;
        // AttachDatabase reports success with 0.
        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("main.db"))), 0);
        exec(QStringLiteral(
            "create table parent(id integer primary key autoincrement, code text not null unique);"
            "create table child(id integer primary key, parent_id integer not null,"
            " name text default 'none' collate nocase, code text, tag text, ta text,"
            " foreign key (PARENT_ID) references parent(id) on delete cascade, unique(code, tag));"
            "create index child_name on child(name);"
            "create trigger child_stamp after insert on child begin select 1; end;"));
        // The indexes, foreign keys and fields are all read from the same connection and schema.
        // MarkKeyFields runs last because it sets the key flags on the fields from the other two
        // lists. GetTableFields takes the schema before the table, unlike the two calls above it.
        sqlite3 *connection = dm->Connection();
        db::GetTableIndexes(connection, QStringLiteral("child"), indexes, QStringLiteral("main"));
        db::GetTableForeignKeys(connection, QStringLiteral("child"), keys, QStringLiteral("main"));
        db::GetTableFields(connection, QStringLiteral("main"), QStringLiteral("child"), fields);
        MarkKeyFields(fields, keys, indexes);
    }

    // Filled once by SetUp; tests that change flags work on copies so each case starts from the
    // marked fixture.
    db::TSQLiteIndexInfo indexes;
    db::TSQLiteFKInfo keys;
    db::TSQLiteFieldInfo fields;
};

// A row as "text/image|text/image|..." with images left out where there is none.
QString rowText(const TPropertyListRow &row)
{
    QStringList cells;
    // A cell counts as imageless when images has no entry at c (value falls back to piNone) or
    // holds piNone. For example, texts {"a","b"} with images {piNone, 5} give "a|b/5".
    for (qsizetype c = 0; c < row.texts.size(); ++c)
        cells << (row.images.value(c, piNone) == piNone ? row.texts[c]
                                                         : row.texts[c] + QLatin1Char('/') + QString::number(row.images[c]));
    return cells.join(QLatin1Char('|'));
}

// One row per child column, in declaration order, each with as many texts as FieldColumns. The
// expected rows show the position, then the name in the fifth cell, the declared type, the default
// as written with its quotes, and BINARY for columns without a declared collation.
TEST_F(TableDataPropertyRowsTest, FieldRowsShowKeysConstraintsDefaultsAndCollations)
{
    const TPropertyListRows rows = FieldRows(fields);
    ASSERT_EQ(rows.size(), 6);
    const QStringList expected = {
        QStringLiteral("0|/8|||id|INTEGER||||BINARY"),
        QStringLiteral("1||/19||parent_id|INTEGER|/9|||BINARY"),
        // Any index counts for UNQ, unique or not.
        QStringLiteral("2|||/20|name|TEXT|||'none'|nocase"),
        QStringLiteral("3|||/20|code|TEXT||||BINARY"),
        QStringLiteral("4|||/20|tag|TEXT||||BINARY"),
        // "ta" is only a part of "tag", not a column of the index.
        QStringLiteral("5||||ta|TEXT||||BINARY"),
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A row shorter or longer than the column list would shift every cell after the gap, so
        // the width is checked before the text.
        EXPECT_EQ(rows[i].texts.size(), FieldColumns().size());
        EXPECT_EQ(rowText(rows[i]), expected[i]) << "field " << i;
    }
}

TEST_F(TableDataPropertyRowsTest, UNQGivesWayToPrimaryAndForeignKeys)
{
    // uniqueKey is forced onto the primary key and foreign key columns. The fourth cell stays
    // imageless on both, so those markings win over the unique one.
    db::TSQLiteFieldInfo both = fields;
    both[1].uniqueKey = true; // an indexed foreign key column
    both[0].uniqueKey = true;
    const TPropertyListRows rows = FieldRows(both);
    EXPECT_EQ(rows[0].images[3], piNone);
    EXPECT_EQ(rows[1].images[3], piNone);
    // A single default field isolates the autoIncrement flag from the fixture's columns; its
    // eighth cell must carry piCheck.
    db::TSQLiteFieldInfo autoIncrement = {db::TSQLiteField()};
    autoIncrement[0].autoIncrement = true;
    EXPECT_EQ(FieldRows(autoIncrement)[0].images[7], piCheck);
}

TEST_F(TableDataPropertyRowsTest, KeyFieldsMatchNamesIgnoringCaseAndWholeColumnsOnly)
{
    // marked starts from already-marked fields, yet parent_id, code and tag end with both flags at
    // 0. So MarkKeyFields clears earlier flags rather than adding to them. "TA" marks ta
    // regardless of case, and the list "NAME,Cod" marks name but not code, since "Cod" is only a
    // prefix.
    db::TSQLiteFieldInfo marked = fields;
    db::TSQLiteForeignKey key;
    key.refTable = QStringLiteral("parent");
    key.fromField = QStringLiteral("TA");
    db::TSQLiteFKInfo upper = {key};
    db::TSQLiteIndexInfo index = {db::TSQLiteIndex{QStringLiteral("i"), false, false, false, QStringLiteral("NAME,Cod")}};
    MarkKeyFields(marked, upper, index);
    QStringList flags;
    for (const db::TSQLiteField &field : marked)
        flags << QStringLiteral("%1:%2%3").arg(field.fieldName).arg(int(field.foreignKey)).arg(int(field.uniqueKey));
    EXPECT_EQ(flags.join(QLatin1Char(' ')), QStringLiteral("id:00 parent_id:00 name:01 code:00 tag:00 ta:10"));
}

TEST_F(TableDataPropertyRowsTest, ForeignKeyIndexAndTriggerRows)
{
    const TPropertyListRows keyRows = ForeignKeyRows(keys);
    ASSERT_EQ(keyRows.size(), 1);
    EXPECT_EQ(rowText(keyRows[0]), QStringLiteral("/19|parent|parent_id|id|NO ACTION|CASCADE|NONE"));

    QStringList indexTexts;
    for (const TPropertyListRow &row : IndexRows(indexes))
        indexTexts << rowText(row);
    // The index order from GetTableIndexes is not relied on, so the texts are sorted. The row with
    // an image in its first cell starts with '/', which sorts before '|'.
    indexTexts.sort();
    EXPECT_EQ(indexTexts.join(QLatin1Char('\n')),
              QStringLiteral("/20|sqlite_autoindex_child_1|code,tag|/9\n|child_name|name|"));

    // A hand-built index checks the images a primary-key index gets, apart from the fixture's own
    // indexes.
    db::TSQLiteIndexInfo primary = {db::TSQLiteIndex{QStringLiteral("pk"), false, true, true, QStringLiteral("a")}};
    EXPECT_EQ(rowText(IndexRows(primary)[0]), QStringLiteral("/8|pk|a|/9"));

    db::NameValueList triggers;
    dm->GetTriggerNamesEx(0, triggers);
    const TPropertyListRows triggerRows = TriggerRows(triggers);
    ASSERT_EQ(triggerRows.size(), 1);
    EXPECT_EQ(rowText(triggerRows[0]), QStringLiteral("/12|child_stamp"));
    // PageCaption pads the title with a space on each side and puts the count in parentheses.
    EXPECT_EQ(PageCaption(QStringLiteral("Fields"), 6), QStringLiteral(" Fields (6) "));
}

} // namespace
} // namespace dorvel::tools::test
