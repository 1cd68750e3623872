// The export and import runs on real databases: the exact file layouts, BLOB bytes taken from
// the right rows, the files replaced only when complete, the import's value rules, per-record
// errors, the one transaction, and CSV and XML round trips of awkward values.
#include "data_exporter.h"
#include "export_writers.h"
#include "data_importer.h"
#include "import_sources.h"

#include "workspace_test_support.h"

#include "sql_text.h"
#include "sqlite_api.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace dorvel::tools {
namespace {

using workspace::test::WorkspaceTest;

// Fixture that attaches main.db from the test folder to dm and runs exports and imports on that
// one connection. Its helpers hand back what a test compares whole: the written bytes, query rows
// as quoted texts, or the importer's message lines.
class TransferTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // The base set-up runs first because path() and dm come from it. A non-zero result from
        // AttachDatabase ends the test before any SQL runs.
        ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("main.db"))), 0);
    }
    // The exporter, the importer and rows() all work through this connection.
    sqlite3 *db() const { return dm->Connection(); }

    // Rows of a one-column query, quote() the values to see their storage classes.
    QStringList rows(const QString &sql) const
    {
        db::QueryList list;
        // A failing query marks the test failed through EXPECT without ending it. Callers wrap
        // values in quote() so that 1, '1' and NULL give different strings.
        EXPECT_TRUE(db::QueryToList(db(), sql, list, QString()));
        return db::Texts(list);
    }

    TExportResult exportTo(const QString &sql, TExportSettings settings, const QString &file) const
    {
        TExportColumns columns;
        // ReadColumns returns false both for a result without rows and for a statement that does
        // not prepare, so exportTo only suits queries that give rows.
        EXPECT_TRUE(TDataExporter::ReadColumns(db(), sql, columns)) << sql.toStdString();
        // Run prepares sql itself and writes file. The result carries written, stopped and error
        // for the caller to check.
        return TDataExporter::Run(db(), sql, columns, settings, file);
    }
    std::string exported(const QString &sql, const TExportSettings &settings) const
    {
        // One file per format, named out plus the Extension() of the type, so a later call with
        // the same type replaces it.
        const QString file = path(QStringLiteral("out") + TDataExporter::Extension(settings.type));
        const TExportResult result = exportTo(sql, settings, file);
        EXPECT_TRUE(result.written) << result.error.toStdString();
        QFile read(file);
        EXPECT_TRUE(read.open(QIODevice::ReadOnly));
        // The bytes come back as std::string so that a mismatch shows every separator, quote and
        // \r\n.
        return read.readAll().toStdString();
    }

    // Imports file into table with the default mapping, changed by `maps`; the message lines.
    QStringList import(const QString &file, const QString &table, const QList<QPair<int, TFieldMapping>> &maps = {},
                       bool replace = false, bool header = true, TImportResult *outcome = nullptr,
                       const std::function<bool(std::int64_t)> &progress = {})
    {
        QString error;
        // The header flag decides whether the first line gives the names or is data. If the source
        // fails to open, the test is marked failed with the reason and gets an empty message list.
        auto source = OpenImportSource(file, QString(), header, error);
        EXPECT_TRUE(source) << error.toStdString();
        if (!source)
            return {};
        TImportJob job;
        job.table = table;
        job.replace = replace;
        // job.fields holds the table's columns in order. DefaultMappings pairs them with the
        // source's names, and maps then overrides single entries by field index, such as index 0
        // for a counter.
        db::GetTableFields(db(), QString(), table, job.fields);
        job.mappings = TDataImporter::DefaultMappings(job.fields, source->Names());
        for (const auto &[field, mapping] : maps)
            job.mappings[field] = mapping;
        QStringList messages;
        // Each line the importer reports is collected in order: the ERROR lines for single
        // records, then the "processed/imported" total. progress is passed through so a test can
        // watch the run or stop it.
        const TImportResult result =
            TDataImporter::Run(db(), job, *source, [&](const QString &line) { messages << line; }, progress);
        if (outcome)
            *outcome = result;
        return messages;
    }
    QString writeFile(const QString &name, const QByteArray &content) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The full path is returned so it can go straight to OpenImportSource or Run.
        return file.fileName();
    }
};

