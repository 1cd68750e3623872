// The SQL history: entry format, order across two editors, the file and how it is replaced.
#include "workspace_test_support.h"

#include "atomic_file.h"
#include "history_entries.h"
#include "number_text.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace dorvel::workspace::test {
namespace {

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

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
        return QStringLiteral("--[%1 (# s / %2 rows)]").arg(header).arg(rows);
    }
    QStringList maskedHistory() const
    {
        static const QRegularExpression seconds(QStringLiteral("\\(\\d+[.,]\\d s /"));
        QStringList lines = history->Lines();
        for (QString &line : lines)
            line.replace(seconds, QStringLiteral("(# s /"));
        return lines;
    }
    QString header;
};

TEST_F(HistoryTest, AnEntryIsTheHeaderAndTheTrimmedLinesOfTheStatement)
{
    history->UpdateHistory(QStringLiteral("  select a,\n\tb\r\n  from t;  "), 1234, 3);
    EXPECT_EQ(history->Lines(),
              QStringList({QStringLiteral("--[%1 (1.2 s / 3 rows)]").arg(header), QStringLiteral("select a,"),
                           QStringLiteral("b"), QStringLiteral("from t;")}));
    EXPECT_EQ(fileContent(history->FileName()), history->Lines().join(QLatin1Char('\n')).toUtf8() + '\n');
}

TEST_F(HistoryTest, TwoEditorsShareOneHistoryNewestFirst)
{
    exec(QStringLiteral("create table t(a);"));
    TResultBuffer secondBuffer(2);
    TSQLExecutor second(*dm, secondBuffer, *history, settings);
    QList<QStringList> shown;
    history->OnEntryAdded = [&](const QStringList &entry) { shown << entry; };

    executor->Run(QStringLiteral("insert into t values (1);"));
    second.Run(QStringLiteral("select a\n  from t;\ninsert into nosuch values (1);"));
    executor->Run(QStringLiteral("delete from t;"));

    const QStringList expected({headerLine(1), QStringLiteral("delete from t;"),
                                headerLine(1), QStringLiteral("select a"), QStringLiteral("from t;"),
                                headerLine(1), QStringLiteral("insert into t values (1);")});
    EXPECT_EQ(maskedHistory(), expected);
    EXPECT_EQ(fileContent(history->FileName()), history->Lines().join(QLatin1Char('\n')).toUtf8() + '\n');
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
    executor->Clock = [&] { return ticks; };
    executor->Hooks.ProcessMessages = [&] { ticks += 1000; };
    executor->Run(QStringLiteral("select a from t;"));
    ASSERT_EQ(history->Lines().size(), 2);
    EXPECT_EQ(history->Lines().first(),
              QStringLiteral("--[%1 (%2 s / 3 rows)]").arg(header, FixedText(3.0, 1)));

    // ROLLBACK changes no rows: it must not take the count of the DELETE before it.
    executor->Run(QStringLiteral("begin; delete from t; rollback;"));
    const QStringList expected({headerLine(0), QStringLiteral("rollback;"), headerLine(3), QStringLiteral("delete from t;"),
                                headerLine(0), QStringLiteral("begin;")});
    EXPECT_EQ(maskedHistory().mid(0, 6), expected);
}

TEST_F(HistoryTest, ClearEmptiesTheFile)
{
    history->UpdateHistory(QStringLiteral("select 1;"), 0, 1);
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
    ASSERT_TRUE(QFile::link(elsewhere, history->FileName()));

    history->UpdateHistory(QStringLiteral("select 1;"), 0, 1);
    EXPECT_EQ(fileContent(elsewhere), QByteArray("keep me\n"));
    EXPECT_FALSE(QFileInfo(history->FileName()).isSymLink());
    EXPECT_EQ(fileContent(history->FileName()).count('\n'), 2);
}

