// "dorvel --export" and "dorvel --import" run as a user runs them.
#include "transfer_command.h"

#include "workspace_test_support.h"

#include "sqlite_api.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace dorvel::tools {
namespace {

// Runs the built dorvel program as a child process with --export and --import arguments, the way a
// user would, against databases in the test workspace. Each test checks the exit code, the exact
// stdout and stderr text, and the files left behind. dorvel() passes the program path that
// DORVEL_PROGRAM names to runProgram, and read() loads a workspace file. Between runs the tests
// attach the database through dm to create tables or compare rows, then detach it before the next
// run of the program. Exit code 0 means success, 1 means a run that failed or found nothing to do,
// and 2 means wrong arguments.
class TransferCommandTest : public workspace::test::WorkspaceTest {
protected:
    using Outcome = TProgramOutcome;
    Outcome dorvel(const QStringList &arguments) const
    {
        return runProgram(QStringLiteral(DORVEL_PROGRAM), arguments, QByteArray(), 120000);
    }
    // EXPECT, not ASSERT, is used here, so a file that won't open records a failure and the test
    // goes on with an empty array from readAll.
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

TEST_F(TransferCommandTest, ExportsAndImportsChinookTracks)
{
    const QString chinook = copyChinook();
    // Each format writes its own file, track.csv, track.sql or track.xml, and each must report all
    // 3503 Track rows.
    for (const char *type : {"csv", "sql", "xml"}) {
        const Outcome exported = dorvel({QStringLiteral("--export"), QLatin1String(type), QStringLiteral("--table"),
                                         QStringLiteral("Track"), chinook, QStringLiteral("track.") + QLatin1String(type),
                                         QStringLiteral("--quote"), QStringLiteral("--separator"), QStringLiteral(",")});
        EXPECT_EQ(exported.exitCode, 0) << type << exported.err.toStdString();
        EXPECT_EQ(exported.out, QStringLiteral("Exported rows: 3503\n")) << type;
    }
    // With --separator "," the first CSV line is the header, holding the column names in table
    // order.
    EXPECT_TRUE(read(QStringLiteral("track.csv")).startsWith("TrackId,Name,AlbumId,MediaTypeId,GenreId,Composer,"));

    // Into empty copies of the table: the same rows come back.
    dm->AttachDatabase(chinook);
    // "where 0" copies the column list of Track but none of its rows, giving two empty targets.
    exec(QStringLiteral("create table CsvCopy as select * from Track where 0;"
                        "create table XmlCopy as select * from Track where 0"));
    // Concatenating quote() of each column makes one text key per row that keeps the storage
    // class: an integer 1 gives 1, but a text '1' gives '1', so a value that comes back as text no
    // longer matches.
    const QString columns = QStringLiteral("quote(TrackId)||quote(Name)||quote(AlbumId)||quote(MediaTypeId)||"
                                           "quote(GenreId)||quote(Composer)||quote(Milliseconds)||quote(Bytes)||"
                                           "quote(UnitPrice)");
    // Counts the Track rows whose key has no equal row in the copy; 0 means every exported row
    // came back with the same values and classes.
    const auto same = [&](const QString &copy) {
        return db::QueryValue(dm->Connection(), QStringLiteral("select count(*) from (select %1 from Track except "
                                                               "select %1 from %2)")
                                                    .arg(columns, copy))
            .toText();
    };
    dm->DetachAll();
    for (const char *copy : {"CsvCopy", "XmlCopy"}) {
        // The CSV file is imported into CsvCopy and the XML file into XmlCopy.
        const QString file = QLatin1String(copy) == QLatin1String("CsvCopy") ? QStringLiteral("track.csv")
                                                                             : QStringLiteral("track.xml");
        const Outcome imported = dorvel({QStringLiteral("--import"), file, chinook, QLatin1String(copy)});
        EXPECT_EQ(imported.exitCode, 0) << copy << imported.err.toStdString();
        EXPECT_EQ(imported.out, QStringLiteral("3503/3503 records processed/imported\n")) << copy;
    }
    dm->AttachDatabase(chinook);
    EXPECT_EQ(same(QStringLiteral("CsvCopy")), QStringLiteral("0"));
    EXPECT_EQ(same(QStringLiteral("XmlCopy")), QStringLiteral("0"));
}

// Column names that hold the separator or a double quote: the CSV header quotes them, and values
// holding the separator are quoted (with and without "Quote strings"), so the import finds every
// column again and no value is lost.
TEST_F(TransferCommandTest, ColumnNamesWithTheSeparatorOrQuotesComeBack)
{
    const QString database = path(QStringLiteral("names.db"));
    dm->AttachDatabase(database);
    exec(QStringLiteral("create table src (\"a;b\" text, \"say \"\"hi\"\"\" text, n int);"
                        "insert into src values ('x;--y', 'it''s', 9223372036854775807), ('p', 'q', null);"
                        "create table dst as select * from src where 0"));
    dm->DetachAll();
    // The same export and import run twice, once with --quote and once without, into the same dst
    // table.
    for (const bool quote : {true, false}) {
        QStringList arguments{QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--table"),
                              QStringLiteral("src"), database, QStringLiteral("out.csv")};
        if (quote)
            arguments << QStringLiteral("--quote");
        const Outcome exported = dorvel(arguments);
        ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        // Names holding ";" or a quote are wrapped in quotes, with each inner quote doubled, and
        // the header ends in CRLF.
        EXPECT_TRUE(read(QStringLiteral("out.csv")).startsWith("\"a;b\";\"say \"\"hi\"\"\";n\r\n")) << quote;
        dm->AttachDatabase(database);
        // dst is emptied before each pass, so the second pass can't pass on rows left by the
        // first.
        exec(QStringLiteral("delete from dst"));
        dm->DetachAll();
        const Outcome imported = dorvel({QStringLiteral("--import"), QStringLiteral("out.csv"), database, QStringLiteral("dst")});
        EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
        dm->AttachDatabase(database);
        EXPECT_EQ(db::QueryValue(dm->Connection(),
                                 QStringLiteral("select count(*) from (select * from src except select * from dst)"))
                      .toText(),
                  QStringLiteral("0"))
            << quote;
        dm->DetachAll();
    }
}

// An export whose statement fails after some rows leaves the file as it was and says why.
TEST_F(TransferCommandTest, AFailingExportKeepsTheFileAndSaysWhy)
{
    const QString database = path(QStringLiteral("fail.db"));
    dm->AttachDatabase(database);
    // abs() of the smallest 64-bit integer raises "integer overflow" in SQLite. The ORDER BY id
    // makes that happen on the third row, after two rows have already been produced.
    exec(QStringLiteral("create table t (id integer primary key, v integer);"
                        "insert into t values (1, 5), (2, 6), (3, -9223372036854775808)"));
    dm->DetachAll();
    // Gives out.csv a known content first, so the test can see whether the failed export touched
    // it.
    QFile previous(path(QStringLiteral("out.csv")));
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("previous");
    previous.close();
    const Outcome outcome = dorvel({QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--query"),
                                    QStringLiteral("select id, abs(v) as a from t order by id"), database,
                                    QStringLiteral("out.csv")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, QStringLiteral("integer overflow\n"));
    // The count printed is 0, even though the statement produced two rows before it failed.
    EXPECT_EQ(outcome.out, QStringLiteral("Exported rows: 0\n"));
    // The old bytes are still in place: the failed export left the file as it was.
    EXPECT_EQ(read(QStringLiteral("out.csv")), QByteArray("previous"));
}

// Names with "%", blanks at the end, keywords: exported and imported back, value for value; and
// an import that cannot run at all prints its cause.
TEST_F(TransferCommandTest, HostileNamesComeBackAndEveryFailureSaysWhy)
{
    const QString database = path(QStringLiteral("names.db"));
    dm->AttachDatabase(database);
    // The table is named with the keyword order, and the column names use "%", a trailing blank,
    // another keyword and the text %1. A view over the table gives a target the engine will
    // refuse.
    exec(QStringLiteral("create table \"order\" (\"profit%share\" real, \"name \" text, \"group\" integer, \"%1\" blob);"
                        "insert into \"order\" values (0.1, 'a', 1, x'00'), (1e308, ' b ', -2, 'x');"
                        "create table copy as select * from \"order\" where 0;"
                        "create view v as select * from \"order\""));
    dm->DetachAll();
    for (const char *type : {"csv", "xml"}) {
        const QString file = QStringLiteral("order.") + QLatin1String(type);
        const Outcome exported = dorvel({QStringLiteral("--export"), QLatin1String(type), QStringLiteral("--table"),
                                         QStringLiteral("order"), database, file});
        ASSERT_EQ(exported.exitCode, 0) << type << exported.err.toStdString();
        const Outcome imported = dorvel({QStringLiteral("--import"), file, database, QStringLiteral("copy")});
        EXPECT_EQ(imported.exitCode, 0) << type << imported.err.toStdString();
        EXPECT_EQ(imported.out, QStringLiteral("2/2 records processed/imported\n")) << type;

        // Into a view: the engine refuses the statement, and the message says so.
        const Outcome refused = dorvel({QStringLiteral("--import"), file, database, QStringLiteral("v")});
        EXPECT_EQ(refused.exitCode, 1) << type;
        EXPECT_TRUE(refused.err.startsWith(QStringLiteral("ERROR: cannot modify v because it is a view")))
            << type << refused.err.toStdString();
    }
    const Outcome script = dorvel({QStringLiteral("--export"), QStringLiteral("sql"), QStringLiteral("--table"),
                                   QStringLiteral("order"), database, QStringLiteral("order.sql")});
    ASSERT_EQ(script.exitCode, 0) << script.err.toStdString();
    dm->AttachDatabase(database);
    // EXCEPT compares the two tables as sets in both directions. copy holds every row twice, one
    // from each import, and the difference is still 0.
    const auto differing = [&] {
        return db::QueryValue(dm->Connection(),
                              QStringLiteral("select (select count(*) from (select * from \"order\" except select * from copy))"
                                             " + (select count(*) from (select * from copy except select * from \"order\"))"))
            .toText();
    };
    const QString copies = db::QueryValue(dm->Connection(), QStringLiteral("select count(*) from copy")).toText();
    EXPECT_EQ(copies, QStringLiteral("4"));
    EXPECT_EQ(differing(), QStringLiteral("0"));
    // The script names the keyword table in quotes and runs as it stands.
    QFile sql(path(QStringLiteral("order.sql")));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    // The rows are deleted and the exported script is run in one exec. The script must insert the
    // two rows back into "order" as it stands.
    exec(QStringLiteral("delete from \"order\";") + QString::fromUtf8(sql.readAll()));
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select count(*) from \"order\"")).toText(), QStringLiteral("2"));
    EXPECT_EQ(differing(), QStringLiteral("0"));
}