// The default settings give CSV with ';' between fields and \r\n after each line. quoteStrings
// quotes the values of the TEXT column only: note, declared long text, is enclosed only where a
// value holds the separator or a quote.
TEST_F(TransferTest, CsvLayoutQuotesByDeclaredTypeAndWritesBlobsAsHex)
{
    // The engine reports the plain type names in upper case ("text" as TEXT): "long text" stays
    // lower case as written.
    exec(QStringLiteral("create table t (id integer, name TEXT, note long text, data BLOB, price real);"
                        "insert into t values (1, 'Ann', 'a;b', x'01', 1.5);"
                        "insert into t values (2, '', 'say \"hi\"', null, null);"
                        "insert into t values (3, null, 'plain', x'', -2)"));
    // In row 3, -2 stored in a real column comes back as a real and is written -2.0. The empty
    // BLOB x'' is written X''.
    TExportSettings settings;
    settings.quoteStrings = true;
    // NULL is an empty field, the empty text "" even where nothing else is quoted; a BLOB is
    // X'...' with its bytes in hexadecimal.
    EXPECT_EQ(exported(QStringLiteral("select * from t"), settings),
              std::string("id;name;note;data;price\r\n"
                         "1;\"Ann\";\"a;b\";X'01';1.5\r\n"
                         "2;\"\";\"say \"\"hi\"\"\";;\r\n"
                         "3;;plain;X'';-2.0\r\n"));
    // Without "Quote strings" a value is enclosed only when it has to be: here for its quotes.
    settings.quoteStrings = false;
    // With a tab as separator, "a;b" no longer needs quotes. The empty name is still written "" so
    // that it stays apart from NULL, which is nothing between two separators.
    settings.separator = '\t';
    EXPECT_EQ(exported(QStringLiteral("select id, note, name from t where id < 3"), settings),
              std::string("id\tnote\tname\r\n1\ta;b\tAnn\r\n2\t\"say \"\"hi\"\"\"\t\"\"\r\n"));
}

TEST_F(TransferTest, SqlAndXmlTakeBlobBytesFromTheirOwnRows)
{
    // Rowids 10, 20, 30: the row number of the result is no rowid here.
    exec(QStringLiteral("create table b (id integer, name varchar(10), data BLOB);"
                        "insert into b (rowid, id, name, data) values (10, 1, 'it''s', x'0A0B');"
                        "insert into b (rowid, id, name, data) values (20, 2, null, x'FF');"
                        "insert into b (rowid, id, name, data) values (30, 3, '12', null)"));
    TExportSettings settings;
    // SQL output names the table from settings.table and puts every column name in double quotes.
    // It doubles the apostrophe in it's and keeps '12' a text literal, because that value is
    // stored as text.
    settings.type = etSQL;
    settings.table = QStringLiteral("b");
    EXPECT_EQ(exported(QStringLiteral("select * from b"), settings),
              std::string("insert into \"b\" (\"id\",\"name\",\"data\") values (1,'it''s',X'0A0B');\r\n"
                         "insert into \"b\" (\"id\",\"name\",\"data\") values (2,null,X'FF');\r\n"
                         "insert into \"b\" (\"id\",\"name\",\"data\") values (3,'12',null);\r\n"));

    // The XML packet starts with a UTF-8 BOM and maps integer to i8, varchar(10) to string with
    // WIDTH 1024, and BLOB to bin.hex. BLOB values are Base64: bytes 0A 0B give "Cgs=" and FF
    // gives "/w==". A NULL value leaves its attribute out of the ROW.
    settings.type = etXML;
    EXPECT_EQ(exported(QStringLiteral("select * from b"), settings),
              std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
                         "<DATAPACKET Version=\"2.0\">\r\n<METADATA>\r\n<FIELDS>\r\n"
                         "<FIELD attrname=\"id\" fieldtype=\"i8\"/>\r\n"
                         "<FIELD attrname=\"name\" fieldtype=\"string\" WIDTH=\"1024\" />\r\n"
                         "<FIELD attrname=\"data\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>\r\n"
                         "</FIELDS>\r\n<PARAMS VALUECLASSES=\"1\"/>\r\n</METADATA>\r\n<ROWDATA>\r\n"
                         "<ROW id=\"1\" name=\"it&apos;s\" data=\"Cgs=\" />\r\n"
                         "<ROW id=\"2\" data=\"/w==\" />\r\n"
                         "<ROW id=\"3\" name=\"12\" />\r\n"
                         "</ROWDATA>\r\n</DATAPACKET>\r\n"));
}

TEST_F(TransferTest, SqlScriptRunsForNamesThatNeedQuotes)
{
    exec(QStringLiteral("create table \"my table\" (\"first name\" TEXT, n integer);"
                        "insert into \"my table\" values ('x', 1)"));
    TExportSettings settings;
    settings.type = etSQL;
    settings.table = QStringLiteral("my table");
    // Every name in the script is in double quotes, so the space in both the table and the column
    // name does no harm.
    const std::string script = exported(QStringLiteral("select * from \"my table\""), settings);
    EXPECT_EQ(script, std::string("insert into \"my table\" (\"first name\",\"n\") values ('x',1);\r\n"));
    // Running the script on the emptied table gives back the same row.
    exec(QStringLiteral("delete from \"my table\";") + QString::fromStdString(script));
    EXPECT_EQ(rows(QStringLiteral("select quote(\"first name\")||','||n from \"my table\"")),
              QStringList{QStringLiteral("'x',1")});
}

