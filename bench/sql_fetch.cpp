// Times Dorvel's SQL results against the sqlite3 shell on the same query, and compares their
// peak memory.
//
// Builds a table of 1,000,000 rows and 6 columns (integers, reals, short and long texts, NULLs)
// in a temporary folder, then measures, each in a process of its own, from start to exit:
//   (a) dorvel --run: the program itself, table layout, standard output sent to /dev/null,
//       exactly as the batch mode writes; peak memory from wait4's resource usage;
//   (b) the SQL editor window (offscreen) running "select * from bench;" with its own event
//       processing: the whole run, the time until the buffer's view is first painted with
//       rows, peak memory (VmHWM) against the size of the result text; and in another run a
//       Stop posted from another thread in the middle of the fetch: the time until the
//       window's Execute returns;
//   (c) a script of 10,000 single-row INSERTs run in the SQL editor window (history on)
//       against the same script piped into the sqlite3 shell, each on a fresh copy of an
//       empty database;
//   references: the sqlite3 shell (beside this program, else on PATH) in -list mode (streams
//       its rows) and in -column mode (holds the whole result to size its columns), started
//       with an argument vector and their output sent to /dev/null.
// Prints the best times of several rounds and the ratios against the references.
// SQL_FETCH_ROWS and SQL_FETCH_ROUNDS change the row count and the number of rounds (for
// profiling under a slow tool).
#include "bench_shell.h"
#include "bench_table.h"
#include "process_status.h"
#include "result_sink.h"
#include "sql_history.h"
#include "wnd_dorv_query.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <Qsci/qsciscintilla.h>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <memory>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace dorvel;

namespace {

const int rowCount = qEnvironmentVariableIsSet("SQL_FETCH_ROWS") ? qEnvironmentVariableIntValue("SQL_FETCH_ROWS") : 1000000;
const int rounds = qEnvironmentVariableIsSet("SQL_FETCH_ROUNDS") ? qEnvironmentVariableIntValue("SQL_FETCH_ROUNDS") : 3;
const char *const query = "select * from bench;";

bool buildDatabase(const QString &file)
{
    return buildBenchTable(file, rowCount,
                           QStringLiteral("x, x * 1.25, 'C-' || (x % 100000),"
                                          " 'Item ' || x || ' ' || substr(replace(hex(zeroblob(200)), '00', 'lorem ipsum '), 1, 80 + x % 220),"
                                          " case when x % 10 = 0 then null else x % 1000 end,"
                                          " case when x % 3 = 0 then null else 'note ' || (x % 977) end"));
}

struct Measure {
    double seconds = 0;
    long peakKiB = 0;      // peak resident memory of the whole process
};

// What a run in the editor window reports from its child process.
struct WindowReport {
    double runSeconds = -1;        // Execute called until it returned
    double firstRowsSeconds = -1;  // Execute called until the buffer's view was painted with rows
    double stopSeconds = -1;       // a Stop posted until Execute returned
    bool cancelled = false;        // the Stop came during the fetch ("Cancelled." written)
    long lines = -1;
    long textKiB = -1;             // the size of the buffer's text
    long peakKiB = -1;             // VmHWM of the child
};

// Remembers when the buffer's view is first painted while it holds row lines.
class FirstRowsPaint : public QObject {
public:
    FirstRowsPaint(QsciScintilla *buffer, const QElapsedTimer &clock, int lines)
        : FBuffer(buffer), FClock(clock), FLines(lines)
    {
    }
    double seconds = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && seconds < 0 && FBuffer->lines() > FLines)
            seconds = double(FClock.nsecsElapsed()) / 1e9;
        return QObject::eventFilter(watched, event);
    }

private:
    QsciScintilla *FBuffer;
    const QElapsedTimer &FClock;
    int FLines;
};

