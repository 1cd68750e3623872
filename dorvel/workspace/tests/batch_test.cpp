// The dorvel program's batch mode, run as a child process on a copy of the sample database.
#include "workspace_test_support.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

namespace dorvel::workspace::test {
namespace {

// Shared helpers for the batch tests: each run is a separate child process of the built program,
// and the files it reads or writes are built with path(), so they sit in the fixture's own folder.
class BatchTest : public WorkspaceTest {
protected:
    using Outcome = TProgramOutcome;
    // The input bytes go to runProgram with the arguments; the tests that pass "-" as the script
    // rely on these bytes as the script text. Every run uses the same final value, 60000.
    Outcome dorvel(const QStringList &arguments, const QByteArray &input = QByteArray()) const
    {
        return runProgram(QStringLiteral(DORVEL_PROGRAM), arguments, input, 60000);
    }
    // Each call writes script.sql again, so a test has one script file at a time. A failed open is
    // recorded as a failure, but the name is still returned.
    QString writeScript(const QByteArray &script) const
    {
        const QString name = path(QStringLiteral("script.sql"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        return name;
    }
    QString dataFolderOfTheProgram() const { return path(QStringLiteral("data/Ostrel/Dorvel/")); }
};

// The expected texts carry "#" where times stand, so output is split into lines and passed through
// Masked before any comparison.
QString masked(const QString &text)
{
    return Masked(text.split(QLatin1Char('\n')));
}

TEST_F(BatchTest, RunsAScriptOnChinookWithAnAttachedDatabase)
{
    const QString chinook = copyChinook();
    const QString other = path(QStringLiteral("other.db"));
    const QString script = writeScript("select ArtistId, Name from Artist where ArtistId <= 2; -- two artists\n"
                                       "select * from nosuch;\n"
                                       "create table other.notes(id integer, note text);\n"
                                       "select count(*) as n from Track;");
    // other.db does not exist yet: --create makes it.
    const Outcome outcome = dorvel({QStringLiteral("--run"), script, chinook, other, QStringLiteral("--create")});
    EXPECT_EQ(outcome.exitCode, 1);

    // In table layout each name is padded to its column width and joined by two spaces. The
    // integer column is right-justified to 12 and the text column left-justified to 123, so a
    // header line is 12 + 2 + 123 = 137 characters, and the dash lines match that width.
    const QString artistNames = QStringLiteral("ArtistId").rightJustified(12) + QStringLiteral("  ")
        + QStringLiteral("Name").leftJustified(123);
    const QString artistTypes = QStringLiteral("INTEGER").rightJustified(12) + QStringLiteral("  ")
        + QStringLiteral("NVARCHAR(120)").leftJustified(123);
    const QString artistDashes(artistNames.size(), QLatin1Char('-'));
    // Each statement's block is a "[#n: kind]" header, an empty line and its body. A failed
    // statement shows "Statement #n:" and the engine message with its error and extended codes.
    // DDL shows "DDL processed." and an exec time only. The two final empty strings give the text
    // its closing newlines.
    const QStringList expected{
        "[#1: Select]", "", artistNames, artistTypes, artistDashes,
        QStringLiteral("1").rightJustified(12) + QStringLiteral("  ") + QStringLiteral("AC/DC").leftJustified(123),
        QStringLiteral("2").rightJustified(12) + QStringLiteral("  ") + QStringLiteral("Accept").leftJustified(123),
        artistDashes, "", "2 row(s) fetched", "Exec time: # ms / Fetch time: # s", "",
        "[#2: Select]", "", "Statement #2:", "no such table: nosuch [Error/Extended code: 1/1]", "",
        "[#3: DDL]", "", "DDL processed.", "Exec time: # ms", "",
        "[#4: Select]", "", "           n  ", "     integer  ", "--------------", "        3503  ", "--------------", "",
        "1 row(s) fetched", "Exec time: # ms / Fetch time: # s", "", ""};
    EXPECT_EQ(masked(outcome.out), expected.join(QLatin1Char('\n')));
    // Standard error receives only one "#<n>: message [statement]" row per failure, then the
    // summary line. Nothing from the successful statements reaches it.
    EXPECT_EQ(masked(outcome.err), QStringLiteral("#2: no such table: nosuch [select * from nosuch;]\nDone: 4 statements, 1 errors, # s\n"));

    // The history of the program's data folder holds the three statements that succeeded.
    const QStringList lines = db::Tdm_dorv_Main(dataFolderOfTheProgram()).SQLHistoryBuffer;
    // Six lines for the three successful statements: each entry is a "--[" header naming the
    // database, followed by its statement. The newest entry comes first, so the last statement is
    // at index 1 and the first at index 5.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("--[")));
    EXPECT_TRUE(lines.at(0).contains(chinook));
    EXPECT_EQ(lines.at(1), QStringLiteral("select count(*) as n from Track;"));
    // The trailing "-- two artists" comment is not part of the stored statement.
    EXPECT_EQ(lines.at(5), QStringLiteral("select ArtistId, Name from Artist where ArtistId <= 2;"));
}

TEST_F(BatchTest, QuotesCommentsAndSemicolonsInsideValuesReachTheEngineIntact)
{
    const QString chinook = copyChinook();
    // The script uses CRLF line ends and puts semicolons and "--" inside quoted names, string
    // values and a multi-line value. Splitting must skip these, so the run counts exactly six
    // statements.
    const QString script = writeScript(
        "create table \"Nötes; -- ü\" (\"naïve\" text, n integer);\r\n"
        "insert into \"Nötes; -- ü\" values ('it''s -- not; a comment', 1); -- a comment; with ;\r\n"
        "insert into \"Nötes; -- ü\" values ('first line\r\n-- second line\r\nthird', null);\r\n"
        "EXPLAN DELETE FROM Track WHERE GenreId = 1;\r\n"
        "select \"naïve\" || '|' || ifnull(n, 'NULL') as v from \"Nötes; -- ü\" order by rowid;\r\n"
        "select count(*) as tracks from Track;");
    const Outcome outcome = dorvel({QStringLiteral("--run"), script, chinook, QStringLiteral("--column-format")});
    // Only the misspelled EXPLAN statement fails, which gives exit code 1.
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("v: it's -- not; a comment|1\n")));
    // The stored CRLF value is expected to come out with bare "\n" line breaks in column layout.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("v: first line\n-- second line\nthird|NULL\n")));
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("tracks: 3503\n"))) << "the mistyped DELETE did not run";
    // The message row numbers the failure 4 and quotes the statement alone, without its line end.
    EXPECT_EQ(masked(outcome.err), QStringLiteral("#4: near \"EXPLAN\": syntax error [EXPLAN DELETE FROM Track WHERE "
                                                  "GenreId = 1;]\nDone: 6 statements, 1 errors, # s\n"));
}

