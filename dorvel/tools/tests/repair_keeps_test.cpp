// What a repair keeps: a database of hostile tables (names with quotes, blanks, keywords, %,
// non-ASCII letters and trailing blanks; a column called rowid; rowids 1, 2, 5 that another table
// refers to; without rowid; generated columns; AUTOINCREMENT; a virtual table; statistics) and
// hostile values (text with NUL inside, invalid UTF-8, ±Inf, 17-digit reals, the extreme
// integers, empty and large BLOBs), rebuilt through the shell, through the salvage and with a
// damaged page elsewhere. Every value is compared by storage class and bytes, every definition
// by its text. And the collations and functions only the file's own program has.
#include "repair_test_support.h"

#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QFile>

#include <cstring>

namespace dorvel::tools::test {
namespace {

// The database every case starts from.
const char *const kHostileSchema = R"sql(
pragma page_size=8192;
pragma auto_vacuum=1;
pragma user_version=7;
pragma application_id=1234;
create table "t ""q"" ;x%"("col ""1""", "select", "100%", "ä ö", "trail  ", rowid);
insert into "t ""q"" ;x%"(_rowid_, "col ""1""", "select", "100%", "ä ö", "trail  ", rowid) values
    (1, 'plain', 9223372036854775807, -9223372036854775808, 0.30000000000000004, x'', 'r1'),
    (2, 9e999, -9e999, 1.7976931348623157e308, 2.2250738585072014e-308, randomblob(200000), 'r2'),
    (5, cast(x'C3FFFE41' as text), '', null, 123456789012345678, zeroblob(3), 'r5'),
    (1000000000000, 'ä', 2.5, -0.1, 1e-300, x'00ff00', null),
    (-3, ' lead and trail ', 0, 1, -1, 'x', 'r-3');
create table refs(id integer primary key, target integer);
insert into refs values (10, 5), (11, 2), (12, -3);
create table "seq uence"(id integer primary key autoincrement, v);
insert into "seq uence"(v) values ('a'), ('b'), ('c');
delete from "seq uence" where id = 3;
create table "w r"("k ""1" text, k2 integer, v, primary key("k ""1", k2 desc)) without rowid;
insert into "w r" values ('', 1, x''), ('ä', -1, 1.5), ('a b ', 2, null), ('a b ', 3, 'three');
create table gen(a integer, b text, s as (a * 2) stored, v as (b || '!') virtual);
insert into gen(a, b) values (1, 'one'), (2, 'two'), (null, 'none');
create table "select"("from" text, "where");
insert into "select" values ('keyword', 1);
create index "idx %""1" on "t ""q"" ;x%"("select");
create unique index "u ä" on gen(b);
create index part on gen(a) where a > 1;
create index expr on gen(lower(b));
create view "v ""1"" " as select "col ""1""" from "t ""q"" ;x%";
create trigger "tr ""1""" after insert on "seq uence" begin insert into refs(target) values (new.id); end;
create virtual table docs using fts5(body);
insert into docs(rowid, body) values (4, 'first document'), (9, 'second one');
analyze;
)sql";

// What the shell's dump cannot carry: a text with NUL inside (it stops at the NUL), the
// smallest real (its text reads back as 0.0), a definition written otherwise than the engine
// writes it, and the statistics of an engine built with sqlite_stat4.
const char *const kBeyondTheDump = R"sql(
insert into "t ""q"" ;x%"(_rowid_, "col ""1""", "select", "100%") values (7, 'ab' || char(0) || 'cd', char(0), 5e-324);
create table odd(a);
insert into odd values (1);
pragma writable_schema=on;
update sqlite_master set sql = 'create   table odd(a)' where name = 'odd';
create table sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample);
insert into sqlite_stat4 values ('gen', 'part', '1 1', '0 0', '0 0', x'030102');
)sql";

// A table whose page is overwritten in the damaged case.
const char *const kFiller = R"sql(
create table filler(id integer primary key, pad text);
with recursive c(x) as (select 1 union all select x + 1 from c where x < 2000)
insert into filler select x, printf('filler%05d-', x) || substr(hex(randomblob(250)), 1, 500) from c;
)sql";