// The child of (b) and (c): runs script in an SQL editor window on file; with stopAfter > 0
// a thread posts the Stop action's trigger that many seconds after the start.
[[noreturn]] void runWindowInChild(const QString &file, const QString &dataFolder, const QByteArray &script,
                                   double stopAfter, int reportFd)
{
    WindowReport report;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sql_fetch";
    static char *argv[] = {name, nullptr};
    {
        QApplication app(argc, argv);
        if (db::LoadSQLiteLibrary(QLatin1String(db::SQLiteLibraryFileName))) {
            db::Tdm_dorv_Main dataModule(dataFolder);
            if (dataModule.AttachDatabase(file) == 0) {
                workspace::TSQLHistory history(dataModule);
                workspace::Twnd_dorv_Query window(dataModule, history, nullptr, nullptr);
                window.resize(1000, 700);
                window.show();
                window.SetWndIdx(1);
                window.Editor()->setText(QString::fromUtf8(script));
                QApplication::processEvents();
                QElapsedTimer clock;
                // The header lines and the first row (3 + 1) or a few statements' lines.
                FirstRowsPaint paints(window.Buffer(), clock, 4);
                window.Buffer()->viewport()->installEventFilter(&paints);
                std::atomic<qint64> stopPosted{-1};
                std::thread stopper;
                clock.start();
                if (stopAfter > 0) {
                    stopper = std::thread([&] {
                        std::this_thread::sleep_for(std::chrono::duration<double>(stopAfter));
                        stopPosted = clock.nsecsElapsed();
                        QMetaObject::invokeMethod(window.StopAction(), &QAction::trigger, Qt::QueuedConnection);
                    });
                }
                window.Execute();
                const qint64 returned = clock.nsecsElapsed();
                if (stopper.joinable())
                    stopper.join();
                report.runSeconds = double(returned) / 1e9;
                report.firstRowsSeconds = paints.seconds;
                if (stopPosted >= 0)
                    report.stopSeconds = double(returned - stopPosted) / 1e9;
                report.lines = window.Buffer()->lines();
                for (int line = std::max(0, int(report.lines) - 8); line < report.lines; ++line)
                    report.cancelled = report.cancelled || window.Buffer()->text(line).startsWith(QStringLiteral("Cancelled."));
                report.textKiB = long(window.Buffer()->length() / 1024);
                report.peakKiB = statusKiB("VmHWM");
                window.Buffer()->viewport()->removeEventFilter(&paints);
            }
        }
    }
    (void)!write(reportFd, &report, sizeof report);
    _exit(report.lines > 0 ? 0 : 1);
}

