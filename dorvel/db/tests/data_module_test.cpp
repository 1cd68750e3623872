// The data module: open, attach and detach, name lists with counts, DDL, history.
#include "dm_dorv_main.h"
#include "open_handles.h"
#include "sqlite_api.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dorvel::db::test {
namespace {

// Fixture that builds a fresh data module for each test. The test folder, with a trailing slash,
// is passed in as the module's data folder, which is where the history file is read from.
class DataModuleTest : public EngineTest {
protected:
    // Names of the attached databases in index order, as GetDatabase reports them. DatabaseCount
    // is unsigned, hence the cast to int.
    QStringList aliases() const
    {
        QStringList names;
        for (unsigned i = 0; i < dm->DatabaseCount(); ++i)
            names << dm->GetDatabase(int(i)).Name;
        return names;
    }
    void SetUp() override
    {
        EngineTest::SetUp();
        // folder comes from the base fixture, so the base SetUp must run first.
        dm = std::make_unique<Tdm_dorv_Main>(folder.path() + QLatin1Char('/'));
    }
    void TearDown() override
    {
        // The module, and with it its connection, goes before the base fixture tears down.
        dm.reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<Tdm_dorv_Main> dm;
};

TEST_F(DataModuleTest, EngineIsBoundAndHistoryStartsEmpty)
{
    EXPECT_TRUE(dm->EngineReady());
    EXPECT_TRUE(dm->SQLHistoryBuffer.isEmpty());
    EXPECT_EQ(dm->Connection(), nullptr);
    EXPECT_EQ(dm->DatabaseCount(), 0u);
}

TEST_F(DataModuleTest, HistoryIsLoadedFromTheDataFolder)
{
    QFile file(path(QStringLiteral("Dorvel.shf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file mixes CRLF and LF line endings and holds a non-ASCII character. The buffer must end
    // up with one entry per line, both kinds of line ending stripped, and the text read as UTF-8.
    file.write("--[new]\r\nselect 2\r\n--[old]\nselect 'é'\n");
    file.close();
    // A second module is built because history is read at construction, and the fixture's module
    // was created before this file existed.
    Tdm_dorv_Main module(folder.path() + QLatin1Char('/'));
    EXPECT_EQ(module.SQLHistoryBuffer,
              QStringList({QStringLiteral("--[new]"), QStringLiteral("select 2"), QStringLiteral("--[old]"),
                           QStringLiteral("select 'é'")}));
}

TEST_F(DataModuleTest, OpenThenAttachWithAliasesFromFileNames)
{
    const QString mainFile = path(QStringLiteral("main file.db"));
    // The first file opened becomes main and is created if it does not exist; later files are
    // attached to it.
    ASSERT_EQ(dm->AttachDatabase(mainFile), 0);
    EXPECT_TRUE(QFileInfo(mainFile).isFile()); // a missing file is created

    // The names hold extra dots, a blank, both kinds of quote, and no extension, to exercise how
    // aliases are derived.
    for (const char *name : {"my.data.db", "with blank.sqlite", "it's \"quoted\".db3", "noext"})
        makeDatabase(path(QString::fromUtf8(name)), QStringLiteral("create table t(a)"));
    for (const char *name : {"my.data.db", "with blank.sqlite", "it's \"quoted\".db3", "noext"})
        EXPECT_EQ(dm->AttachDatabase(path(QString::fromUtf8(name))), 0) << name;

    // An alias is the file name without its last extension: "my.data.db" gives "my.data", and
    // "noext" stays as it is. The first database is listed as main, not under its file name.
    EXPECT_EQ(aliases(), QStringList({QStringLiteral("main"), QStringLiteral("my.data"),
                                      QStringLiteral("with blank"), QStringLiteral("it's \"quoted\""),
                                      QStringLiteral("noext")}));
    // main's file name is reported as an absolute path.
    EXPECT_EQ(dm->GetDatabase(0).FileName, QFileInfo(mainFile).absoluteFilePath());
    EXPECT_EQ(dm->GetDatabase(3).FileName, path(QStringLiteral("it's \"quoted\".db3")));
    // Both parts are wrapped in double quotes, with each inner double quote doubled and single
    // quotes left alone. Example: the alias it's "quoted" becomes "it's ""quoted""".
    EXPECT_EQ(dm->GetTableName(3, QStringLiteral("t\"x")),
              QStringLiteral("\"it's \"\"quoted\"\"\".\"t\"\"x\""));

    // The same file again: the alias is in use, the list stays as it was.
    EXPECT_EQ(dm->AttachDatabase(path(QStringLiteral("my.data.db"))), SQLITE_ERROR);
    // The refused attach leaves all five entries in place.
    EXPECT_EQ(dm->DatabaseCount(), 5u);

    // An empty name refreshes the list and leaves no hidden schema behind.
    dm->AttachDatabase(QString());
    dm->AttachDatabase(QString());
    EXPECT_EQ(dm->DatabaseCount(), 5u);
    EXPECT_EQ(QueryValue(dm->Connection(), QStringLiteral("select count(*) from pragma_database_list")),
              SqlVariant(std::int64_t(5)));

    // Detaching index 3 shifts the later entries down, so noext moves from 4 to 3.
    dm->DetachDatabase(3);
    EXPECT_EQ(aliases(), QStringList({QStringLiteral("main"), QStringLiteral("my.data"),
                                      QStringLiteral("with blank"), QStringLiteral("noext")}));
    // Windows find their database again by alias; the engine ignores the case of aliases.
    EXPECT_EQ(dm->IndexOfDatabase(QStringLiteral("NoExt")), 3);
    EXPECT_EQ(dm->IndexOfDatabase(QStringLiteral("main")), 0);
    // The detached alias is no longer found, which gives -1.
    EXPECT_EQ(dm->IndexOfDatabase(QStringLiteral("it's \"quoted\"")), -1);
    // Detaching main, index 0, closes the whole connection, not just that one database.
    dm->DetachDatabase(0);
    EXPECT_EQ(dm->DatabaseCount(), 0u);
    EXPECT_EQ(dm->Connection(), nullptr);
}

TEST_F(DataModuleTest, NotADatabaseGivesElevenAndLeavesNothingOpen)
{
    const QString junk = path(QStringLiteral("junk.db"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of a single letter form no valid database header, so the engine rejects the file.
    file.write(QByteArray(4096, 'j'));
    file.close();

    // As the first database, the failure is reported as SQLITE_CORRUPT and no connection is kept.
    EXPECT_EQ(dm->AttachDatabase(junk), SQLITE_CORRUPT);
    EXPECT_EQ(dm->Connection(), nullptr);
    EXPECT_EQ(dm->DatabaseCount(), 0u);

    // Attached to an open connection it fails in the engine and the main database stays.
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("good.db"))), 0);
    // When attached on top of a working main, only a nonzero code is expected, and the list keeps
    // main alone.
    EXPECT_NE(dm->AttachDatabase(junk), 0);
    EXPECT_EQ(aliases(), QStringList({QStringLiteral("main")}));
}

TEST_F(DataModuleTest, OpenFailuresKeepTheEngineCode)
{
    // A folder that does not exist cannot be created by the engine: its own code is reported.
    EXPECT_EQ(dm->AttachDatabase(path(QStringLiteral("no/such/folder/x.db"))), SQLITE_CANTOPEN);
    // SQLITE_CANTOPEN is passed on unchanged, and again nothing stays open.
    EXPECT_EQ(dm->Connection(), nullptr);
    // An empty name with nothing open opens a temporary database that lists no file.
    EXPECT_EQ(dm->AttachDatabase(QString()), SQLITE_CORRUPT);
    EXPECT_EQ(dm->Connection(), nullptr);
}

TEST_F(DataModuleTest, NameListsOfTheSampleDatabase)
{
    // A writable copy is needed because the test adds views and triggers to it.
    const QString chinook = copyChinook();
    ASSERT_EQ(dm->AttachDatabase(chinook), 0);
    // "broken" is a view left pointing at a dropped table, so counting its rows fails. The view
    // "Big 'Invoices'" has a name that needs quoting.
    ASSERT_GE(ExecSQL(dm->Connection(), QStringLiteral(
        "create view \"Big 'Invoices'\" as select * from Invoice where Total > 15;"
        "create trigger trg_audit after update on Invoice begin select 1; end;"
        "create trigger \"a=b\" after insert on \"Track\" begin select 1; end;"
        "create table gone(a); create view broken as select * from gone; drop table gone;")), 0)
        << LastErrorText().toStdString();

    NameValueList list;
    dm->GetTableNamesEx(0, list);
    // Eleven tables, sorted by name, each paired with its row count as text.
    ASSERT_EQ(list.size(), 11);
    EXPECT_EQ(list.first(), (NameValueItem{QStringLiteral("Album"), QStringLiteral("347")}));
    // text() joins the name and the value with "=".
    EXPECT_EQ(list.first().text(), QStringLiteral("Album=347"));
    EXPECT_EQ(list[6], (NameValueItem{QStringLiteral("InvoiceLine"), QStringLiteral("2240")}));
    EXPECT_EQ(list.last(), (NameValueItem{QStringLiteral("Track"), QStringLiteral("3503")}));

    dm->GetViewNamesEx(0, list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QStringLiteral("Big 'Invoices'"));
    // A view's value is its row count, compared here with the same count queried directly.
    EXPECT_EQ(list[0].value, QueryValue(dm->Connection(),
        QStringLiteral("select count(*) from Invoice where Total > 15")).toText());
    // When the count query fails, the value is "0" rather than an error.
    EXPECT_EQ(list[1], (NameValueItem{QStringLiteral("broken"), QStringLiteral("0")})); // count fails

    dm->GetTriggerNamesEx(0, list);
    // For triggers the value is the table the trigger fires on. The list is sorted by name, and
    // "a=b" keeps its "=".
    EXPECT_EQ(list, (NameValueList{{QStringLiteral("a=b"), QStringLiteral("Track")},
                                   {QStringLiteral("trg_audit"), QStringLiteral("Invoice")}}));
}

TEST_F(DataModuleTest, SameTableNameInTwoDatabasesCountsItsOwnRows)
{
    makeDatabase(path(QStringLiteral("one.db")),
                 QStringLiteral("create table Orders(a); insert into Orders values (1),(2),(3);"));
    makeDatabase(path(QStringLiteral("two.db")),
                 QStringLiteral("create table Orders(a); insert into Orders values (1);"
                                "create table stats_like(a); create table Extra(a integer primary key autoincrement);"));
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("one.db"))), 0);
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("two.db"))), 0);

    NameValueList list;
    dm->GetTableNamesEx(0, list);
    EXPECT_EQ(list, (NameValueList{{QStringLiteral("Orders"), QStringLiteral("3")}}));
    // Each list is read from its own database, so Orders shows 3 in one.db and 1 in two.db
    // although the names match.
    dm->GetTableNamesEx(1, list);
    // The engine's own sqlite_sequence is a table too.
    EXPECT_EQ(list, (NameValueList{{QStringLiteral("Extra"), QStringLiteral("0")},
                                   {QStringLiteral("Orders"), QStringLiteral("1")},
                                   {QStringLiteral("sqlite_sequence"), QStringLiteral("0")},
                                   {QStringLiteral("stats_like"), QStringLiteral("0")}}));
    // An index past the last database empties the list instead of leaving the previous result in
    // it.
    dm->GetTableNamesEx(2, list); // no such database
    EXPECT_TRUE(list.isEmpty());
}