// A table's generated columns are computed: its script names only the others, so it runs.
TEST_F(TransferTest, SqlScriptLeavesGeneratedColumnsOut)
{
    // twice is a virtual generated column and plus a stored one. The engine refuses values for
    // either in an insert, so the script must name only a and b.
    exec(QStringLiteral("create table g(a int, twice as (a * 2), b text, plus as (a + 1) stored);"
                        "insert into g(a, b) values (1, 'x'), (2, 'y');"));
    TExportSettings settings;
    settings.type = etSQL;
    settings.table = QStringLiteral("g");
    const std::string script = exported(QStringLiteral("select * from g"), settings);
    EXPECT_EQ(script, std::string("insert into \"g\" (\"a\",\"b\") values (1,'x');\r\n"
                                  "insert into \"g\" (\"a\",\"b\") values (2,'y');\r\n"));
    exec(QStringLiteral("delete from g;") + QString::fromStdString(script));
    // The engine recomputes both: a = 1 gives twice 2 and plus 2, and a = 2 gives 4 and 3.
    EXPECT_EQ(rows(QStringLiteral("select a||','||twice||','||b||','||plus from g")),
              QStringList({QStringLiteral("1,2,x,2"), QStringLiteral("2,4,y,3")}));
}

// The engine's own conversion misses the last bit of some reals (tiny ones most): the script's
// literals read back exactly all the same; texts with NUL or bytes that are no UTF-8 too.
TEST_F(TransferTest, SqlLiteralsReadBackExactly)
{
    const auto &api = db::SQLite();
    // Runs "select <literal>" and returns the one value both as a double and as its raw bytes,
    // with its storage class in type.
    const auto evaluate = [&](const QByteArray &literal, int &type) {
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(api.sqlite3_prepare_v2(db(), "select " + literal, -1, &stmt, nullptr), SQLITE_OK) << literal.data();
        EXPECT_EQ(api.sqlite3_step(stmt), SQLITE_ROW);
        type = api.sqlite3_column_type(stmt, 0);
        const double real = api.sqlite3_column_double(stmt, 0);
        const QByteArray bytes(static_cast<const char *>(api.sqlite3_column_blob(stmt, 0)), api.sqlite3_column_bytes(stmt, 0));
        api.sqlite3_finalize(stmt);
        return std::pair{real, bytes};
    };
    // Tiny magnitudes, sums and quotients that are not exact in binary, the smallest subnormal,
    // negative zero, a value near the top of the range, and both infinities.
    QList<double> reals = {-2.2606631148481385e-299, -1.576209342660012e-294, 1.829402849984213e-298,
                           -3.394825485491527e-306, 0.1 + 0.2, 1.0 / 3, 5e-324, -0.0, 1e308,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // An xorshift generator with a fixed seed: its 64-bit states, taken as the bits of a double,
    // give values of every size and sign, and the same values on every run.
    std::uint64_t state = 2463534242ull;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        double value = 0;
        std::memcpy(&value, &state, sizeof value);
        // Bit patterns that are NaN are skipped. Every other value must come back bit for bit.
        if (!std::isnan(value))
            reals << value;
    }
    for (const double value : reals) {
        const QByteArray literal = SqlRealLiteral(db(), value);
        int type = 0;
        const double back = evaluate(literal, type).first;
        ASSERT_EQ(type, SQLITE_FLOAT) << literal.data();
        // memcmp rather than == so that -0.0 read back as 0.0 counts as a difference.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << literal.data();
    }
    // Texts with NUL bytes, bytes that are no UTF-8, quotes and line breaks. The literal must give
    // a TEXT value whose bytes, read through sqlite3_column_blob, match exactly, length included.
    for (const QByteArray &text : {QByteArray(""), QByteArray("it's"), QByteArray("A\0B", 3), QByteArray("\0\0", 2),
                                   QByteArray("\xff\xfe\0x", 4), QByteArray("--;\r\n'")}) {
        int type = 0;
        EXPECT_EQ(evaluate(SqlTextLiteral(text), type).second, text) << SqlTextLiteral(text).data();
        EXPECT_EQ(type, SQLITE_TEXT);
    }
}