bool measureWindow(const QString &file, const QString &dataFolder, const QByteArray &script, double stopAfter,
                   Measure &measure, WindowReport &report)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(pipeFds[0]);
        runWindowInChild(file, dataFolder, script, stopAfter, pipeFds[1]);
    }
    close(pipeFds[1]);
    const bool read = ::read(pipeFds[0], &report, sizeof report) == sizeof report;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    measure.seconds = double(timer.nsecsElapsed()) / 1e9;
    measure.peakKiB = report.peakKiB;
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs argv with its standard output sent to /dev/null (its input read from input, else
// /dev/null): wall time and peak memory.
bool measureProgram(const QString &path, const QList<QByteArray> &arguments, Measure &measure,
                    const QByteArray &input = "/dev/null")
{
    const QByteArray program = QFile::encodeName(path);
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.constData(), O_RDONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    measure.seconds = double(timer.nsecsElapsed()) / 1e9;
    measure.peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// A fresh copy of the empty database for one run of the INSERT script.
bool freshInsertDatabase(const QString &file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    sqlite3 *connection = nullptr;
    if (db::OpenDatabase(file, connection) != SQLITE_OK)
        return false;
    const bool made = db::ExecSQL(connection, QStringLiteral("create table t(id integer primary key, name text, amount real)")) >= 0;
    db::CloseDatabase(connection);
    return made;
}

int main()
{
    if (!db::LoadSQLiteLibrary(QLatin1String(db::SQLiteLibraryFileName))) {
        std::fprintf(stderr, "SQLite library not found.\n");
        return 1;
    }
    const QString shell = benchShellPath();
    if (shell.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 shell was not found\n");
        return 1;
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString file = folder.filePath(QStringLiteral("bench.db"));
    const QString dataFolder = folder.path() + QLatin1Char('/');
    std::printf("sql_fetch: building %d rows x 6 columns in %s\n", rowCount, qPrintable(file));
    std::fflush(stdout);
    if (!buildDatabase(file))
        return 1;

    // dorvel --run keeps its history and settings in the temporary folder, not in the home.
    qputenv("HOME", QFile::encodeName(folder.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString script = folder.filePath(QStringLiteral("query.sql"));
    {
        QFile scriptFile(script);
        if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(query) < 0)
            return 1;
    }
    const QByteArray database = QFile::encodeName(file);
    const QList<QByteArray> dorvelArguments{"dorvel", "--run", QFile::encodeName(script), database, "--table-format"};
    const QList<QByteArray> listArguments{"sqlite3", "-list", database, query};
    const QList<QByteArray> columnArguments{"sqlite3", "-column", database, query};

    const QByteArray selectScript(query);
    QByteArray insertScript;
    constexpr int insertCount = 10000;
    for (int i = 1; i <= insertCount; ++i)
        insertScript += QByteArrayLiteral("insert into t (name, amount) values ('row ") + QByteArray::number(i) + "', "
            + QByteArray::number(i) + ".5);\n";
    const QString insertFile = folder.filePath(QStringLiteral("inserts.db"));
    const QString insertScriptFile = folder.filePath(QStringLiteral("inserts.sql"));
    {
        QFile scriptFile(insertScriptFile);
        if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(insertScript) < 0)
            return 1;
    }
    const QList<QByteArray> shellInsertArguments{"sqlite3", QFile::encodeName(insertFile)};

    Measure batch{1e9, 0};
    Measure window{1e9, 0};
    Measure list{1e9, 0};
    Measure column{1e9, 0};
    Measure windowInserts{1e9, 0};
    Measure shellInserts{1e9, 0};
    WindowReport best;
    best.firstRowsSeconds = best.runSeconds = 1e9;
    double worstStop = 0;
    double worstFirstRows = 0;
    const auto keepBest = [](Measure &bestOne, const Measure &one) {
        bestOne.seconds = std::min(bestOne.seconds, one.seconds);
        bestOne.peakKiB = std::max(bestOne.peakKiB, one.peakKiB);
    };
    for (int round = 0; round < rounds; ++round) {
        Measure one;
        WindowReport report;
        if (!measureProgram(QStringLiteral(DORVEL_PATH), dorvelArguments, one)) {
            std::fprintf(stderr, "dorvel --run failed\n");
            return 1;
        }
        keepBest(batch, one);
        if (!measureWindow(file, dataFolder, selectScript, 0, one, report)) {
            std::fprintf(stderr, "the editor window's run failed\n");
            return 1;
        }
        keepBest(window, one);
        best.runSeconds = std::min(best.runSeconds, report.runSeconds);
        best.firstRowsSeconds = std::min(best.firstRowsSeconds, report.firstRowsSeconds);
        worstFirstRows = std::max(worstFirstRows, report.firstRowsSeconds);
        best.lines = report.lines;
        best.textKiB = report.textKiB;
        best.peakKiB = std::max(best.peakKiB, report.peakKiB);
        // Stop early in the fetch (a quarter of a whole run's time), which must be cancelled.
        if (!measureWindow(file, dataFolder, selectScript, std::max(0.5, report.runSeconds / 4), one, report)
            || report.stopSeconds < 0 || !report.cancelled) {
            std::fprintf(stderr, "the editor window's stopped run failed\n");
            return 1;
        }
        worstStop = std::max(worstStop, report.stopSeconds);
        if (!measureProgram(shell, listArguments, one)) {
            std::fprintf(stderr, "sqlite3 -list failed\n");
            return 1;
        }
        keepBest(list, one);
        if (!measureProgram(shell, columnArguments, one)) {
            std::fprintf(stderr, "sqlite3 -column failed\n");
            return 1;
        }
        keepBest(column, one);
        if (!freshInsertDatabase(insertFile) || !measureWindow(insertFile, dataFolder, insertScript, 0, one, report)) {
            std::fprintf(stderr, "the editor window's INSERT script failed\n");
            return 1;
        }
        keepBest(windowInserts, one);
        if (!freshInsertDatabase(insertFile)
            || !measureProgram(shell, shellInsertArguments, one, QFile::encodeName(insertScriptFile))) {
            std::fprintf(stderr, "sqlite3 < inserts.sql failed\n");
            return 1;
        }
        keepBest(shellInserts, one);
    }

    std::printf("(a) dorvel --run, table layout > /dev/null: %.3f s, peak %ld KiB\n", batch.seconds, batch.peakKiB);
    std::printf("(b) SQL editor window (offscreen, its own event processing): %.3f s from start to exit, "
                "Execute %.3f s, first rows painted after %.3f s (worst %.3f s), Stop acted after %.3f s (worst), "
                "peak %ld KiB for %ld KiB of text in %ld lines\n",
                window.seconds, best.runSeconds, best.firstRowsSeconds, worstFirstRows, worstStop, best.peakKiB,
                best.textKiB, best.lines);
    std::printf("(c) %d single-row INSERTs in the SQL editor window (history on): %.3f s; sqlite3 < script: %.3f s\n",
                insertCount, windowInserts.seconds, shellInserts.seconds);
    std::printf("    sqlite3 -list   > /dev/null: %.3f s, peak %ld KiB\n", list.seconds, list.peakKiB);
    std::printf("    sqlite3 -column > /dev/null: %.3f s, peak %ld KiB\n", column.seconds, column.peakKiB);
    std::printf("(a) time / sqlite3 -list %.3f (goal <= 1.2), time / sqlite3 -column %.3f, "
                "peak / sqlite3 -column %.3f (goal <= 0.1)\n",
                batch.seconds / list.seconds, batch.seconds / column.seconds,
                double(batch.peakKiB) / double(column.peakKiB));
    std::printf("(b) time / sqlite3 -column %.3f (goal <= 2), time / sqlite3 -list %.3f, first rows %.3f s (goal <= 0.5), "
                "Stop %.3f s (goal <= 0.2), peak / text %.3f (goal <= 2), peak / sqlite3 -column %.3f\n",
                window.seconds / column.seconds, window.seconds / list.seconds, worstFirstRows, worstStop,
                double(best.peakKiB) / double(best.textKiB), double(best.peakKiB) / double(column.peakKiB));
    std::printf("(c) time / sqlite3 %.3f (goal <= 1.5)\n", windowInserts.seconds / shellInserts.seconds);
    return 0;
}
