// Times the export and import core against the sqlite3 shell on the same table and file.
//
// Builds a table of 1,000,000 rows and 6 columns (integers, reals, short and medium texts, NULLs)
// in a temporary folder, then, in rounds:
//   export ours:  this program started again as a child (a fresh process, so its peak memory is
//                 its own) running TDataExporter on "select * from bench" into a CSV file with
//                 "," as separator (the file dorvel --export csv --table bench --separator , writes);
//   export shell: sqlite3 -csv -header db "select * from bench" > file;
//   import ours:  a child running TDataImporter with that CSV file into an empty copy of the
//                 table (one transaction, per-record error handling);
//   import shell: sqlite3 db ".import --csv --skip 1 file bench" into an empty copy.
// Both imports read the shell's CSV file. Prints the best of the rounds and
//   (a) export time ratio ours/shell (goal: at most 1.0) and our peak memory (goal: at most 60 MB);
//   (b) import rate ratio ours/shell (goal: at least 1.0).
#include "bench_table.h"
#include "process_status.h"

#include "data_exporter.h"
#include "data_importer.h"
#include "import_sources.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace dorvel;

namespace {

constexpr int rowCount = 1000000;
constexpr int rounds = 3;
const char *const tableDefinition = "create table bench(id integer primary key, amount real, code varchar(12),"
                                    " description text, quantity integer, note varchar(40))";

bool buildDatabase(const QString &file)
{
    return buildBenchTable(file, rowCount,
                           QStringLiteral("x, (x % 100003) * 1.25, 'C-' || ((x * 7919) % 100000),"
                                          " 'Item \"' || ((x * 104729) % 1000003) || '\", ' || substr(replace(hex(zeroblob(60)), '00', 'lorem ipsum '), 1, 10 + x % 50),"
                                          " case when x % 10 = 0 then null else (x * 31) % 1000 - 500 end,"
                                          " case when x % 3 = 0 then null else 'note ' || (x % 977) end"));
}

bool emptyCopy(const QString &file)
{
    QFile::remove(file);
    sqlite3 *connection = nullptr;
    if (db::OpenDatabase(file, connection) != SQLITE_OK)
        return false;
    const bool made = db::ExecSQL(connection, QLatin1String(tableDefinition)) >= 0;
    db::CloseDatabase(connection);
    return made;
}

// The child: "--export DB FILE" or "--import FILE DB"; prints "seconds N", "peak KIB", "rows N".
int runChild(const char *mode, const QString &first, const QString &second)
{
    const QString database = std::strcmp(mode, "--export") == 0 ? first : second;
    db::Tdm_dorv_Main dataModule(QFileInfo(database).absolutePath() + QLatin1Char('/'));
    if (!dataModule.EngineReady() || dataModule.AttachDatabase(database) != 0)
        return 1;
    sqlite3 *connection = dataModule.Connection();
    QElapsedTimer timer;
    std::int64_t rows = 0;
    if (std::strcmp(mode, "--export") == 0) {
        const QString sql = QStringLiteral("select * from \"main\".\"bench\"");
        timer.start();
        tools::TExportColumns columns;
        tools::TDataExporter::ReadColumns(connection, sql, columns);
        tools::TExportSettings settings;
        settings.separator = ',';
        settings.quoteStrings = true;
        const tools::TExportResult result = tools::TDataExporter::Run(connection, sql, columns, settings, second);
        if (!result.written)
            return 1;
        rows = result.rows;
    } else {
        timer.start();
        QString error;
        auto source = tools::OpenImportSource(first, QString(), true, error);
        if (!source)
            return 1;
        tools::TImportJob job;
        job.schema = QStringLiteral("main");
        job.table = QStringLiteral("bench");
        db::GetTableFields(connection, job.schema, job.table, job.fields);
        job.mappings = tools::TDataImporter::DefaultMappings(job.fields, source->Names());
        const tools::TImportResult result = tools::TDataImporter::Run(connection, job, *source, {});
        if (result.failed != 0 || !result.error.isEmpty())
            return 1;
        rows = result.imported;
    }
    std::printf("seconds %.6f\npeak %ld\nrows %lld\n", double(timer.nsecsElapsed()) / 1e9, statusKiB("VmHWM"),
                static_cast<long long>(rows));
    return 0;
}

struct Measure {
    double seconds = 1e9;
    long peakKiB = 0;
    long long rows = 0;
};

bool measureOurs(const QStringList &arguments, Measure &measure)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    child.start();
    if (!child.waitForFinished(1200000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts[0] == "seconds")
            measure.seconds = parts[1].toDouble();
        else if (parts[0] == "peak")
            measure.peakKiB = parts[1].toLong();
        else if (parts[0] == "rows")
            measure.rows = parts[1].toLongLong();
    }
    return measure.rows == rowCount;
}