TEST_F(TransferTest, AFailedOrStoppedExportLeavesThePreviousFile)
{
    exec(QStringLiteral("create table t (n integer);"
                        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 5000)"
                        " insert into t select i from c"));
    // The target already holds "previous", which must survive any run that does not finish.
    const QString file = writeFile(QStringLiteral("keep.csv"), "previous");
    TExportColumns columns;
    ASSERT_TRUE(TDataExporter::ReadColumns(db(), QStringLiteral("select * from t"), columns));
    // The progress callback returns false on its first call, so the run stops and reports stopped
    // without written.
    const TExportResult stopped = TDataExporter::Run(db(), QStringLiteral("select * from t"), columns,
                                                     TExportSettings(), file, [](std::int64_t) { return false; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.written);
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray("previous"));
    read.close();

    // A new file gets the user's usual permissions; a replaced one keeps its own.
    ASSERT_TRUE(TDataExporter::Run(db(), QStringLiteral("select * from t"), columns, TExportSettings(),
                                   path(QStringLiteral("new.csv"))).written);
    // umask cannot be read without setting it. Setting it to 0 returns the mask, which is set back
    // at once.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat made {};
    ASSERT_EQ(stat(QFile::encodeName(path(QStringLiteral("new.csv"))).constData(), &made), 0);
    // With a mask of 022, for example, the new file gets 0644.
    EXPECT_EQ(made.st_mode & 0777, 0666 & ~mask);
    // The existing file is set to 0640 before it is replaced. The new content must keep that mode
    // rather than get the usual one.
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_TRUE(TDataExporter::Run(db(), QStringLiteral("select * from t"), columns, TExportSettings(), file).written);
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0640u);
    // No temporary file stays behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("keep")),
              QStringList{QStringLiteral("keep.csv")});

    // A name that cannot be replaced (a folder holding a file): an error, nothing changed.
    QDir(folder.path()).mkpath(QStringLiteral("taken.csv/inside"));
    const TExportResult failed = TDataExporter::Run(db(), QStringLiteral("select * from t"), columns,
                                                    TExportSettings(), path(QStringLiteral("taken.csv")));
    EXPECT_FALSE(failed.written);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("taken.csv/inside"))).isDir());
    // QDir::Files leaves the folder itself out, so an empty list means no file named after taken
    // was left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("taken")), QStringList());
}

TEST_F(TransferTest, NothingToDoForNoRowsOrABadStatement)
{
    exec(QStringLiteral("create table t (n integer)"));
    TExportColumns columns;
    // An empty table gives no row and a missing table does not prepare: both give false.
    EXPECT_FALSE(TDataExporter::ReadColumns(db(), QStringLiteral("select * from t"), columns));
    EXPECT_FALSE(TDataExporter::ReadColumns(db(), QStringLiteral("select * from missing"), columns));
}

// A statement that fails at export time, before its first row or after some: nothing is written,
// the file keeps what it held, and the engine's message says why.
TEST_F(TransferTest, AFailingStatementLeavesThePreviousFile)
{
    // The third v is the smallest 64-bit integer. abs() overflows only when that row is reached,
    // after two rows have already been produced.
    exec(QStringLiteral("create table t (id integer primary key, v integer);"
                        "insert into t values (1, 5), (2, 6), (3, -9223372036854775808)"));
    struct Case {
        const char *sql;
        const char *error;
    };
    // The first case fails partway through the result, the second before any row. The expected
    // error is the engine's message word for word.
    const Case cases[] = {
        {"select id, abs(v) as a from t order by id", "integer overflow"},
        {"select * from gone", "no such table: gone"},
    };
    TExportColumns columns;
    // The columns are read once, from the statement that has rows, and reused for both cases. Run
    // therefore meets the missing table only when it prepares the statement itself.
    ASSERT_TRUE(TDataExporter::ReadColumns(db(), QStringLiteral("select id, abs(v) as a from t order by id"), columns));
    for (const Case &c : cases) {
        for (const TExportType type : {etCSV, etSQL, etXML}) {
            // Each format gets its own file holding "previous", written again for every case.
            const QString file = writeFile(QStringLiteral("keep") + TDataExporter::Extension(type), "previous");
            TExportSettings settings;
            settings.type = type;
            settings.table = QStringLiteral("t");
            const TExportResult result = TDataExporter::Run(db(), QString::fromLatin1(c.sql), columns, settings, file);
            EXPECT_FALSE(result.written) << c.sql << type;
            EXPECT_EQ(result.error, QLatin1String(c.error)) << type;
            QFile read(file);
            ASSERT_TRUE(read.open(QIODevice::ReadOnly));
            EXPECT_EQ(read.readAll(), QByteArray("previous")) << c.sql << type;
        }
    }
    // Afterwards the folder holds only the three keep files: no failure left a temporary file
    // behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("keep")),
              (QStringList{QStringLiteral("keep.csv"), QStringLiteral("keep.sql"), QStringLiteral("keep.xml")}));
}

