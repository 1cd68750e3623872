// Column, index and foreign-key readers and the insert statement built from columns.
#include "sqlite_api.h"
#include "test_support.h"

namespace dorvel::db::test {
namespace {

// parent has a two-column key. child has an autoincrement id, a nocase column with a default, a
// composite foreign key with actions, a sized blob, and two untyped columns whose only row holds
// 2.5 and null. Its unique constraint creates an automatic index, next to one plain column index
// and one expression index. The last table has its own name and its column names carrying both
// kinds of quote.
const char *const schemaSql =
    "create table parent(a integer, b text, primary key (a, b));"
    "create table child("
    "  id integer primary key autoincrement,"
    "  name text collate nocase not null default 'x',"
    "  pa integer, pb text,"
    "  pic blob(10),"
    "  untyped,"
    "  empty_untyped,"
    "  foreign key (pa, pb) references parent(a, b) on delete cascade on update set null,"
    "  unique (name, pa, pb));"
    "create index child_pic on child(pic);"
    "create index child_expr on child(pa + 1);"
    "insert into parent values (1, 'p');"
    "insert into child(name, pa, pb, pic, untyped, empty_untyped) values ('n', 1, 'p', x'00', 2.5, null);"
    "create table \"it's \"\"odd\"\"\"(\"col \"\"q\"\"\" text, 'single''s' integer);";

class SchemaReadersTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Each test starts with this schema in a fresh s.db, read through db.
        makeDatabase(path(QStringLiteral("s.db")), QString::fromLatin1(schemaSql));
        open(path(QStringLiteral("s.db")));
    }
};

TEST_F(SchemaReadersTest, FieldsCarryTypesKeysCollationsAndFallbacks)
{
    TSQLiteFieldInfo fields;
    // An empty schema name reads child without naming a database; only main has this table.
    GetTableFields(db, QString(), QStringLiteral("child"), fields);
    ASSERT_EQ(fields.size(), 7);

    const TSQLiteField &id = fields[0];
    EXPECT_EQ(id.fieldName, QStringLiteral("id"));
    EXPECT_EQ(id.dataType.toLower(), QStringLiteral("integer")); // the engine may upper-case it
    EXPECT_TRUE(id.primaryKey);
    EXPECT_TRUE(id.autoIncrement);
    EXPECT_EQ(id.fieldType, SQLITE_INTEGER);
    // An integer column maps to "i8".
    EXPECT_EQ(id.xmlType, QStringLiteral("i8"));

    const TSQLiteField &name = fields[1];
    EXPECT_EQ(name.collationSequence.toUpper(), QStringLiteral("NOCASE"));
    EXPECT_TRUE(name.notNull);
    EXPECT_FALSE(name.primaryKey);
    EXPECT_FALSE(name.autoIncrement);
    EXPECT_EQ(name.defaultValue, QStringLiteral("'x'"));
    // A column without COLLATE reports BINARY, the engine's default.
    EXPECT_EQ(fields[2].collationSequence, QStringLiteral("BINARY"));

    const TSQLiteField &pic = fields[4];
    EXPECT_EQ(pic.dataType, QStringLiteral("blob(10)"));
    EXPECT_TRUE(pic.isBLOB);
    EXPECT_EQ(pic.xmlType, QStringLiteral("string"));

    // No declared type: the first row's storage class names the type, NULL leaves it empty.
    EXPECT_EQ(fields[5].fieldType, SQLITE_FLOAT);
    EXPECT_EQ(fields[5].dataType, QStringLiteral("float"));
    EXPECT_EQ(fields[6].fieldType, SQLITE_NULL);
    EXPECT_TRUE(fields[6].dataType.isEmpty());
    EXPECT_FALSE(fields[6].isBLOB);

    // Composite primary key.
    GetTableFields(db, QStringLiteral("main"), QStringLiteral("parent"), fields);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_TRUE(fields[0].primaryKey);
    EXPECT_TRUE(fields[1].primaryKey);
    EXPECT_FALSE(fields[0].autoIncrement);
}

TEST_F(SchemaReadersTest, EmptyTableGivesUnknownClassAndUnknownTableGivesNothing)
{
    // e has no rows, so no storage class can be read for a.
    ASSERT_EQ(ExecSQL(db, QStringLiteral("create table e(a, b blob)")), 0);
    TSQLiteFieldInfo fields;
    GetTableFields(db, QString(), QStringLiteral("e"), fields);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].fieldType, SQLITE_NULL);
    EXPECT_TRUE(fields[0].dataType.isEmpty());
    // The declared type alone is enough to mark b as a BLOB.
    EXPECT_TRUE(fields[1].isBLOB);
    EXPECT_EQ(fields[1].xmlType, QStringLiteral("bin.hex"));

    // An unknown table leaves the list empty, so the earlier content is cleared.
    GetTableFields(db, QString(), QStringLiteral("nowhere"), fields);
    EXPECT_TRUE(fields.isEmpty());
}

// Column names are identifiers: blanks at their ends belong to them, and the column metadata is
// found under the exact name.
TEST_F(SchemaReadersTest, FieldNamesKeepTheirBlanks)
{
    ASSERT_EQ(ExecSQL(db, QStringLiteral("create table pad(\" lead\" integer primary key autoincrement, \"trail \" text)")), 0);
    TSQLiteFieldInfo fields;
    GetTableFields(db, QString(), QStringLiteral("pad"), fields);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].fieldName, QStringLiteral(" lead"));
    // The metadata is found under " lead" exactly as written, which is where autoIncrement comes
    // from.
    EXPECT_TRUE(fields[0].autoIncrement);
    EXPECT_EQ(fields[1].fieldName, QStringLiteral("trail "));
    EXPECT_EQ(fields[1].collationSequence, QStringLiteral("BINARY"));
}