TEST_F(TransferCommandTest, ImportMapsCountersAndReportsRefusedRecords)
{
    const QString database = path(QStringLiteral("t.db"));
    dm->AttachDatabase(database);
    exec(QStringLiteral("create table t (id integer primary key, name text not null, n integer)"));
    dm->DetachAll();
    QFile csv(path(QStringLiteral("in.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // The file is tab-separated with a header of who and count. The second record has an empty
    // name field.
    csv.write("who\tcount\nann\t1\n\t2\nbob\t3\n");
    csv.close();
    // Each --map pairs a table field (left) with a source column (right). id=<Counter>:5 fills id
    // from a counter that starts at 5.
    const Outcome outcome = dorvel({QStringLiteral("--import"), csv.fileName(), database, QStringLiteral("t"),
                                    QStringLiteral("--separator"), QStringLiteral("tab"), QStringLiteral("--map"),
                                    QStringLiteral("id=<Counter>:5"), QStringLiteral("--map"), QStringLiteral("name=who"),
                                    QStringLiteral("--map"), QStringLiteral("n=count")});
    EXPECT_EQ(outcome.exitCode, 1);
    // The refused record is the second data line, yet it is reported as #1, so records are
    // numbered from 0 here. Its empty name fails NOT NULL.
    EXPECT_EQ(outcome.err, QStringLiteral("ERROR: Record #1: NOT NULL constraint failed: t.name\n"));
    // 3 records were processed and 2 imported. The refusal makes the exit code 1, but the other
    // records are still stored.
    EXPECT_EQ(outcome.out, QStringLiteral("3/2 records processed/imported\n"));
    dm->AttachDatabase(database);
    db::QueryList list;
    db::QueryToList(dm->Connection(), QStringLiteral("select id||name||n from t"), list, QString());
    // bob gets 7, not 6: the counter gave 5 to ann and used up 6 on the refused record.
    EXPECT_EQ(db::Texts(list), (QStringList{QStringLiteral("5ann1"), QStringLiteral("7bob3")}));
}

TEST_F(TransferCommandTest, WrongArgumentsExitWithTwo)
{
    const QString database = path(QStringLiteral("t.db"));
    dm->AttachDatabase(database);
    exec(QStringLiteral("create table t (id integer primary key, name text); insert into t values (1, 'x')"));
    dm->DetachAll();
    QFile csv(path(QStringLiteral("in.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("name\nann\n");
    csv.close();
    // In order, the cases are: an unknown format; an SQL export from a query; no output file; an
    // unknown separator; a missing database; an import without a table; an unknown table; a map
    // naming no table field; a map naming no source column; a counter on a table that holds rows;
    // and a missing input file.
    const QList<QStringList> cases = {
        {QStringLiteral("--export"), QStringLiteral("json"), QStringLiteral("--table"), QStringLiteral("t"), database, QStringLiteral("o")},
        {QStringLiteral("--export"), QStringLiteral("sql"), QStringLiteral("--query"), QStringLiteral("select 1"), database, QStringLiteral("o")},
        {QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--table"), QStringLiteral("t"), database},
        {QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--table"), QStringLiteral("t"), QStringLiteral("--separator"), QStringLiteral("|"), database, QStringLiteral("o")},
        {QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--table"), QStringLiteral("t"), path(QStringLiteral("none.db")), QStringLiteral("o")},
        {QStringLiteral("--import"), csv.fileName(), database},
        {QStringLiteral("--import"), csv.fileName(), database, QStringLiteral("missing")},
        {QStringLiteral("--import"), csv.fileName(), database, QStringLiteral("t"), QStringLiteral("--map"), QStringLiteral("nofield=name")},
        {QStringLiteral("--import"), csv.fileName(), database, QStringLiteral("t"), QStringLiteral("--map"), QStringLiteral("name=nocolumn")},
        // The table holds rows: its primary key cannot take the counter.
        {QStringLiteral("--import"), csv.fileName(), database, QStringLiteral("t"), QStringLiteral("--map"), QStringLiteral("id=<Counter>")},
        {QStringLiteral("--import"), path(QStringLiteral("none.csv")), database, QStringLiteral("t")},
    };
    for (const QStringList &arguments : cases) {
        const Outcome outcome = dorvel(arguments);
        EXPECT_EQ(outcome.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(outcome.err.isEmpty());
    }
    // No case creates the output file o, and naming a missing database does not create none.db
    // either.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("o"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("none.db"))));

    // A statement without rows exports nothing.
    const Outcome nothing = dorvel({QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--query"),
                                    QStringLiteral("select * from t where 0"), database, QStringLiteral("o.csv")});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, QStringLiteral("Nothing to do.\n"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("o.csv"))));
}

} // namespace
} // namespace dorvel::tools