TEST_F(HistoryTest, AnUnwritableFileLeavesTheHistoryInMemory)
{
    // A folder in the file's place makes every write fail.
    ASSERT_TRUE(QDir().mkpath(history->FileName()));
    history->UpdateHistory(QStringLiteral("select 1;"), 0, 1);
    EXPECT_EQ(history->Lines().size(), 2);
    EXPECT_FALSE(history->Save());
    EXPECT_TRUE(QFileInfo(history->FileName()).isDir());
}

TEST(HistoryEntriesTest, StatementOfALineAndFiltersByTextAndDatabase)
{
    // Newest first, as the history keeps them; a file name may hold " - " and parentheses.
    const QStringList lines{
        QStringLiteral("--[05.03.2024 14:07:09 - /data/a - b (1).db (0.1 s / 2 rows)]"),
        QStringLiteral("update Genre"),
        QStringLiteral("set Name = Name;"),
        QStringLiteral("--[05.03.2024 14:07:08 - /data/chinook.sqlite (0.0 s / 1 rows)]"),
        QStringLiteral("select * from Track;"),
        QStringLiteral("--[05.03.2024 14:07:07 - /data/chinook.sqlite (0.0 s / 0 rows)]"),
        QStringLiteral("delete from Genre;"),
    };
    struct StatementCase {
        int line;
        QString statement;
    };
    const StatementCase statements[] = {
        {0, QStringLiteral("update Genre\nset Name = Name;")}, {2, QStringLiteral("update Genre\nset Name = Name;")},
        {3, QStringLiteral("select * from Track;")},          {6, QStringLiteral("delete from Genre;")},
        {7, QString()},                                        {-1, QString()},
    };
    for (const StatementCase &c : statements)
        EXPECT_EQ(HistoryStatementAt(lines, c.line), c.statement) << c.line;

    struct FilterCase {
        QString text;
        QString database;
        QList<int> kept; // line numbers
    };
    const FilterCase filters[] = {
        {QString(), QString(), {0, 1, 2, 3, 4, 5, 6}},
        {QStringLiteral("GENRE"), QString(), {0, 1, 2, 5, 6}},
        {QStringLiteral("genre"), QStringLiteral("chinook"), {5, 6}},
        {QString(), QStringLiteral("a - b (1)"), {0, 1, 2}},
        {QStringLiteral("07:08"), QString(), {}}, // the header is not the statement
        {QStringLiteral("nothing like this"), QString(), {}},
    };
    for (const FilterCase &c : filters) {
        QStringList expected;
        for (int line : c.kept)
            expected << lines.at(line);
        EXPECT_EQ(FilterHistory(lines, c.text, c.database), expected) << c.text.toStdString() << " / " << c.database.toStdString();
    }
    EXPECT_EQ(HistoryDatabases(lines), (QStringList{QStringLiteral("/data/a - b (1).db"), QStringLiteral("/data/chinook.sqlite")}));
}

// A script of many statements: the file keeps its old content while the script runs and is
// written once, whole, when it ends.
class HistoryScriptTest : public HistoryTest {
protected:
    void SetUp() override
    {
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
        ++(fileContent(history->FileName()) == before ? unchangedDuringRun : changedDuringRun);
    };
    executor->Run(script);

    EXPECT_EQ(changedDuringRun, 0);
    EXPECT_GT(unchangedDuringRun, 0);
    EXPECT_EQ(history->Lines().size(), 2 * (StatementCount + 1));
    EXPECT_EQ(fileContent(history->FileName()), history->Lines().join(QLatin1Char('\n')).toUtf8() + '\n');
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
                if (++statements == StatementCount / 2)
                    ::_exit(7);
            };
            executor->Run(script);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(fileContent(history->FileName()), before);
    db::Tdm_dorv_Main restarted(dataFolder());
    EXPECT_EQ(restarted.SQLHistoryBuffer.size(), 2);
}

} // namespace
} // namespace dorvel::workspace::test