TEST_F(SchemaReadersTest, FieldsOfAnAttachedTableWithTheSameName)
{
    makeDatabase(path(QStringLiteral("other.db")),
                 QStringLiteral("create table child(other_a text collate rtrim, other_b);"));
    ASSERT_EQ(ExecSQL(db, QStringLiteral("attach '%1' as other").arg(path(QStringLiteral("other.db")))), 0);
    TSQLiteFieldInfo fields;
    // The attached database's child is read, not main's: two columns and its RTRIM collation.
    GetTableFields(db, QStringLiteral("other"), QStringLiteral("child"), fields);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].fieldName, QStringLiteral("other_a"));
    EXPECT_EQ(fields[0].collationSequence.toUpper(), QStringLiteral("RTRIM"));
}

TEST_F(SchemaReadersTest, IndexesListOriginAndColumns)
{
    TSQLiteIndexInfo indexes;
    // The schema argument is left out, so the default schema is read.
    GetTableIndexes(db, QStringLiteral("child"), indexes);
    ASSERT_EQ(indexes.size(), 3);
    // index_list lists the newest index first.
    EXPECT_EQ(indexes[0].Name, QStringLiteral("child_expr"));
    // An expression has no column name, so Fields is empty.
    EXPECT_EQ(indexes[0].Fields, QStringLiteral(""));   // an expression has no column name
    EXPECT_FALSE(indexes[0].IsUnique);
    EXPECT_EQ(indexes[1].Name, QStringLiteral("child_pic"));
    EXPECT_EQ(indexes[1].Fields, QStringLiteral("pic"));
    EXPECT_FALSE(indexes[1].Unique);
    // Made from the unique constraint: its columns are joined by commas without blanks, and it is
    // unique but not primary.
    EXPECT_EQ(indexes[2].Fields, QStringLiteral("name,pa,pb"));
    EXPECT_TRUE(indexes[2].Unique);
    EXPECT_TRUE(indexes[2].IsUnique);
    EXPECT_FALSE(indexes[2].Primary);

    GetTableIndexes(db, QStringLiteral("parent"), indexes);
    ASSERT_EQ(indexes.size(), 1);
    // parent's only index comes from its primary key, so Primary is set.
    EXPECT_TRUE(indexes[0].Primary);
    EXPECT_TRUE(indexes[0].IsUnique);
    EXPECT_EQ(indexes[0].Fields, QStringLiteral("a,b"));
}

TEST_F(SchemaReadersTest, ForeignKeyOverTwoColumnsGivesTwoRecords)
{
    TSQLiteFKInfo keys;
    GetTableForeignKeys(db, QStringLiteral("child"), keys);
    // A key over two columns gives one record per column pair, each repeating the table and the
    // actions. Match reads "NONE" because no MATCH clause is declared.
    ASSERT_EQ(keys.size(), 2);
    for (const TSQLiteForeignKey &key : keys) {
        EXPECT_EQ(key.refTable, QStringLiteral("parent"));
        EXPECT_EQ(key.onDelete, QStringLiteral("CASCADE"));
        EXPECT_EQ(key.onUpdate, QStringLiteral("SET NULL"));
        EXPECT_EQ(key.Match, QStringLiteral("NONE"));
    }
    EXPECT_EQ(keys[0].fromField, QStringLiteral("pa"));
    EXPECT_EQ(keys[0].toField, QStringLiteral("a"));
    EXPECT_EQ(keys[1].fromField, QStringLiteral("pb"));
    EXPECT_EQ(keys[1].toField, QStringLiteral("b"));
}

TEST_F(SchemaReadersTest, NamesWithQuotesAreFoundAndQuotedInInserts)
{
    const QString table = QStringLiteral("it's \"odd\"");
    TSQLiteFieldInfo fields;
    QString sql;
    // With reread true, fields is filled from the table rather than taken as given.
    BuildInsertSQL(db, QString(), table, sql, true, fields);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].fieldName, QStringLiteral("col \"q\""));
    EXPECT_EQ(fields[1].fieldName, QStringLiteral("single's"));
    // The schema defaults to "main" in the statement. Every name is double-quoted with inner
    // double quotes doubled, while the single quote is left as it is.
    EXPECT_EQ(sql, QStringLiteral(
        "insert into \"main\".\"it's \"\"odd\"\"\" (\"col \"\"q\"\"\",\"single's\") values (%s);"));

    // The statement works once the caller puts in the values.
    const QString filled = QString(sql).replace(QStringLiteral("%s"), QStringLiteral("'v', 7"));
    // One row is inserted.
    EXPECT_EQ(ExecSQL(db, filled), 1) << LastErrorText().toStdString();

    // Without reread the given fields are used as they are.
    TSQLiteFieldInfo given(1);
    // A one-field list with only the name set.
    given[0].fieldName = QStringLiteral("only");
    // With reread false the table is not read, so "aux" and "t" need not exist; the given field
    // goes in as it is.
    BuildInsertSQL(db, QStringLiteral("aux"), QStringLiteral("t"), sql, false, given);
    EXPECT_EQ(sql, QStringLiteral("insert into \"aux\".\"t\" (\"only\") values (%s);"));
}

} // namespace
} // namespace dorvel::db::test
