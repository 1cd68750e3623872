// Times Dorvel's table list with row counts against the sqlite3 shell running the same queries.
//
// Builds a database of 200 tables (one of 1,000,000 rows) in a temporary folder, then measures
//   ours:  open the file as the data module does, GetTableNamesEx (names and counts), close;
//   shell: the sqlite3 shell (beside this program, else on PATH) run on the same file with the
//          same name query and count queries on its standard input, one process for all;
//   startup: the same shell with an empty script (process start and open only).
// Prints the medians and ours / (shell - startup), the ratio that the goal (at most 1.2) is
// about, plus ours / shell for reference.
#include "dm_dorv_main.h"
#include "sql_text.h"
#include "sqlite_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace dorvel::db;

namespace {

constexpr int tableCount = 200;
constexpr int bigRows = 1000000;
constexpr int smallRows = 100;
constexpr int rounds = 7;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString tableName(int i)
{
    return QStringLiteral("table %1").arg(i, 3, 10, QLatin1Char('0'));
}

bool buildDatabase(const QString &file)
{
    sqlite3 *db = nullptr;
    if (OpenDatabase(file, db) != SQLITE_OK)
        return false;
    QString sql = QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; begin;");
    for (int i = 0; i < tableCount; ++i) {
        const int rows = i == 0 ? bigRows : smallRows;
        sql += QStringLiteral("create table %1(id integer primary key, name text, amount real);"
                              "insert into %1(name, amount) with recursive c(x) as "
                              "(select 1 union all select x + 1 from c where x < %2) "
                              "select 'row ' || x, x * 0.5 from c;")
                   .arg(QuoteIdentifier(tableName(i)))
                   .arg(rows);
    }
    sql += QStringLiteral("commit;");
    const bool ok = ExecSQL(db, sql) >= 0;
    if (!ok)
        std::fprintf(stderr, "schema_lists: %s\n", qPrintable(LastErrorText()));
    CloseDatabase(db);
    return ok;
}

QString findShell()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/sqlite3");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

// Runs the shell on file with script on its standard input; milliseconds, or -1 on failure.
double timeShell(const QString &shell, const QString &file, const QByteArray &script, int expectedLines)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(shell, {QStringLiteral("-batch"), QStringLiteral("-noheader"), file});
    if (!process.waitForStarted())
        return -1;
    process.write(script);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return -1;
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    const int lines = int(process.readAllStandardOutput().count('\n'));
    if (lines != expectedLines) {
        std::fprintf(stderr, "schema_lists: the shell printed %d lines, expected %d\n", lines, expectedLines);
        return -1;
    }
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    Tdm_dorv_Main dm(folder.path() + QLatin1Char('/'));
    if (!dm.EngineReady()) {
        std::fprintf(stderr, "%s\n", Tdm_dorv_Main::LibraryNotFoundText);
        return Tdm_dorv_Main::LibraryNotFoundExitCode;
    }
    const QString shell = findShell();
    if (shell.isEmpty()) {
        std::fprintf(stderr, "schema_lists: the sqlite3 shell was not found\n");
        return 1;
    }
    const QString file = folder.filePath(QStringLiteral("bench.db"));
    std::printf("building %d tables (one of %d rows)...\n", tableCount, bigRows);
    if (!buildDatabase(file))
        return 1;

    // The shell's script: the same name query and the same count queries as the data module.
    QByteArray script = "select name from \"main\".sqlite_master where type='table' order by name;\n";
    for (int i = 0; i < tableCount; ++i)
        script += "select count(*) from \"main\"." + QuoteIdentifier(tableName(i)).toUtf8() + ";\n";

    std::vector<double> ours, theirs, startup;
    NameValueList list;
    for (int round = 0; round < rounds + 1; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (dm.AttachDatabase(file) != 0)
            return 1;
        dm.GetTableNamesEx(0, list);
        dm.DetachAll();
        const double ourTime = double(timer.nsecsElapsed()) / 1e6;
        if (list.size() != tableCount || list.first().value != QString::number(bigRows)) {
            std::fprintf(stderr, "schema_lists: wrong table list\n");
            return 1;
        }
        const double shellTime = timeShell(shell, file, script, 2 * tableCount);
        const double startTime = timeShell(shell, file, QByteArray(), 0);
        if (shellTime < 0 || startTime < 0)
            return 1;
        if (round == 0)
            continue; // warm-up: file cache and first process start
        ours.push_back(ourTime);
        theirs.push_back(shellTime);
        startup.push_back(startTime);
    }

    const double o = median(ours), s = median(theirs), st = median(startup);
    const double queriesOnly = std::max(s - st, 0.001);
    std::printf("shell:            %s\n", qPrintable(shell));
    std::printf("ours (open, list with counts, close): %8.2f ms\n", o);
    std::printf("sqlite3 shell (same queries):         %8.2f ms\n", s);
    std::printf("sqlite3 shell start-up (empty script): %7.2f ms\n", st);
    std::printf("ratio ours / (shell - start-up): %.3f   (goal: at most 1.2)\n", o / queriesOnly);
    std::printf("ratio ours / shell:              %.3f\n", o / s);
    return 0;
}
