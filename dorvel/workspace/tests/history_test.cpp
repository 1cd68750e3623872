// The SQL history: entry format, order across two editors, the file and how it is replaced.
#include "workspace_test_support.h"

#include "atomic_file.h"
#include "history_entries.h"
#include "number_text.h"

#include "history_file.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace dorvel::workspace::test {
namespace {

// Reads a whole file. A missing or unreadable file gives "<missing>", which differs from any real
// content, including empty.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What the history file holds for these lines: the format line, then each line and a line feed.
QByteArray fileOf(const QStringList &lines)
{
    // Worked example: lines {"a","b"} give the format line, a line feed, then "a\nb\n". The last
    // line also ends in a line feed.
    return QByteArray(db::HistoryFormatLine) + '\n' + lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

// The fixture fixes the history clock so every header has the same time, and builds the header's
// prefix: the formatted time, " - ", and the file name of attached database 0.
class HistoryTest : public ExecutorTest {
protected:
    void SetUp() override
    {
        ExecutorTest::SetUp();
        history->Now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };
        header = TSQLHistory::DateTimeText(history->Now()) + QStringLiteral(" - ") + dm->GetDatabase(0).FileName;
    }
    // The header line with the time figures masked.
    QString headerLine(qint64 rows) const
    {
        // The header shape is "--[", the prefix, " (", the seconds, " s / ", the rows and "
        // rows)]". The seconds become "#" because real runs vary.
        return QStringLiteral("--[%1 (# s / %2 rows)]").arg(header).arg(rows);
    }
    QStringList maskedHistory() const
    {
        // Matches digits, a point or comma as the decimal separator, one digit, then " s /"; for
        // example "(0,3 s /" becomes "(# s /".
        static const QRegularExpression seconds(QStringLiteral("\\(\\d+[.,]\\d s /"));
        QStringList lines = history->Lines();
        for (QString &line : lines)
            line.replace(seconds, QStringLiteral("(# s /"));
        return lines;
    }
    QString header;
};

TEST_F(HistoryTest, AnEntryIsTheHeaderAndTheStatementsLinesAsTheyAre)
{
    // 1234 ms becomes "1.2 s". Lines are split on LF only, so the CR before it stays at the end of
    // "\tb  \r", and trailing blanks are not trimmed.
    history->UpdateHistory(QStringLiteral("select a,\n\tb  \r\n  from t;"), 1234, 3);
    EXPECT_EQ(history->Lines(),
              QStringList({QStringLiteral("--[%1 (1.2 s / 3 rows)]").arg(header), QStringLiteral("select a,"),
                           QStringLiteral("\tb  \r"), QStringLiteral("  from t;")}));
    EXPECT_EQ(fileContent(history->FileName()), fileOf(history->Lines()));
}

// Statements that the history must give back byte for byte, after the file was written and
// read again by the next start of the program.
TEST_F(HistoryTest, EveryStatementComesBackExactlyFromTheFile)
{
    // Each string targets a way a line-based file could lose text. These include blank lines, CR
    // LF and lone CR, text that looks like a header or a format line, backslashes, non-BMP
    // characters, NUL and control characters, a trailing line break, and the empty statement.
    const QString statements[] = {
        QStringLiteral("\n\n"), // the oldest entry, last in the file
        QStringLiteral("select 'line1\n    indented line2';"),
        QStringLiteral("select a ,\t\n\t\tb  \n  from t   where x = 'trailing  '\n\t;"),
        QStringLiteral("select 1,\n\n\n   2;"),
        QStringLiteral("select 1,\r\n  2\r\nfrom t;"),
        QStringLiteral("select 'a\rb',\r\n'c\r'\n, 'd';"),
        QStringLiteral("select '\n--[05.03.2024 14:07:09 - /data/x.db (0.1 s / 2 rows)]\n';"),
        QStringLiteral("select '\n--[not a header';"),
        QStringLiteral("select '\n\\--[escaped?\n\\\\two\n\\';"),
        QStringLiteral("select '\n-- Dorvel SQL history 2\n';"),
        QStringLiteral("select 'Nötes; ü, Ærø, 日本語, Ελληνικά, 😀 (outside the BMP)';"),
        QStringLiteral("select 'NUL ") + QChar(0) + QStringLiteral(" inside', '\x01\x1f';"),
        QStringLiteral("  leading blanks and a trailing line break\n"),
        QString(),
    };
    for (const QString &statement : statements)
        history->UpdateHistory(statement, 0, 1);

    // A new main data module on the same data folder reads the file as the next program start
    // would.
    db::Tdm_dorv_Main restarted(dataFolder());
    EXPECT_EQ(restarted.SQLHistoryBuffer, history->Lines());
    const QList<THistoryEntry> entries = SplitHistoryEntries(restarted.SQLHistoryBuffer);
    const qsizetype count = std::size(statements);
    ASSERT_EQ(entries.size(), count);
    for (qsizetype i = 0; i < count; ++i) {
        // Entries come newest first, so the statement added i-th sits at count-1-i. With these 14
        // statements, the first one, "\n\n", is entry 13.
        const THistoryEntry &entry = entries.at(count - 1 - i); // newest first
        // 0 ms prints as "0.0 s" and the row count as 1.
        EXPECT_EQ(entry.Header, QStringLiteral("--[%1 (0.0 s / 1 rows)]").arg(header)) << i;
        EXPECT_EQ(entry.Statement(), statements[i]) << i;
        // Looking up a line inside the entry, derived from FirstLine and its line count, must give
        // the same statement as the entry itself, not only when the lookup starts at its header.
        EXPECT_EQ(HistoryStatementAt(restarted.SQLHistoryBuffer, entry.FirstLine + int(entry.Lines.size())),
                  statements[i])
            << i;
    }
}

TEST_F(HistoryTest, AFileNameWithLineBreaksStaysInItsHeaderLine)
{
    // The only database is replaced by one whose name holds LF, CR and "--[". Written raw, these
    // would split the header or start a false entry.
    dm->DetachAll();
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("two\nlines\r--[x.db"))), 0);
    history->UpdateHistory(QStringLiteral("select 1;"), 0, 1);
    db::Tdm_dorv_Main restarted(dataFolder());
    const QList<THistoryEntry> entries = SplitHistoryEntries(restarted.SQLHistoryBuffer);
    ASSERT_EQ(entries.size(), 1);
    QString shown = dm->GetDatabase(0).FileName;
    ASSERT_TRUE(shown.contains(QLatin1Char('\n')));
    // Line breaks in the file name come back as U+FFFD in the entry's Database, which keeps the
    // header on one line.
    shown.replace(QLatin1Char('\n'), QChar::ReplacementCharacter).replace(QLatin1Char('\r'), QChar::ReplacementCharacter);
    EXPECT_EQ(entries.first().Database, shown);
    EXPECT_EQ(entries.first().Statement(), QStringLiteral("select 1;"));
}

