// Times the SQL editor's executor fetching a large table in table layout against the sqlite3
// shell's column mode on the same query, and compares their peak memory.
//
// Builds a table of 300,000 rows and 6 columns (integers, reals, short and long texts, NULLs)
// in a temporary folder, then measures, each in a process of its own, from start to exit:
//   ours:  a forked child binds the engine, opens the file as the data module does and runs
//          "select * from bench;" through the executor in table layout into a sink that only
//          counts lines; its peak memory is VmHWM, reset just before the run (clear_refs) and
//          read right after it;
//   shell: the sqlite3 shell (beside this program, else on PATH), started with an argument
//          vector (-column, the file, the query) and its output sent to /dev/null; its peak
//          memory comes from wait4's resource usage.
// Prints the best times of several rounds, the time ratio (goal: at most 0.5) and both peaks
// with their ratio (goal: at most 0.1; the shell's column mode holds the whole result to size
// its columns, the executor streams and sizes from the first row).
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

#include <algorithm>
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

constexpr int rowCount = 300000;
constexpr int rounds = 5;
const char *const query = "select * from bench;";

class CountingSink : public workspace::TResultSink {
public:
    int UpdateResult(const QVariant &, workspace::TEditorUpdateAction action) override
    {
        if (action == workspace::euaLine || action == workspace::euaLines)
            ++lines;
        return lines;
    }
    int lines = 0;
};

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

// Where ours writes: a sink that only counts lines, or the SQL editor's result buffer (a
// QScintilla editor and the message list, on the offscreen platform).
enum class Target { NullSink, ResultBuffer };

// The child of ours: reports lines, peak and peak rise through the pipe, then exits.
[[noreturn]] void runOursInChild(const QString &file, const QString &dataFolder, int reportFd, Target target)
{
    long report[3] = {-1, -1, -1};
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QsciScintilla> buffer;
    std::unique_ptr<QTreeWidget> messages;
    std::unique_ptr<workspace::TResultSink> sinkOwner;
    if (target == Target::ResultBuffer) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "sql_fetch";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        buffer = std::make_unique<QsciScintilla>();
        buffer->setReadOnly(true);
        messages = std::make_unique<QTreeWidget>();
        sinkOwner = std::make_unique<workspace::TScintillaResultSink>(buffer.get(), messages.get());
    } else {
        sinkOwner = std::make_unique<CountingSink>();
    }
    if (db::LoadSQLiteLibrary(QLatin1String(db::SQLiteLibraryFileName))) {
        db::Tdm_dorv_Main dataModule(dataFolder);
        if (dataModule.AttachDatabase(file) == 0) {
            workspace::TSQLSettings settings;
            workspace::TResultSink &sink = *sinkOwner;
            workspace::TSQLHistory history(dataModule);
            workspace::TSQLExecutor executor(dataModule, sink, history, settings);
            // Restart the peak from what the process holds now, so the run's own rise shows.
            const long before = statusKiB("VmRSS");
            int clear = open("/proc/self/clear_refs", O_WRONLY);
            if (clear >= 0) {
                (void)!write(clear, "5", 1);
                close(clear);
            }
            executor.Run(QString::fromLatin1(query));
            report[0] = target == Target::ResultBuffer ? buffer->lines()
                                                       : static_cast<CountingSink &>(sink).lines;
            report[1] = statusKiB("VmHWM");
            report[2] = report[1] - before;
        }
    }
    (void)!write(reportFd, report, sizeof report);
    _exit(report[0] > 0 ? 0 : 1);
}

bool measureOurs(const QString &file, const QString &dataFolder, Target target, Measure &measure)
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
        runOursInChild(file, dataFolder, pipeFds[1], target);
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

QString shellPath()
{
    const QString beside = QFileInfo(db::ProgramFolder() + QStringLiteral("/sqlite3")).absoluteFilePath();
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

bool measureShell(const QString &shell, const QString &file, Measure &measure)
{
    const QByteArray program = QFile::encodeName(shell);
    const QByteArray database = QFile::encodeName(file);
    char *const argv[] = {const_cast<char *>("sqlite3"), const_cast<char *>("-column"),
                          const_cast<char *>(database.constData()), const_cast<char *>(query), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.constData(), &actions, nullptr, argv, environ);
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
    const QString shell = shellPath();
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

    Measure ours{1e9, 0, 0, 0};
    Measure widget{1e9, 0, 0, 0};
    Measure shell_{1e9, 0, 0, 0};
    const auto keepBest = [](Measure &best, const Measure &one) {
        best.seconds = std::min(best.seconds, one.seconds);
        best.peakKiB = std::max(best.peakKiB, one.peakKiB);
        best.runPeakKiB = std::max(best.runPeakKiB, one.runPeakKiB);
        best.lines = one.lines;
    };
    for (int round = 0; round < rounds; ++round) {
        Measure one;
        if (!measureOurs(file, dataFolder, Target::NullSink, one)) {
            std::fprintf(stderr, "the executor's run failed\n");
            return 1;
        }
        keepBest(ours, one);
        if (!measureOurs(file, dataFolder, Target::ResultBuffer, one)) {
            std::fprintf(stderr, "the executor's run into the result buffer failed\n");
            return 1;
        }
        keepBest(widget, one);
        if (!measureShell(shell, file, one)) {
            std::fprintf(stderr, "the sqlite3 shell failed\n");
            return 1;
        }
        shell_.seconds = std::min(shell_.seconds, one.seconds);
        shell_.peakKiB = std::max(shell_.peakKiB, one.peakKiB);
    }

    std::printf("ours  (executor, table layout, null sink): %.3f s, peak %ld KiB (rise during the run %ld KiB), "
                "%ld lines\n",
                ours.seconds, ours.peakKiB, ours.runPeakKiB, ours.lines);
    std::printf("ours  (executor, table layout, result buffer offscreen): %.3f s, peak %ld KiB (rise during the "
                "run %ld KiB), %ld lines\n",
                widget.seconds, widget.peakKiB, widget.runPeakKiB, widget.lines);
    std::printf("shell (%s -column > /dev/null):  %.3f s, peak %ld KiB\n", qPrintable(shell), shell_.seconds,
                shell_.peakKiB);
    std::printf("(a) null sink:     time ratio ours/shell %.3f (goal <= 0.5)\n", ours.seconds / shell_.seconds);
    std::printf("(b) result buffer: time ratio ours/shell %.3f (goal <= 2), peak memory ratio %.3f\n",
                widget.seconds / shell_.seconds, double(widget.peakKiB) / double(shell_.peakKiB));
    std::printf("(a) peak memory ratio ours/shell: %.3f (goal <= 0.1); counting only the run's rise: %.3f\n",
                double(ours.peakKiB) / double(shell_.peakKiB), double(ours.runPeakKiB) / double(shell_.peakKiB));
    return 0;
}