// Each table read whole, key first.
const char *const kReads[] = {
    R"(select _rowid_, * from "t ""q"" ;x%" order by _rowid_)",
    "select * from refs order by id",
    R"(select * from "seq uence" order by id)",
    "select _rowid_, * from sqlite_sequence order by _rowid_",
    R"(select * from "w r" order by 1, 2)",
    "select _rowid_, a, b, s, v from gen order by _rowid_",
    R"(select _rowid_, * from "select" order by _rowid_)",
    "select _rowid_, * from sqlite_stat1 order by _rowid_",
    "select rowid, body from docs order by rowid",
    "select * from docs_data order by id",
    "select * from docs_content order by id",
    "select * from docs_docsize order by id",
    "select * from docs_config order by k",
    "select * from docs_idx order by 1, 2",
};
const char *const kSchema = "select type, name, tbl_name, sql from sqlite_master order by type, name";
const char *const kSettings[] = {"pragma page_size", "pragma auto_vacuum", "pragma encoding", "pragma user_version",
                                 "pragma application_id", "pragma integrity_check"};

void execute(const QString &fileName, const QByteArray &sql, const std::function<void(sqlite3 *)> &prepare = {})
{
    sqlite3 *connection = nullptr;
    ASSERT_EQ(db::OpenDatabase(fileName, connection), SQLITE_OK);
    if (prepare)
        prepare(connection);
    char *error = nullptr;
    const int result = db::SQLite().sqlite3_exec(connection, sql.constData(), nullptr, nullptr, &error);
    EXPECT_EQ(result, SQLITE_OK) << (error ? error : "");
    db::SQLite().sqlite3_free(error);
    db::CloseDatabase(connection);
}

// The rows of a query as exact values, and the settings and definitions of the file.
QStringList everything(const QString &fileName, const QList<QByteArray> &queries)
{
    QStringList all;
    for (const QByteArray &query : queries)
        all << QString::fromUtf8(query) << exactRows(fileName, QString::fromUtf8(query));
    return all;
}

// Line by line: a line holds a whole row, BLOBs of 200,000 bytes among them.
void expectSame(const QStringList &after, const QStringList &before)
{
    ASSERT_EQ(after.size(), before.size());
    QString query;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (!before[i].contains(QLatin1Char(':')))
            query = before[i];
        EXPECT_TRUE(after[i] == before[i]) << query.toStdString() << "\n  before: " << before[i].left(300).toStdString()
                                           << "\n  after:  " << after[i].left(300).toStdString();
    }
}

class RepairKeepsTest : public RepairTest {};

TEST_F(RepairKeepsTest, EveryObjectRowidAndValueOfTheTablesItReads)
{
    struct Case {
        const char *name;
        bool beyondTheDump;
        bool damaged; // a page of filler overwritten
        bool salvaged;
    };
    const QList<Case> cases{
        {"sound, through the shell", false, false, false},
        {"sound, what the dump cannot carry", true, false, true},
        {"a damaged page in another table", true, true, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString file = place(QString::fromLatin1(test.name) + QStringLiteral(".db"));
        execute(file, QByteArray(kHostileSchema) + (test.beyondTheDump ? kBeyondTheDump : "") + kFiller);
        QList<QByteArray> queries{kSchema};
        for (const char *query : kSettings)
            queries << query;
        for (const char *query : kReads)
            queries << query;
        if (test.beyondTheDump)
            queries << "select _rowid_, * from odd" << "select _rowid_, * from sqlite_stat4";
        if (!test.damaged)
            queries << "select * from filler order by id";
        const QStringList before = everything(file, queries);
        const QStringList fillerBefore = exactRows(file, QStringLiteral("select * from filler order by id"));
        ASSERT_EQ(fillerBefore.size(), 2000);
        if (test.damaged)
            writeContents(file, damagePageHolding(contents(file), "filler01000-"));

        const TRepairReport report = test.damaged ? repair(file) : rebuild(file);
        ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
        EXPECT_EQ(report.Salvaged, test.salvaged) << report.Message().toStdString();
        expectSame(everything(file, queries), before);
        if (test.damaged) {
            // What is left of filler is what it held, and the report says what is missing.
            const QStringList filler = exactRows(file, QStringLiteral("select * from filler order by id"));
            EXPECT_GT(filler.size(), 1900);
            EXPECT_LT(filler.size(), 2000);
            for (const QString &row : filler)
                EXPECT_TRUE(fillerBefore.contains(row)) << row.left(80).toStdString();
            EXPECT_TRUE(report.Message().contains(QStringLiteral("rows of filler could not be read"))) << report.Message().toStdString();
        }
    }
}

// A collation and a function that only the program that made the file has (here: the test).
int germanNoCase(void *, int leftLength, const void *left, int rightLength, const void *right)
{
    const QString a = QString::fromUtf8(static_cast<const char *>(left), leftLength).toLower();
    const QString b = QString::fromUtf8(static_cast<const char *>(right), rightLength).toLower();
    return a < b ? -1 : (b < a ? 1 : 0);
}

void isSku(sqlite3_context *context, int, sqlite3_value **values)
{
    const auto *text = reinterpret_cast<const char *>(db::SQLite().sqlite3_value_text(values[0]));
    db::SQLite().sqlite3_result_int(context, text && text[0] == 'S' ? 1 : 0);
}

void applicationFunctions(sqlite3 *connection)
{
    db::SQLite().sqlite3_create_collation(connection, "nocase_de", SQLITE_UTF8, nullptr, &germanNoCase);
    db::SQLite().sqlite3_create_function(connection, "is_sku", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &isSku,
                                         nullptr, nullptr);
}

const char *const kApplicationSchema = R"sql(
create table customers(id integer primary key, name text collate nocase_de);
create table products(id integer primary key, sku text check(is_sku(sku)), label as (upper(sku)) stored);
create table orders(id integer primary key, customer integer, product integer, note text);
insert into customers values (1, 'Änne'), (2, 'bob'), (3, 'Carl');
insert into products(id, sku) values (1, 'S-1'), (2, 'S-2');
with recursive c(x) as (select 1 union all select x + 1 from c where x < 2000)
insert into orders select x, x % 3 + 1, x % 2 + 1, printf('order%05d-', x) || substr(hex(randomblob(200)), 1, 400) from c;
)sql";