TEST_F(TransferTest, ImportWritesValuesByDeclaredType)
{
    // u has no declared type.
    exec(QStringLiteral("create table t (i integer, s TEXT, d date, r real, u)"));
    const QString file = writeFile(QStringLiteral("in.csv"),
                                   "i,s,d,r,u\r\n"
                                   "007,007,2024-01-02,1.5,12\r\n"
                                   ",,,,\r\n"
                                   "x,it's,12:30,1e3,1e3\r\n"
                                   "-3,\"a,b\",,-0.5,abc\r\n");
    // In the integer column "007" becomes 7 and "x" stays text. TEXT and date keep the text as
    // written. In the real column "1e3" becomes 1000.0. The untyped u stores numbers as numbers
    // and "abc" as text. An empty field gives NULL in every column, text ones included.
    EXPECT_EQ(import(file, QStringLiteral("t")), QStringList{QStringLiteral("4/4 records processed/imported")});
    EXPECT_EQ(rows(QStringLiteral("select quote(i)||'|'||quote(s)||'|'||quote(d)||'|'||quote(r)||'|'||quote(u) from t")),
              (QStringList{QStringLiteral("7|'007'|'2024-01-02'|1.5|12"), QStringLiteral("NULL|NULL|NULL|NULL|NULL"),
                           QStringLiteral("'x'|'it''s'|'12:30'|1000.0|1000.0"),
                           QStringLiteral("-3|'a,b'|NULL|-0.5|'abc'")}));
}

TEST_F(TransferTest, ImportCountersMissingColumnsAndHeaderless)
{
    exec(QStringLiteral("create table t (id integer primary key, a text, b text)"));
    // Semicolons win over commas; a short line and an empty line give nulls; the counter still counts.
    const QString file = writeFile(QStringLiteral("in.csv"), "x;y,z;q\n1;2\n\n5;6;7\n");
    // A counter on field 0 numbers the records from counterStart: 5, 6, 7.
    TFieldMapping counter;
    counter.source = QLatin1String(TFieldMapping::Counter);
    counter.counterStart = 5;
    // Source names match regardless of case: "X" picks x and "Q" picks q. The middle header name
    // is "y,z" because ';' is the separator.
    TFieldMapping fromX{QStringLiteral("X"), 0}, fromQ{QStringLiteral("Q"), 0};
    EXPECT_EQ(import(file, QStringLiteral("t"), {{0, counter}, {1, fromX}, {2, fromQ}}),
              QStringList{QStringLiteral("3/3 records processed/imported")});
    // "1;2" has no q value, so b is NULL. The empty line gives two NULLs but still takes id 6.
    EXPECT_EQ(rows(QStringLiteral("select id||'|'||quote(a)||'|'||quote(b) from t")),
              (QStringList{QStringLiteral("5|'1'|NULL"), QStringLiteral("6|NULL|NULL"), QStringLiteral("7|'5'|'7'")}));

    // Without a header the first line is data and the columns are Column0, Column1...
    exec(QStringLiteral("delete from t"));
    // "COLUMN2" matches Column2 regardless of case. Without a header there are four records, and
    // the first, x;y,z;q, gives a 'x' and b 'q'.
    TFieldMapping c0{QStringLiteral("Column0"), 0}, c2{QStringLiteral("COLUMN2"), 0};
    EXPECT_EQ(import(file, QStringLiteral("t"), {{0, counter}, {1, c0}, {2, c2}}, false, false),
              QStringList{QStringLiteral("4/4 records processed/imported")});
    EXPECT_EQ(rows(QStringLiteral("select id||'|'||quote(a)||'|'||quote(b) from t")).first(),
              QStringLiteral("5|'x'|'q'"));
}

TEST_F(TransferTest, ImportListsRefusedRecordsAndReplaces)
{
    exec(QStringLiteral("create table t (id integer primary key, name text not null)"));
    // Records are numbered from 0 among the data lines: "1,again" is #1, and "2," is #2, whose
    // empty name is NULL.
    const QString file = writeFile(QStringLiteral("in.csv"), "id,name\n1,one\n1,again\n2,\n3,three\n");
    // The total reads processed/imported. Refused records do not stop the run.
    EXPECT_EQ(import(file, QStringLiteral("t")),
              (QStringList{QStringLiteral("ERROR: Record #1: UNIQUE constraint failed: t.id"),
                           QStringLiteral("ERROR: Record #2: NOT NULL constraint failed: t.name"),
                           QStringLiteral("4/2 records processed/imported")}));
    // With replace, the duplicate id overwrites the row, so 1 one becomes 1 again. Only the NULL
    // name still fails, which makes 4/3.
    EXPECT_EQ(import(file, QStringLiteral("t"), {}, true),
              (QStringList{QStringLiteral("ERROR: Record #2: NOT NULL constraint failed: t.name"),
                           QStringLiteral("4/3 records processed/imported")}));
    EXPECT_EQ(rows(QStringLiteral("select id||name from t")),
              (QStringList{QStringLiteral("1again"), QStringLiteral("3three")}));
}