TEST_F(BatchTest, StandardInputStoredSettingsAndOverrides)
{
    const QString chinook = copyChinook();
    // The settings file must exist before the run, because the program reads its stored settings
    // from this folder at start.
    ASSERT_TRUE(QDir().mkpath(dataFolderOfTheProgram()));
    QFile ini(dataFolderOfTheProgram() + QStringLiteral("Dorvel.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\nFormatType=1\n");
    ini.close();
    const QByteArray script = "select Name from Genre where GenreId = 1; select * from nosuch; select 2 as two;";

    // The stored settings: column layout.
    Outcome outcome = dorvel({QStringLiteral("--run"), QStringLiteral("-"), chinook}, script);
    EXPECT_EQ(outcome.exitCode, 1);
    // FormatType=1 in the stored file gives column layout: "Name: Rock", then three empty lines,
    // then the row count.
    EXPECT_TRUE(outcome.out.startsWith(QStringLiteral("[#1: Select]\n\nName: Rock\n\n\n\n1 row(s) fetched\n")));
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("two: 2\n")));
    EXPECT_TRUE(masked(outcome.err).endsWith(QStringLiteral("Done: 3 statements, 1 errors, # s\n")));

    // Overridden for one run: table layout, stop at the first failure.
    outcome = dorvel({QStringLiteral("--table-format"), QStringLiteral("--run"), QStringLiteral("-"), chinook,
                      QStringLiteral("--stop-on-error")},
                     script);
    // Options on the command line override the stored file for this run only. Here --table-format
    // comes before --run, so option order does not matter.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("Rock")));
    EXPECT_FALSE(outcome.out.contains(QStringLiteral("Name: Rock")));
    // With --stop-on-error the run ends after the failing statement #2, and the summary counts 2
    // statements.
    EXPECT_FALSE(outcome.out.contains(QStringLiteral("[#3")));
    EXPECT_TRUE(masked(outcome.err).endsWith(QStringLiteral("Done: 2 statements, 1 errors, # s\n")));

    outcome = dorvel({QStringLiteral("--run"), QStringLiteral("-"), chinook}, "select 1 as one;");
    // A run with no failure exits with 0.
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST_F(BatchTest, CtrlCStopsTheScriptReportsItStoppedAndExitsWithOne)
{
    const QString chinook = copyChinook();
    // Far more rows than can be fetched before the interrupt arrives, then a statement that must
    // not run.
    const QString script = writeScript("with recursive c(x) as (select 1 union all select x + 1 from c "
                                       "where x < 100000000) select x from c;\n"
                                       "create table never(a);");
    // The process is started directly rather than through dorvel(), because the test must signal
    // it while it runs. HOME and XDG_DATA_HOME are pointed into the test folder so the history
    // lands under dataFolderOfTheProgram().
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(QStringLiteral(DORVEL_PROGRAM), {QStringLiteral("--run"), script, chinook});
    ASSERT_TRUE(process.waitForStarted());
    // Closing the write channel ends standard input at once; the script comes from a file.
    process.closeWriteChannel();
    // The rows come in blocks: the first one shows the fetch is under way.
    QByteArray out;
    // "           1  " is the first row's cell, right-justified to 12 and followed by two spaces.
    // The loop waits up to 1000 ms per round and also ends if the process exits.
    while (!out.contains("\n           1  \n") && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        out += process.readAllStandardOutput();
    }
    // If the process ended before the row appeared, the test stops here instead of sending a
    // signal to a finished process.
    ASSERT_EQ(process.state(), QProcess::Running);
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    const QString err = QString::fromUtf8(process.readAllStandardError());

    // NormalExit means the program handled SIGINT itself and returned its own exit code, instead
    // of being ended by the signal.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    // The interrupted statement counts as run but not as an error, and the summary starts with
    // "Stopped".
    EXPECT_EQ(masked(err), QStringLiteral("Stopped: 1 statements, 0 errors, # s\n"));
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.count(QStringLiteral("Cancelled.")), 1);
    const qsizetype cancelled = lines.indexOf(QStringLiteral("Cancelled."));
    // The line before "Cancelled." is the last row fetched. Because x counts from 1, its value
    // equals the number of rows fetched; for example, a last row of "4096" must be matched by
    // "4096 row(s) fetched".
    const qint64 fetched = lines.at(cancelled - 1).trimmed().toLongLong();
    EXPECT_GT(fetched, 0);
    EXPECT_LT(fetched, 100000000);
    EXPECT_EQ(Masked(lines.mid(cancelled)),
              QStringLiteral("Cancelled.\n--------------\n\n%1 row(s) fetched\nExec time: # ms / Fetch time: # s\n\n")
                  .arg(fetched));
    // The second statement never started.
    EXPECT_FALSE(out.contains("[#2"));

    // The history keeps the statement as stopped, with the rows fetched before the stop.
    db::Tdm_dorv_Main program(dataFolderOfTheProgram());
    const QStringList history = program.SQLHistoryBuffer;
    // Only the stopped statement is recorded: one header line and one statement line.
    ASSERT_EQ(history.size(), 2);
    EXPECT_TRUE(history.at(0).endsWith(QStringLiteral(" s / stopped after %1 rows)]").arg(fetched))) << history.at(0).toStdString();
}