// Tables that declare the program's own collation or call its function in a constraint keep
// their definitions and rows: nothing is ordered or computed with them while they are copied.
TEST_F(RepairKeepsTest, TablesThatNameTheProgramsOwnCollationsAndFunctions)
{
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged orders" : "sound, rebuilt");
        const QString file = place(damaged ? QStringLiteral("damaged app.db") : QStringLiteral("sound app.db"));
        execute(file, kApplicationSchema, applicationFunctions);
        const QList<QByteArray> queries{kSchema, "select * from customers order by id", "select * from products order by id"};
        const QStringList before = everything(file, queries);
        if (damaged)
            writeContents(file, damagePageHolding(contents(file), "order01000-"));

        const TRepairReport report = damaged ? repair(file) : rebuild(file);
        ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
        EXPECT_TRUE(report.LostObjects.isEmpty()) << report.Message().toStdString();
        expectSame(everything(file, queries), before);
        const qint64 orders = value(file, QStringLiteral("select count(*) from orders")).toLongLong();
        if (damaged) {
            EXPECT_GT(orders, 1900);
            EXPECT_LT(orders, 2000);
        } else {
            EXPECT_EQ(orders, 2000);
        }
    }
}

// An index sorted by the program's collation, or a value computed by its function, cannot be
// made again without them: the repair refuses and names what is missing, and leaves the file.
TEST_F(RepairKeepsTest, WhatOnlyTheProgramsOwnCollationsAndFunctionsMakeIsRefused)
{
    const QList<std::pair<const char *, const char *>> cases{
        {"create index by_name on customers(name);", "the collation nocase_de (for \"by_name\")"},
        {"create index by_sku on products(is_sku(sku));", "the function is_sku (for \"by_sku\")"},
        {"create table skus(sku text, ok as (is_sku(sku)) stored); insert into skus(sku) values ('S-9');",
         "the function is_sku (for \"skus\")"},
    };
    for (const auto &[statements, missing] : cases) {
        SCOPED_TRACE(statements);
        const QString file = place(QStringLiteral("refused.db"));
        execute(file, QByteArray(kApplicationSchema) + statements, applicationFunctions);
        writeContents(file, damagePageHolding(contents(file), "order01000-"));
        const QByteArray before = contents(file);
        const QStringList filesBefore = others(file);

        const TRepairReport report = repair(file);
        EXPECT_FALSE(report.Repaired);
        EXPECT_TRUE(report.Message().contains(QLatin1String(missing))) << report.Message().toStdString();
        EXPECT_TRUE(report.Message().contains(QStringLiteral("The file was left as it was.")));
        EXPECT_EQ(contents(file), before);
        EXPECT_EQ(others(file), filesBefore);
        QFile::remove(file);
    }
}

} // namespace
} // namespace dorvel::tools::test