// A record with more fields than the header names is refused with its cause, never cut to
// the header's columns; fewer fields give NULL for the missing columns.
TEST_F(TransferTest, ImportRefusesRecordsWithMoreFieldsThanTheHeader)
{
    exec(QStringLiteral("create table t (id integer, name text, city text)"));
    // "1;Smith; John;Oslo" splits into four fields against three header names, so record #0 is
    // refused. "3;Bob" leaves city NULL.
    const QString file = writeFile(QStringLiteral("in.csv"), "id;name;city\r\n1;Smith; John;Oslo\r\n2;Ann;Bergen\r\n3;Bob\r\n");
    TImportResult result;
    EXPECT_EQ(import(file, QStringLiteral("t"), {}, false, true, &result),
              (QStringList{QStringLiteral("ERROR: Record #0: The record has 4 fields, the header 3."),
                           QStringLiteral("3/2 records processed/imported")}));
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(rows(QStringLiteral("select id||'|'||quote(name)||'|'||quote(city) from t")),
              (QStringList{QStringLiteral("2|'Ann'|'Bergen'"), QStringLiteral("3|'Bob'|NULL")}));
}

// A failure whose conflict clause or trigger rolls the transaction back takes the records
// imported before it along: they are counted as not imported and a message says so.
TEST_F(TransferTest, ImportCountsTheRecordsARollbackTookAlong)
{
    // Record #2 is "1,again": it repeats id 1 and carries the name the trigger refuses.
    const QString file = writeFile(QStringLiteral("in.csv"), "id,name\n1,one\n2,two\n1,again\n3,three\n");
    struct Case {
        const char *definition;
        const char *error;
        bool userTransaction;
    };
    // Three routes to the rollback: ON CONFLICT ROLLBACK on the key, a trigger raising ROLLBACK
    // for the name 'again', and the conflict clause again inside a transaction the test opened.
    const Case cases[] = {
        {"create table t (id integer primary key on conflict rollback, name text)", "UNIQUE constraint failed: t.id",
         false},
        {"create table t (id integer, name text);"
         "create trigger no_again before insert on t when new.name = 'again' begin select raise(rollback, 'not again'); end",
         "not again", false},
        {"create table t (id integer primary key on conflict rollback, name text)", "UNIQUE constraint failed: t.id",
         true},
    };
    for (const Case &c : cases) {
        // Fresh tables for each case. The insert into other stands for the user's own work in the
        // open transaction.
        exec(QStringLiteral("drop table if exists t; drop table if exists other; create table other (n)"));
        exec(QLatin1String(c.definition));
        if (c.userTransaction)
            exec(QStringLiteral("begin; insert into other values (1)"));
        TImportResult result;
        QStringList expected{QStringLiteral("ERROR: Record #2: %1").arg(QLatin1String(c.error)),
                             QStringLiteral("ERROR: Record #2 rolled the transaction back: the 2 records imported "
                                            "before it in that transaction are not in the table.")};
        if (c.userTransaction)
            expected.last() += QStringLiteral(" The transaction that was open before the import is gone with them.");
        // #0 and #1 are undone, #2 failed, and #3 is imported after the rollback: 4 processed, 1
        // imported.
        expected << QStringLiteral("4/1 records processed/imported");
        EXPECT_EQ(import(file, QStringLiteral("t"), {}, false, true, &result), expected) << c.definition;
        EXPECT_EQ(result.imported, 1);
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(rows(QStringLiteral("select id||name from t")), QStringList{QStringLiteral("3three")});
        // other's row, made in the user's transaction, is gone as well.
        EXPECT_EQ(db::QueryValue(db(), QStringLiteral("select count(*) from other")).toText(), QStringLiteral("0"));
        // sqlite3_get_autocommit is non-zero only when no transaction is open on the connection.
        EXPECT_NE(db::SQLite().sqlite3_get_autocommit(db()), 0) << "the import committed what it began";
    }
}

TEST_F(TransferTest, ImportRunsInOneTransactionAndKeepsRecordsBeforeAStop)
{
    exec(QStringLiteral("create table t (n integer)"));
    QByteArray csv = "n\n";
    for (int i = 0; i < 25; ++i)
        csv += QByteArray::number(i) + '\n';
    const QString file = writeFile(QStringLiteral("in.csv"), csv);
    // Another connection sees none of the records while the import runs.
    sqlite3 *other = nullptr;
    // A second connection to the same file, outside the import's transaction.
    ASSERT_EQ(db::OpenDatabase(path(QStringLiteral("main.db")), other), 0);
    QString seenMeanwhile;
    TImportResult result;
    import(file, QStringLiteral("t"), {}, false, true, &result, [&](std::int64_t records) {
        if (records == 10)
            seenMeanwhile = db::QueryValue(other, QStringLiteral("select count(*) from t")).toText();
        return records < 20; // stop after 20 records
    });
    // 0 at record 10 shows the records were not yet committed. 20 at the end shows that the
    // records before the stop were committed.
    EXPECT_EQ(seenMeanwhile, QStringLiteral("0"));
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.records, 20);
    EXPECT_EQ(db::QueryValue(other, QStringLiteral("select count(*) from t")).toText(), QStringLiteral("20"));
    db::CloseDatabase(other);
}