TEST_F(BatchTest, BadInvocationsSayWhatIsWrong)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char *errorPart;
    };
    // Exit code 2 marks a wrong invocation, such as an unknown option, a missing script argument,
    // or a database path that is absent or is a folder. Exit code 1 marks a failure met while
    // running, such as an unreadable script or a database that cannot be opened even with
    // --create.
    const Case cases[] = {
        // Without --run the program starts its window; an unknown option is still refused.
        {{QStringLiteral("--bogus")}, 2, "Unknown option --bogus."},
        {{QStringLiteral("--run")}, 2, "dorvel --run SCRIPT"},
        {{QStringLiteral("--run"), QStringLiteral("x.sql"), QStringLiteral("--bogus")}, 2, "Unknown option --bogus."},
        {{QStringLiteral("--run"), path(QStringLiteral("absent.sql"))}, 1, "Cannot read the script"},
        // A database that does not exist is a wrong argument: never created unless asked for.
        {{QStringLiteral("--run"), QStringLiteral("-"), path(QStringLiteral("missing.db"))}, 2,
         "it does not exist."},
        {{QStringLiteral("--run"), QStringLiteral("-"), copyChinook(), path(QStringLiteral("missing.db"))}, 2,
         "it does not exist."},
        {{QStringLiteral("--run"), QStringLiteral("-"), folder.path()}, 2, "it is not a file."},
        {{QStringLiteral("--run"), QStringLiteral("-"), path(QStringLiteral("no/such/folder/x.db")), QStringLiteral("--create")},
         1, "Cannot open the database"},
    };
    for (const Case &test : cases) {
        const Outcome outcome = dorvel(test.arguments, "select 1;");
        EXPECT_EQ(outcome.exitCode, test.exitCode) << test.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(test.errorPart))) << outcome.err.toStdString();
        // A refused invocation writes nothing to standard output.
        EXPECT_TRUE(outcome.out.isEmpty());
    }
    // None of the refused runs created missing.db.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing.db"))));
    const Outcome created = dorvel({QStringLiteral("--run"), QStringLiteral("-"), path(QStringLiteral("missing.db")),
                                    QStringLiteral("--create")},
                                   "select 1;");
    // The same path is accepted once --create is given.
    EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("missing.db"))));

    // --help and --version answer on standard output and start no window.
    const Outcome help = dorvel({QStringLiteral("--help")}, "");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: dorvel"))) << help.out.toStdString();
    const Outcome version = dorvel({QStringLiteral("--version")}, "");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("Ostrel Dorvel "))) << version.out.toStdString();

    // Without a database nothing can run: the one failure is reported like any other.
    const Outcome outcome = dorvel({QStringLiteral("--run"), QStringLiteral("-")}, "select 1;");
    // With no database attached, the statement fails with "No database is open." and is reported
    // as an ordinary message row, so the exit code is 1, not 2.
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("#1: No database is open. [select 1;]\n")));
}

} // namespace
} // namespace dorvel::workspace::test