// Names are taken as stored: "t" and "t " are two tables, and a column, index or foreign key
// whose name ends in a blank keeps it.
TEST_F(DataModuleTest, NamesKeepTheirBlanks)
{
    // "t" and "t " are separate tables. The column " c ", the index "i " and the foreign key's
    // target all carry leading or trailing blanks.
    makeDatabase(path(QStringLiteral("blanks.db")),
                 QStringLiteral("create table \"t\"(a); create table \"t \"(\" c \" integer primary key, d);"
                                "insert into \"t \" values (1, 2), (2, 3); create index \"i \" on \"t \"(d);"
                                "create table child(x references \"t \"(\" c \"));"));
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("blanks.db"))), 0);
    NameValueList list;
    dm->GetTableNamesEx(0, list);
    EXPECT_EQ(list, (NameValueList{{QStringLiteral("child"), QStringLiteral("0")},
                                   {QStringLiteral("t"), QStringLiteral("0")},
                                   {QStringLiteral("t "), QStringLiteral("2")}}));
    TSQLiteFieldInfo fields;
    // GetTableFields takes the schema first and then the table; GetTableIndexes and
    // GetTableForeignKeys take the table first and the schema last.
    GetTableFields(dm->Connection(), QStringLiteral("main"), QStringLiteral("t "), fields);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].fieldName, QStringLiteral(" c "));
    TSQLiteIndexInfo indexes;
    GetTableIndexes(dm->Connection(), QStringLiteral("t "), indexes, QStringLiteral("main"));
    ASSERT_EQ(indexes.size(), 1);
    EXPECT_EQ(indexes[0].Name, QStringLiteral("i "));
    TSQLiteFKInfo keys;
    GetTableForeignKeys(dm->Connection(), QStringLiteral("child"), keys, QStringLiteral("main"));
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0].refTable, QStringLiteral("t "));
    EXPECT_EQ(keys[0].toField, QStringLiteral(" c "));
}