// A history file written before statements were kept exactly: trimmed lines, ended by CR LF or
// LF, no format line.
TEST_F(HistoryTest, AnOlderFileReadsAsBeforeAndIsKeptExactlyFromThenOn)
{
    // Raw bytes give the old form exactly: CR LF endings in the first entry, LF in the second, a
    // backslash-escaped line, and a "--[" line that is not a header.
    QFile file(history->FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("--[05.03.2024 14:07:09 - /data/a.db (0.1 s / 2 rows)]\r\n"
               "select 'x\r\n"
               "\\--[still the statement'\r\n"
               "--[05.03.2024 14:07:08 - /data/a.db (0.0 s / 1 rows)]\n"
               "select 1,\n"
               "--[not a header\n"
               "2;\n");
    file.close();
    // Read back, the CR before each line feed is dropped and the lines are joined with LF. "\--["
    // stays as written inside the statement, and "--[not a header" counts as a statement line
    // because it does not parse as a header.
    const QStringList statements{QStringLiteral("select 'x\n\\--[still the statement'"),
                                 QStringLiteral("select 1,\n--[not a header\n2;")};
    const QStringList shown{QStringLiteral("--[05.03.2024 14:07:09 - /data/a.db (0.1 s / 2 rows)]"),
                            QStringLiteral("select 'x"), QStringLiteral("\\--[still the statement'"),
                            QStringLiteral("--[05.03.2024 14:07:08 - /data/a.db (0.0 s / 1 rows)]"),
                            QStringLiteral("select 1,"), QStringLiteral("--[not a header"), QStringLiteral("2;")};

    // Round 0 reads the old file and Save rewrites it in the new form. Round 1 must read the same
    // entries, which shows the conversion loses nothing.
    for (int round = 0; round < 2; ++round) {
        // Read as it was written, then after this version wrote it in its own form.
        db::Tdm_dorv_Main restarted(dataFolder());
        const QList<THistoryEntry> entries = SplitHistoryEntries(restarted.SQLHistoryBuffer);
        ASSERT_EQ(entries.size(), 2) << round;
        EXPECT_EQ(entries.at(0).Statement(), statements.at(0)) << round;
        EXPECT_EQ(entries.at(1).Statement(), statements.at(1)) << round;
        EXPECT_EQ(HistoryDisplayText(restarted.SQLHistoryBuffer).split(QLatin1Char('\n')), shown) << round;
        TSQLHistory rewriting(restarted);
        ASSERT_TRUE(rewriting.Save());
    }
    // After the save the file starts with the format line, the mark of the new form.
    EXPECT_TRUE(fileContent(history->FileName()).startsWith(QByteArray(db::HistoryFormatLine) + '\n'));
}

TEST_F(HistoryTest, TwoEditorsShareOneHistoryNewestFirst)
{
    exec(QStringLiteral("create table t(a);"));
    TResultBuffer secondBuffer(2);
    // The second executor shares the data module and the history with the first but has its own
    // result buffer.
    TSQLExecutor second(*dm, secondBuffer, *history, settings);
    QList<QStringList> shown;
    history->OnEntryAdded = [&](const QStringList &entry) { shown << entry; };

    executor->Run(QStringLiteral("insert into t values (1);"));
    // The failing insert into nosuch leaves no entry, so three runs give three entries. The select
    // keeps its two lines as typed.
    second.Run(QStringLiteral("select a\n  from t;\ninsert into nosuch values (1);"));
    executor->Run(QStringLiteral("delete from t;"));

    const QStringList expected({headerLine(1), QStringLiteral("delete from t;"),
                                headerLine(1), QStringLiteral("select a"), QStringLiteral("  from t;"),
                                headerLine(1), QStringLiteral("insert into t values (1);")});
    EXPECT_EQ(maskedHistory(), expected);
    EXPECT_EQ(fileContent(history->FileName()), fileOf(history->Lines()));
    // OnEntryAdded is called once for each entry added.
    EXPECT_EQ(shown.size(), 3);

    // The next start of the program reads the same history back.
    db::Tdm_dorv_Main restarted(dataFolder());
    EXPECT_EQ(restarted.SQLHistoryBuffer, history->Lines());
}

TEST_F(HistoryTest, AQueryCountsItsFetchAndAStatementWithoutChangesCountsNoRows)
{
    exec(QStringLiteral("create table t(a); insert into t values (1), (2), (3);"));
    // A clock that moves one second whenever the executor lets events through (after every
    // fetched row and every statement): the query's work is all in its fetch.
    qint64 ticks = 0;
    // With this clock and hook, time passes only when the executor lets events through, so the
    // measured time equals the number of those passes.
    executor->Clock = [&] { return ticks; };
    executor->Hooks.ProcessMessages = [&] { ticks += 1000; };
    executor->Run(QStringLiteral("select a from t;"));
    ASSERT_EQ(history->Lines().size(), 2);
    // "3.0 s" comes from the three fetched rows, one second each. FixedText formats it with one
    // decimal and the same separator the history uses.
    EXPECT_EQ(history->Lines().first(),
              QStringLiteral("--[%1 (%2 s / 3 rows)]").arg(header, FixedText(3.0, 1)));

    // ROLLBACK changes no rows: it must not take the count of the DELETE before it.
    executor->Run(QStringLiteral("begin; delete from t; rollback;"));
    // Each statement of the script is an entry of its own, newest first: the DELETE counts 3 rows,
    // while BEGIN and ROLLBACK count 0.
    const QStringList expected({headerLine(0), QStringLiteral("rollback;"), headerLine(3), QStringLiteral("delete from t;"),
                                headerLine(0), QStringLiteral("begin;")});
    // mid(0, 6) keeps only these three entries and leaves out the earlier select.
    EXPECT_EQ(maskedHistory().mid(0, 6), expected);
}

TEST_F(HistoryTest, ClearEmptiesTheFile)
{
    history->UpdateHistory(QStringLiteral("select 1;"), 0, 1);
    // Clear empties the lines and truncates the file to zero bytes, without even the format line.
    history->Clear();
    EXPECT_TRUE(history->Lines().isEmpty());
    EXPECT_EQ(fileContent(history->FileName()), QByteArray());
}

TEST_F(HistoryTest, TheFileIsReplacedNeverWrittenThroughALink)
{
    const QString elsewhere = path(QStringLiteral("elsewhere.txt"));
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep me\n");
    target.close();
    // The history file becomes a link to another file. Writing must put a regular file in the
    // link's place and leave the target untouched.
    ASSERT_TRUE(QFile::link(elsewhere, history->FileName()));

    history->UpdateHistory(QStringLiteral("select 1;"), 0, 1);
    EXPECT_EQ(fileContent(elsewhere), QByteArray("keep me\n"));
    EXPECT_FALSE(QFileInfo(history->FileName()).isSymLink());
    // Three line feeds: the format line, the header and the one statement line.
    EXPECT_EQ(fileContent(history->FileName()).count('\n'), 3);
}

TEST_F(HistoryTest, AnUnwritableFileLeavesTheHistoryInMemory)
{
    // A folder in the file's place makes every write fail.
    ASSERT_TRUE(QDir().mkpath(history->FileName()));
    // The header and the statement are still added in memory; Save then returns false and the
    // folder stays.
    history->UpdateHistory(QStringLiteral("select 1;"), 0, 1);
    EXPECT_EQ(history->Lines().size(), 2);
    EXPECT_FALSE(history->Save());
    EXPECT_TRUE(QFileInfo(history->FileName()).isDir());
}

TEST(HistoryEntriesTest, StatementOfALineAndFiltersByTextAndDatabase)
{
    // Newest first, as the history keeps them; a file name may hold " - " and parentheses; a
    // statement line that begins with "--[" or "\" is kept escaped.
    const QStringList lines{
        QStringLiteral("--[05.03.2024 14:07:09 - /data/a - b (1).db (0.1 s / 2 rows)]"),
        QStringLiteral("update Genre"),
        QStringLiteral("set Name = Name;"),
        QStringLiteral("--[05.03.2024 14:07:08 - /data/chinook.sqlite (0.0 s / 1 rows)]"),
        QStringLiteral("select * from Track;"),
        QStringLiteral("--[05.03.2024 14:07:07 - /data/chinook.sqlite (0.0 s / 0 rows)]"),
        QStringLiteral("delete from Genre;"),
        QStringLiteral("--[05.03.2024 14:07:06 - /data/chinook.sqlite (2.5 s / stopped after 399613 rows)]"),
        QStringLiteral("select * from Track, Genre where Name <> '"),
        QStringLiteral("\\--[05.03.2024 14:07:05 - /data/x.db (0.1 s / 2 rows)]"),
        QStringLiteral("';"),
    };
    const QString stoppedStatement =
        QStringLiteral("select * from Track, Genre where Name <> '\n--[05.03.2024 14:07:05 - /data/x.db (0.1 s / 2 rows)]\n';");
    struct StatementCase {
        int line;
        QString statement;
    };
    const StatementCase statements[] = {
        {0, QStringLiteral("update Genre\nset Name = Name;")}, {2, QStringLiteral("update Genre\nset Name = Name;")},
        {3, QStringLiteral("select * from Track;")},          {6, QStringLiteral("delete from Genre;")},
        {7, stoppedStatement},                                 {9, stoppedStatement},
        {11, QString()},                                       {-1, QString()},
    };
    for (const StatementCase &c : statements)
        EXPECT_EQ(HistoryStatementAt(lines, c.line), c.statement) << c.line;

    struct FilterCase {
        QString text;
        QString database;
        QList<int> kept; // line numbers
    };
    // Text matching ignores case, so "GENRE" keeps the genre entries. The database filter matches
    // part of the header's file name, and a kept entry keeps all of its lines.
    const FilterCase filters[] = {
        {QString(), QString(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {QStringLiteral("GENRE"), QString(), {0, 1, 2, 5, 6, 7, 8, 9, 10}},
        {QStringLiteral("genre"), QStringLiteral("chinook"), {5, 6, 7, 8, 9, 10}},
        {QString(), QStringLiteral("a - b (1)"), {0, 1, 2}},
        {QStringLiteral("07:08"), QString(), {}}, // the header is not the statement
        {QStringLiteral("'\n--[05"), QString(), {7, 8, 9, 10}}, // the statement, not its kept lines
        {QStringLiteral("nothing like this"), QString(), {}},
    };
    for (const FilterCase &c : filters) {
        QStringList expected;
        for (int line : c.kept)
            expected << lines.at(line);
        EXPECT_EQ(FilterHistory(lines, c.text, c.database), expected) << c.text.toStdString() << " / " << c.database.toStdString();
    }
    // Each file name appears once, although chinook.sqlite heads three entries.
    EXPECT_EQ(HistoryDatabases(lines), (QStringList{QStringLiteral("/data/a - b (1).db"), QStringLiteral("/data/chinook.sqlite")}));

    // The stopped entry is an entry of its own, known as stopped.
    QList<bool> stopped;
    for (const THistoryEntry &entry : SplitHistoryEntries(lines))
        stopped << entry.Stopped;
    // Only the header that says "stopped after N rows" instead of "N rows" marks its entry as
    // stopped.
    EXPECT_EQ(stopped, (QList<bool>{false, false, false, true}));
    // The window shows the statement's lines as they stand.
    EXPECT_EQ(HistoryDisplayLine(lines.at(9)), QStringLiteral("--[05.03.2024 14:07:05 - /data/x.db (0.1 s / 2 rows)]"));
}

TEST(HistoryEntriesTest, TheWindowShowsEachLineAsOneReadableLine)
{
    struct Case {
        QString line;
        QString shown;
    };
    // A trailing CR is dropped at the end of a line, while an inner CR shows as U+240D and NUL as
    // U+2400. The escaping backslash is removed, and tabs and blanks stay.
    const Case cases[] = {
        {QStringLiteral("--[05.03.2024 14:07:09 - /data/a.db (0.1 s / 2 rows)]"),
         QStringLiteral("--[05.03.2024 14:07:09 - /data/a.db (0.1 s / 2 rows)]")},
        {QStringLiteral("\\--[05.03.2024 - kept (0.1 s / 2 rows)]"), QStringLiteral("--[05.03.2024 - kept (0.1 s / 2 rows)]")},
        {QStringLiteral("\\\\two"), QStringLiteral("\\two")},
        {QStringLiteral("  from t\r"), QStringLiteral("  from t")},
        {QStringLiteral("'a\rb'\r"), QStringLiteral("'a\u240Db'")},
        {QStringLiteral("'x") + QChar(0) + QStringLiteral("y'"), QStringLiteral("'x\u2400y'")},
        {QStringLiteral("\tplain  "), QStringLiteral("\tplain  ")},
    };
    QStringList lines;
    QStringList shown;
    for (const Case &c : cases) {
        EXPECT_EQ(HistoryDisplayLine(c.line), c.shown) << c.line.toStdString();
        lines << c.line;
        shown << c.shown;
    }
    // HistoryDisplayText is the display form of each line joined by LF.
    EXPECT_EQ(HistoryDisplayText(lines), shown.join(QLatin1Char('\n')));
}

// A script of many statements: the file keeps its old content while the script runs and is
// written once, whole, when it ends.
class HistoryScriptTest : public HistoryTest {
protected:
    void SetUp() override
    {
        // One entry is written and its file content saved before the run, and the script gets 40
        // inserts, one per line.
        HistoryTest::SetUp();
        exec(QStringLiteral("create table t(a);"));
        history->UpdateHistory(QStringLiteral("select 'before';"), 0, 1);
        before = fileContent(history->FileName());
        for (int i = 0; i < StatementCount; ++i)
            script += QStringLiteral("insert into t values (%1);\n").arg(i);
    }
    static constexpr int StatementCount = 40;
    QByteArray before;
    QString script;
};

TEST_F(HistoryScriptTest, AScriptRunWritesTheFileOnceWhenItEnds)
{
    int unchangedDuringRun = 0;
    int changedDuringRun = 0;
    executor->Hooks.ProcessMessages = [&] {
        // On every event pass the file is read and compared with its content before the run.
        ++(fileContent(history->FileName()) == before ? unchangedDuringRun : changedDuringRun);
    };
    executor->Run(script);

    EXPECT_EQ(changedDuringRun, 0);
    EXPECT_GT(unchangedDuringRun, 0);
    // 40 inserts plus the earlier select, each a header and one statement line, give 2 × 41 = 82
    // lines.
    EXPECT_EQ(history->Lines().size(), 2 * (StatementCount + 1));
    EXPECT_EQ(fileContent(history->FileName()), fileOf(history->Lines()));
    EXPECT_EQ(history->Lines().at(1), QStringLiteral("insert into t values (%1);").arg(StatementCount - 1));
}

TEST_F(HistoryScriptTest, AProgramEndingInTheMiddleOfARunLeavesTheOldFile)
{
    // Forked, so that the child works on this test's folder and history.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The program ends abruptly after some statements: no destructor, no flush runs.
    EXPECT_EXIT(
        {
            int statements = 0;
            executor->Hooks.ProcessMessages = [&] {
                // The child exits with code 7 on the 20th event pass, in the middle of the script,
                // with no normal shutdown.
                if (++statements == StatementCount / 2)
                    ::_exit(7);
            };
            executor->Run(script);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(7), "");
    // Back in the parent, the file must hold its content from before the run, and a restart sees
    // only the one earlier entry, two lines.
    EXPECT_EQ(fileContent(history->FileName()), before);
    db::Tdm_dorv_Main restarted(dataFolder());
    EXPECT_EQ(restarted.SQLHistoryBuffer.size(), 2);
}

} // namespace
} // namespace dorvel::workspace::test