TEST_F(TransferTest, ImportJoinsATransactionTheUserOpened)
{
    exec(QStringLiteral("create table t (n integer)"));
    const QString file = writeFile(QStringLiteral("in.csv"), "n\n1\n2\n");
    // The transaction is opened on the import's own connection before the run.
    exec(QStringLiteral("BEGIN"));
    EXPECT_EQ(import(file, QStringLiteral("t")), QStringList{QStringLiteral("2/2 records processed/imported")});
    // Still the user's transaction: rolling it back takes the records away too.
    exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(db::QueryValue(db(), QStringLiteral("select count(*) from t")).toText(), QStringLiteral("0"));
}

// Every awkward text a user may hold, exported and imported into an empty copy.
class RoundTripTest : public TransferTest, public ::testing::WithParamInterface<TExportType> {};

TEST_P(RoundTripTest, AwkwardValuesComeBackEqual)
{
    // src and dst have the same columns, so default mappings by name fill every dst column.
    exec(QStringLiteral("create table src (id integer primary key, name TEXT, note text, n real, data BLOB);"
                        "create table dst (id integer primary key, name TEXT, note text, n real, data BLOB)"));
    const QStringList texts = {QStringLiteral("semi;colon"), QStringLiteral("com,ma"), QStringLiteral("tab\there"),
                               QStringLiteral("say \"hi\""), QStringLiteral("it's"), QStringLiteral("\"\""),
                               QStringLiteral("Gr\u00fc\u00dfe \u00e0 \u20ac \u00a9\u00ae\u2122"),
                               QStringLiteral("two\r\nlines"), QStringLiteral("lone\nline feed"),
                               QStringLiteral("<&>"), QStringLiteral("\"open")};
    // Ids 10 to 20. n is the id plus .25, and data is 00 FF followed by the id's digits read as
    // hex, so id 12 gives x'00FF12'. name and note get the same text.
    for (int i = 0; i < texts.size(); ++i)
        exec(QStringLiteral("insert into src values (%1, %2, %2, %1.25, x'00FF%1')")
                 .arg(i + 10)
                 .arg(db::QuoteLiteral(texts[i])));
    // Strings are always quoted and ',' separates fields, so texts with commas, quotes and line
    // breaks must be enclosed and read back intact.
    TExportSettings settings;
    settings.type = GetParam();
    settings.quoteStrings = true;
    settings.separator = ',';
    const QString file = path(QStringLiteral("rt") + TDataExporter::Extension(settings.type));
    ASSERT_TRUE(exportTo(QStringLiteral("select * from src"), settings, file).written);
    const QStringList messages = import(file, QStringLiteral("dst"));
    // All 11 rows must import without a single ERROR line.
    EXPECT_EQ(messages, QStringList{QStringLiteral("11/11 records processed/imported")});
    // CSV leaves BLOB columns out.
    const QString columns = settings.type == etCSV ? QStringLiteral("id, name, note, n")
                                                   : QStringLiteral("id, name, note, n, data");
    const QString quoted = QStringLiteral("select quote(id)||quote(name)||quote(note)||quote(n)%1 from %2 order by id")
                               .arg(settings.type == etCSV ? QString() : QStringLiteral("||quote(data)"));
    // Comparing quote() of each column checks the storage class as well as the value: 10.25 must
    // come back a real and '""' the two-character text. For CSV the data column is left out.
    EXPECT_EQ(rows(quoted.arg(QStringLiteral("dst"))), rows(quoted.arg(QStringLiteral("src"))));
    Q_UNUSED(columns);
}

// The name generator gives the instantiated tests names ending in Csv and Xml.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, ::testing::Values(etCSV, etXML),
                         [](const auto &info) { return info.param == etCSV ? "Csv" : "Xml"; });

// A value as "kind:hex of its bytes", to compare whole records.
QStringList values(const TImportSource &source)
{
    // Each column becomes "kind:hex of bytes", so a NULL, an empty text and an empty BLOB give
    // different strings.
    QStringList out;
    for (int c = 0; c < source.Names().size(); ++c) {
        const TSourceValue value = source.Value(c);
        out << QStringLiteral("%1:%2").arg(int(value.kind)).arg(QString::fromLatin1(value.bytes.toHex()));
    }
    return out;
}

