// Times Dorvel's SQL results against the sqlite3 shell on the same query, and compares their
// peak memory.
//
// Builds a table of 1,000,000 rows and 6 columns (integers, reals, short and long texts, NULLs)
// in a temporary folder, then measures, each in a process of its own, from start to exit:
//   (a) dorvel --run: the program itself, table layout, standard output sent to /dev/null,
//       exactly as the batch mode writes; peak memory from wait4's resource usage;
//   (b) the result buffer: a forked child binds the engine, opens the file as the data module
//       does and runs "select * from bench;" through the executor into the SQL editor's result
//       buffer (QScintilla, offscreen), letting events through as the editor window does
//       (PacedProcessMessages); peak memory is VmHWM of the child;
//   references: the sqlite3 shell (beside this program, else on PATH) in -list mode (streams
//       its rows) and in -column mode (holds the whole result to size its columns), started
//       with an argument vector and their output sent to /dev/null.
// Prints the best times of several rounds and the ratios against both references.
#include "bench_shell.h"
#include "bench_table.h"
#include "process_status.h"
#include "result_sink.h"
#include "scintilla_result_sink.h"
#include "sql_executor.h"
#include "sql_history.h"
#include "sql_settings.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QApplication>
#include <QByteArray>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QList>

#include <algorithm>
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

constexpr int rowCount = 1000000;
constexpr int rounds = 3;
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
    long runPeakKiB = 0;   // ours: the rise of the peak over the memory held before the run
    long lines = 0;
};

// The child of ours: reports lines, peak and peak rise through the pipe, then exits.
[[noreturn]] void runOursInChild(const QString &file, const QString &dataFolder, int reportFd)
{
    long report[3] = {-1, -1, -1};
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QsciScintilla> buffer;
    std::unique_ptr<QTreeWidget> messages;
    std::unique_ptr<workspace::TResultSink> sinkOwner;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sql_fetch";
    static char *argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    buffer = std::make_unique<QsciScintilla>();
    buffer->setReadOnly(true);
    buffer->resize(800, 600);
    buffer->show();
    messages = std::make_unique<QTreeWidget>();
    sinkOwner = std::make_unique<workspace::TScintillaResultSink>(buffer.get(), messages.get());
    if (db::LoadSQLiteLibrary(QLatin1String(db::SQLiteLibraryFileName))) {
        db::Tdm_dorv_Main dataModule(dataFolder);
        if (dataModule.AttachDatabase(file) == 0) {
            workspace::TSQLSettings settings;
            workspace::TResultSink &sink = *sinkOwner;
            workspace::TSQLHistory history(dataModule);
            workspace::TSQLExecutor executor(dataModule, sink, history, settings);
            executor.Hooks.ProcessMessages = workspace::PacedProcessMessages(
                [] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
            // Restart the peak from what the process holds now, so the run's own rise shows.
            const long before = statusKiB("VmRSS");
            int clear = open("/proc/self/clear_refs", O_WRONLY);
            if (clear >= 0) {
                (void)!write(clear, "5", 1);
                close(clear);
            }
            executor.Run(QString::fromLatin1(query));
            report[0] = buffer->lines();
            report[1] = statusKiB("VmHWM");
            report[2] = report[1] - before;
        }
    }
    (void)!write(reportFd, report, sizeof report);
    _exit(report[0] > 0 ? 0 : 1);
}

bool measureBuffer(const QString &file, const QString &dataFolder, Measure &measure)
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
        runOursInChild(file, dataFolder, pipeFds[1]);
    }
    close(pipeFds[1]);
    long report[3] = {-1, -1, -1};
    const bool read = ::read(pipeFds[0], report, sizeof report) == sizeof report;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    measure.seconds = double(timer.nsecsElapsed()) / 1e9;
    measure.lines = report[0];
    measure.peakKiB = report[1];
    measure.runPeakKiB = report[2];
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs argv with its standard output sent to /dev/null: wall time and peak memory.
bool measureProgram(const QString &path, const QList<QByteArray> &arguments, Measure &measure)
{
    const QByteArray program = QFile::encodeName(path);
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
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

    Measure batch{1e9, 0, 0, 0};
    Measure widget{1e9, 0, 0, 0};
    Measure list{1e9, 0, 0, 0};
    Measure column{1e9, 0, 0, 0};
    const auto keepBest = [](Measure &best, const Measure &one) {
        best.seconds = std::min(best.seconds, one.seconds);
        best.peakKiB = std::max(best.peakKiB, one.peakKiB);
        best.runPeakKiB = std::max(best.runPeakKiB, one.runPeakKiB);
        best.lines = one.lines;
    };
    for (int round = 0; round < rounds; ++round) {
        Measure one;
        if (!measureProgram(QStringLiteral(DORVEL_PATH), dorvelArguments, one)) {
            std::fprintf(stderr, "dorvel --run failed\n");
            return 1;
        }
        keepBest(batch, one);
        if (!measureBuffer(file, dataFolder, one)) {
            std::fprintf(stderr, "the executor's run into the result buffer failed\n");
            return 1;
        }
        keepBest(widget, one);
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
    }

    std::printf("(a) dorvel --run, table layout > /dev/null: %.3f s, peak %ld KiB\n", batch.seconds, batch.peakKiB);
    std::printf("(b) executor into the result buffer (offscreen, paced events): %.3f s, peak %ld KiB "
                "(rise during the run %ld KiB), %ld lines\n",
                widget.seconds, widget.peakKiB, widget.runPeakKiB, widget.lines);
    std::printf("    sqlite3 -list   > /dev/null: %.3f s, peak %ld KiB\n", list.seconds, list.peakKiB);
    std::printf("    sqlite3 -column > /dev/null: %.3f s, peak %ld KiB\n", column.seconds, column.peakKiB);
    std::printf("(a) time / sqlite3 -list %.3f (goal <= 1.2), time / sqlite3 -column %.3f, "
                "peak / sqlite3 -column %.3f (goal <= 0.1)\n",
                batch.seconds / list.seconds, batch.seconds / column.seconds,
                double(batch.peakKiB) / double(column.peakKiB));
    std::printf("(b) time / sqlite3 -column %.3f (goal <= 2), time / sqlite3 -list %.3f, peak / sqlite3 -column %.3f\n",
                widget.seconds / column.seconds, widget.seconds / list.seconds,
                double(widget.peakKiB) / double(column.peakKiB));
    return 0;
}