TEST_F(DataModuleTest, NamesWithDoubleQuotesAndBlanksAreQuotedInEveryStatement)
{
    // A database alias, a table, a column, an index and a trigger whose names hold a double
    // quote and a blank: every statement the program builds from them must quote them.
    const QString file = path(QStringLiteral("my \"odd\" db.sqlite"));
    makeDatabase(file, QStringLiteral(
        "create table \"a \"\"b\"\"\" (\"c \"\"d\"\"\" integer primary key, \"r e\" text references \"a \"\"b\"\"\");"
        "create unique index \"i \"\"x\"\"\" on \"a \"\"b\"\"\" (\"r e\");"
        "create trigger \"t \"\"g\"\"\" after insert on \"a \"\"b\"\"\" begin select 1; end;"
        "insert into \"a \"\"b\"\"\" values (1, 'x'), (2, 'y');"));
    // main.db is opened first, so the odd file is attached rather than opened as main, and it gets
    // an alias that keeps its quotes and blanks.
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("main.db"))), 0);
    ASSERT_EQ(dm->AttachDatabase(file), 0);
    const QString alias = QStringLiteral("my \"odd\" db");
    const QString table = QStringLiteral("a \"b\"");
    ASSERT_EQ(aliases(), (QStringList{QStringLiteral("main"), alias}));

    NameValueList list;
    dm->GetTableNamesEx(1, list);
    EXPECT_EQ(list, (NameValueList{{table, QStringLiteral("2")}}));
    dm->GetTriggerNamesEx(1, list);
    EXPECT_EQ(list, (NameValueList{{QStringLiteral("t \"g\""), table}}));
    // The trigger is looked up by its exact name, double quotes included.
    EXPECT_TRUE(dm->GetObjectDDL(1, otTrigger, QStringLiteral("t \"g\"")).startsWith(QStringLiteral("CREATE TRIGGER")));
    // The quoted name from GetTableName goes straight into SQL. A count of 2 shows that both the
    // alias and the table were quoted correctly.
    EXPECT_EQ(QueryValue(dm->Connection(), QStringLiteral("select count(*) from %1").arg(dm->GetTableName(1, table))),
              SqlVariant(std::int64_t(2)));

    TSQLiteFieldInfo fields;
    GetTableFields(dm->Connection(), alias, table, fields);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].fieldName, QStringLiteral("c \"d\""));
    EXPECT_TRUE(fields[0].primaryKey);
    TSQLiteIndexInfo indexes;
    GetTableIndexes(dm->Connection(), table, indexes, alias);
    ASSERT_EQ(indexes.size(), 1);
    EXPECT_EQ(indexes[0].Name, QStringLiteral("i \"x\""));
    EXPECT_EQ(indexes[0].Fields, QStringLiteral("r e"));
    TSQLiteFKInfo keys;
    GetTableForeignKeys(dm->Connection(), table, keys, alias);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0].refTable, table);
    QString insert;
    // With reread true, fields is filled again from the table. The statement holds a %s
    // placeholder for the values, which is replaced by hand here.
    BuildInsertSQL(dm->Connection(), alias, table, insert, true, fields);
    insert.replace(QStringLiteral("%s"), QStringLiteral("3, 'z'"));
    // ExecSQL returns the number of changed rows here, 1.
    EXPECT_EQ(ExecSQL(dm->Connection(), insert), 1) << LastErrorText().toStdString();

    // The check runs on the attached schema by its alias and gives the single line "ok".
    EXPECT_EQ(IntegrityCheck(dm->Connection(), alias), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(dm->DetachDatabase(1), 0);
    EXPECT_EQ(aliases(), QStringList{QStringLiteral("main")});
}