// Seconds from the shell's start to its exit; negative on failure.
double timeShell(const QString &shell, const QStringList &arguments, const QString &output)
{
    QProcess process;
    process.setProgram(shell);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(output.isEmpty() ? QProcess::nullDevice() : output);
    QElapsedTimer timer;
    timer.start();
    process.start();
    if (!process.waitForFinished(1200000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

long long countRows(const QString &file)
{
    sqlite3 *connection = nullptr;
    if (db::OpenDatabase(file, connection) != SQLITE_OK)
        return -1;
    const long long count = db::QueryValue(connection, QStringLiteral("select count(*) from bench")).toText().toLongLong();
    db::CloseDatabase(connection);
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && (std::strcmp(argv[1], "--export") == 0 || std::strcmp(argv[1], "--import") == 0))
        return runChild(argv[1], QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (!db::LoadSQLiteLibrary(QLatin1String(db::SQLiteLibraryFileName))) {
        std::fprintf(stderr, "SQLite library not found.\n");
        return 1;
    }
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 shell was not found\n");
        return 1;
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString database = folder.filePath(QStringLiteral("bench.db"));
    const QString ourCsv = folder.filePath(QStringLiteral("ours.csv"));
    const QString shellCsv = folder.filePath(QStringLiteral("shell.csv"));
    const QString ourCopy = folder.filePath(QStringLiteral("ours-copy.db"));
    const QString shellCopy = folder.filePath(QStringLiteral("shell-copy.db"));
    std::printf("export_import: building %d rows x 6 columns in %s\n", rowCount, qPrintable(database));
    std::fflush(stdout);
    if (!buildDatabase(database))
        return 1;

    Measure exportOurs, importOurs;
    double exportShell = 1e9, importShell = 1e9;
    for (int round = 0; round < rounds; ++round) {
        Measure one;
        if (!measureOurs({QStringLiteral("--export"), database, ourCsv}, one)) {
            std::fprintf(stderr, "our export failed\n");
            return 1;
        }
        exportOurs.seconds = std::min(exportOurs.seconds, one.seconds);
        exportOurs.peakKiB = std::max(exportOurs.peakKiB, one.peakKiB);
        const double shellExport = timeShell(
            shell, {QStringLiteral("-csv"), QStringLiteral("-header"), database, QStringLiteral("select * from bench")},
            shellCsv);
        if (shellExport < 0) {
            std::fprintf(stderr, "the shell's export failed\n");
            return 1;
        }
        exportShell = std::min(exportShell, shellExport);

        Measure imported;
        if (!emptyCopy(ourCopy) || !measureOurs({QStringLiteral("--import"), shellCsv, ourCopy}, imported)) {
            std::fprintf(stderr, "our import failed\n");
            return 1;
        }
        importOurs.seconds = std::min(importOurs.seconds, imported.seconds);
        importOurs.peakKiB = std::max(importOurs.peakKiB, imported.peakKiB);
        if (!emptyCopy(shellCopy))
            return 1;
        const double shellImport = timeShell(
            shell, {shellCopy, QStringLiteral(".import --csv --skip 1 %1 bench").arg(shellCsv)}, QString());
        if (shellImport < 0 || countRows(shellCopy) != rowCount) {
            std::fprintf(stderr, "the shell's import failed\n");
            return 1;
        }
        importShell = std::min(importShell, shellImport);
    }

    std::printf("export ours  (TDataExporter, CSV with header, \",\", quote strings): %.3f s, peak memory %.1f MiB\n",
                exportOurs.seconds, double(exportOurs.peakKiB) / 1024.0);
    std::printf("export shell (sqlite3 -csv -header db \"select * from bench\" > file): %.3f s\n", exportShell);
    std::printf("(a) export time ratio ours/shell: %.3f (goal <= 1.0); peak memory %.1f MiB (goal <= 60 MB)\n",
                exportOurs.seconds / exportShell, double(exportOurs.peakKiB) / 1024.0);
    std::printf("import ours  (TDataImporter into an empty table): %.3f s = %.0f rows/s, peak memory %.1f MiB\n",
                importOurs.seconds, rowCount / importOurs.seconds, double(importOurs.peakKiB) / 1024.0);
    std::printf("import shell (sqlite3 db \".import --csv --skip 1 file bench\"): %.3f s = %.0f rows/s\n", importShell,
                rowCount / importShell);
    std::printf("(b) import rate ratio ours/shell: %.3f (goal >= 1.0)\n", importShell / importOurs.seconds);
    return 0;
}