TEST_F(TransferTest, XmlPacketSourceReadsOlderPackets)
{
    // As the export wrote packets before it marked value classes: an empty value is NULL.
    const QString file = writeFile(QStringLiteral("p.xml"),
                                   "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
                                   "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                   "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"1024\" />"
                                   "<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
                                   "<FIELD attrname=\"C\" fieldtype=\"i8\"/>"
                                   "</FIELDS></METADATA><ROWDATA>\r\n"
                                   "<ROW A=\"x&amp;y&#xA;z\" B=\"AAEC\r\nAw==\" C=\"7\" />\r\n"
                                   "<ROW A=\"\" B=\"\" C=\"\" />\r\n"
                                   "</ROWDATA></DATAPACKET>\r\n");
    // The packet has no PARAMS VALUECLASSES, so an empty attribute is read as NULL (kind 0).
    TXmlPacketSource source;
    ASSERT_TRUE(source.Open(file));
    EXPECT_EQ(source.Names(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    ASSERT_TRUE(source.Next());
    // A's entities are decoded, giving x&y, a line feed, z (hex 7826790a7a). B's Base64 spans a
    // line break and still decodes to 00 01 02 03. C's "7" comes with the same kind 1 as the
    // string value.
    EXPECT_EQ(values(source), (QStringList{QStringLiteral("1:7826790a7a"), QStringLiteral("5:00010203"),
                                           QStringLiteral("1:37")}));
    ASSERT_TRUE(source.Next());
    EXPECT_EQ(values(source), (QStringList{QStringLiteral("0:"), QStringLiteral("0:"), QStringLiteral("0:")}));
    EXPECT_FALSE(source.Next());
    // Reaching the end of the rows is no error.
    EXPECT_TRUE(source.ErrorText().isEmpty());

    // Imported: the empty values are NULL, as they were.
    exec(QStringLiteral("create table t (A text, B blob, C integer)"));
    // The integer column stores C's "7" as the number 7.
    EXPECT_EQ(import(file, QStringLiteral("t")), QStringList{QStringLiteral("2/2 records processed/imported")});
    EXPECT_EQ(rows(QStringLiteral("select quote(A)||quote(B)||quote(C) from t")),
              (QStringList{QStringLiteral("'x&y\nz'X'00010203'7"), QStringLiteral("NULLNULLNULL")}));

    QString error;
    // A .txt file is refused with an error text, and so is a file that is no well-formed XML.
    EXPECT_FALSE(OpenImportSource(writeFile(QStringLiteral("x.txt"), "a,b\n"), QString(), true, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(OpenImportSource(writeFile(QStringLiteral("bad.xml"), "<nope"), QString(), true, error));
}

TEST_F(TransferTest, XmlPacketSourceReadsValueClassesAndFieldNames)
{
    const QString file = writeFile(QStringLiteral("p.xml"),
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
                                   "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                   "<FIELD attrname=\"F1\" fieldname=\"unit price\" fieldtype=\"r8\"/>"
                                   "<FIELD attrname=\"n\" fieldtype=\"string\" WIDTH=\"1024\" />"
                                   "<FIELD attrname=\"b\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
                                   "</FIELDS><PARAMS VALUECLASSES=\"1\"/></METADATA><ROWDATA>\r\n"
                                   "<ROW F1=\"1.5\" n=\"\" b=\"\" />\r\n"
                                   "<ROW n=\"007\" n.class=\"text\" b=\"abc\" b.class=\"text\" RowState=\"4\" />\r\n"
                                   "<ROW F1=\"AAE=\" F1.class=\"blob\" n=\"AQI=\" n.class=\"text64\" b=\"-1\" b.class=\"integer\" />\r\n"
                                   "<ROW b=\"%%%\" />\r\n"
                                   "<ROW n=\"x\" n.class=\"date\" />\r\n"
                                   "</ROWDATA></DATAPACKET>\r\n");
    TXmlPacketSource source;
    ASSERT_TRUE(source.Open(file));
    // fieldname, where given, is the name the source reports, while the ROW attributes still use
    // attrname F1.
    EXPECT_EQ(source.Names(), (QStringList{QStringLiteral("unit price"), QStringLiteral("n"), QStringLiteral("b")}));
    // Row 2: the missing F1 is NULL, the text class keeps "007" and "abc" as text (kind 2), and
    // RowState is no field. Row 3: the blob class decodes "AAE=" to 00 01, text64 decodes "AQI="
    // to text bytes 01 02, and the integer class keeps "-1" as kind 3.
    const QList<QStringList> expected = {
        {QStringLiteral("1:312e35"), QStringLiteral("1:"), QStringLiteral("5:")}, // "" is empty, not NULL
        {QStringLiteral("0:"), QStringLiteral("2:303037"), QStringLiteral("2:616263")},
        {QStringLiteral("5:0001"), QStringLiteral("2:0102"), QStringLiteral("3:2d31")},
    };
    for (const QStringList &record : expected) {
        ASSERT_TRUE(source.Next());
        EXPECT_EQ(values(source), record);
        // The record error is cleared for each valid record.
        EXPECT_TRUE(source.RecordError().isEmpty());
    }
    // "%%%" in the bin.hex column b is no Base64. The record carries the error while Next() still
    // returns true, so one bad record does not end the reading.
    ASSERT_TRUE(source.Next());
    EXPECT_EQ(source.RecordError(), QStringLiteral("The value of b is no Base64 text."));
    ASSERT_TRUE(source.Next());
    // The unknown class is named in the error text.
    EXPECT_EQ(source.RecordError(), QStringLiteral("The value of n has the unknown class \"date\"."));
    EXPECT_FALSE(source.Next());
}

} // namespace
} // namespace dorvel::tools