TEST_F(DataModuleTest, DDLWithoutAutomaticIndexes)
{
    const QString chinook = copyChinook();
    ASSERT_EQ(dm->AttachDatabase(chinook), 0);
    const QString ddl = dm->GetDDL(0);
    EXPECT_TRUE(ddl.startsWith(QStringLiteral("CREATE TABLE [Album]")));
    EXPECT_TRUE(ddl.endsWith(QStringLiteral(";\r\n\r\n")));
    // Each statement ends in ";\r\n\r\n": 11 tables and 11 named indexes give 22, and automatic
    // indexes add none.
    EXPECT_EQ(ddl.count(QStringLiteral(";\r\n\r\n")), 11 + 11); // tables and named indexes
    EXPECT_FALSE(ddl.contains(QStringLiteral("sqlite_autoindex")));

    // An automatic index has no SQL of its own, so its DDL is empty.
    EXPECT_TRUE(dm->GetObjectDDL(0, otIndex, QStringLiteral("sqlite_autoindex_PlaylistTrack_1")).isEmpty());
    EXPECT_EQ(dm->GetObjectDDL(0, otIndex, QStringLiteral("IFK_TrackGenreId")),
              QStringLiteral("CREATE INDEX [IFK_TrackGenreId] ON [Track] ([GenreId]);\r\n\r\n"));

    ASSERT_GE(ExecSQL(dm->Connection(), QStringLiteral("create table \"q'\"\"\"(a)")), 0);
    // The text is the stored statement, with the engine's upper-cased keyword and the name quoted
    // as it was written, followed by the separator.
    EXPECT_EQ(dm->GetObjectDDL(0, otTable, QStringLiteral("q'\"")),
              QStringLiteral("CREATE TABLE \"q'\"\"\"(a);\r\n\r\n"));
    // An unknown name gives an empty string.
    EXPECT_TRUE(dm->GetObjectDDL(0, otTable, QStringLiteral("absent")).isEmpty());
}

TEST_F(DataModuleTest, ClosingWhileAStatementIsPreparedReleasesTheFileWithTheStatement)
{
    // A script being stopped still holds its statement when its database is closed.
    const QString file = copyChinook();
    ASSERT_EQ(dm->AttachDatabase(file), 0);
    // Counts this process's descriptors on the file; at least one must be open while the file is
    // attached.
    ASSERT_GE(dorvel::test::openHandles(file), 1);
    sqlite3_stmt *stmt = nullptr;
    PrepareSQL(dm->Connection(), QStringLiteral("select Name from Track"), stmt);
    ASSERT_NE(stmt, nullptr);
    // One step leaves the statement active in the middle of its query.
    ASSERT_EQ(SQLite().sqlite3_step(stmt), SQLITE_ROW);
    // The module gives up its connection even though the statement is still alive.
    dm->DetachAll();
    EXPECT_EQ(dm->Connection(), nullptr);
    // The file must be released once its last statement is finalized.
    FinalizeSQL(stmt);
    EXPECT_EQ(dorvel::test::openHandles(file), 0) << "the connection went away with its last statement";
}

TEST_F(DataModuleTest, DetachAllClosesEverything)
{
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("a.db"))), 0);
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("b.db"))), 0);
    dm->DetachAll();
    EXPECT_EQ(dm->Connection(), nullptr);
    EXPECT_EQ(dm->DatabaseCount(), 0u);
    // Asking for an index past the end gives an entry with an empty name rather than failing.
    EXPECT_TRUE(dm->GetDatabase(0).Name.isEmpty());
    // The next file opens as main again.
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("b.db"))), 0);
    EXPECT_EQ(aliases(), QStringList({QStringLiteral("main")}));
}

} // namespace
} // namespace dorvel::db::test
