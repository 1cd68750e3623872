// Times the table window's data page reading a large table against the sqlite3 shell writing
// the same rows, and measures its memory and its sorting.
//
// Builds a table of 1,000,000 rows and 6 columns (integers, reals, short and medium texts,
// NULLs) in a temporary folder, then, in rounds:
//   ours:  this program started again as a child (a fresh process, so its peak memory is its
//          own): the offscreen platform, the data module on the file, a QTableView over the
//          grid model; timed from RefreshSet's start until the first page of the grid is
//          rendered into an image. It reports that time, its peak memory (VmHWM) with all rows
//          loaded, the bytes of the result's texts, and the time of sorting the loaded rows by
//          an integer column and by a text column (code-point order, as in the C locale, and
//          the English collation);
//   shell: the sqlite3 shell (beside this program, else on PATH) started with QProcess, in list
//          mode, on the same "select rowid,*" statement, its output sent to /dev/null; timed
//          from start to exit.
// Prints the best of the rounds and:
//   (a) time ratio ours/shell (goal: at most 1.5);
//   (b) peak memory against 1.5 x (bytes of the result's texts) + 40 MB;
//   (c) the sorting times (goal: each at most 1 s).
#include "bench_shell.h"
#include "bench_table.h"
#include "process_status.h"
#include "table_data_model.h"
#include "table_data_page.h"

#include "dm_dorv_main.h"
#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace dorvel;

namespace {

constexpr int rowCount = 1000000;
constexpr int rounds = 3;
const char *const tableName = "bench";

bool buildDatabase(const QString &file)
{
    return buildBenchTable(file, rowCount,
                           QStringLiteral("x, (x % 100003) * 1.25, 'C-' || ((x * 7919) % 100000),"
                                          " 'Item ' || ((x * 104729) % 1000003) || ' ' || substr(replace(hex(zeroblob(120)), '00', 'lorem ipsum '), 1, 20 + x % 100),"
                                          " case when x % 10 = 0 then null else (x * 31) % 1000 - 500 end,"
                                          " case when x % 3 = 0 then null else 'note ' || (x % 977) end"));
}

// What one child run reports on its standard output, one "key value" a line.
struct OursMeasure {
    double firstPageSeconds = 1e9;
    double readSeconds = 1e9;  // the part of it that RefreshSet takes
    long peakKiB = 0;        // VmHWM with all rows loaded and the first page painted
    long beforeKiB = 0;      // VmRSS before RefreshSet
    double textBytes = 0;    // bytes of all cell texts of the result
    double arenaBytes = 0;   // what the arena and its row directory hold
    double sortIntSeconds = 1e9;
    double sortTextSeconds = 1e9;
    double sortTextCollatedSeconds = 1e9;
    long sortPeakKiB = 0;    // VmHWM after the sorts
    long rows = 0;
    long paintedPixels = 0;  // pixels of the image that are not the background
};

int runChild(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString dataFolder = QFileInfo(file).absolutePath() + QLatin1Char('/');
    db::Tdm_dorv_Main dataModule(dataFolder);
    if (!dataModule.EngineReady() || dataModule.AttachDatabase(file) != 0)
        return 1;
    db::TSQLiteFieldInfo fields;
    db::GetTableFields(dataModule.Connection(), QStringLiteral("main"), QLatin1String(tableName), fields);

    tools::TTableDataPage page(dataModule);
    page.SetObject(0, QLatin1String(tableName));
    page.SetFields(fields);
    tools::TTableDataModel model(page);
    QTableView view;
    view.verticalHeader()->hide();
    view.horizontalHeader()->setDefaultSectionSize(120);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);

    const long before = statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    model.RefreshSet(tools::TRowFocus{});
    const double read = double(timer.nsecsElapsed()) / 1e9;
    image.fill(Qt::white);
    view.render(&image);
    const double firstPage = double(timer.nsecsElapsed()) / 1e9;
    const long peak = statusKiB("VmHWM");

    long painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            painted += qGray(line[x]) < 128 ? 1 : 0;
    }
    if (qEnvironmentVariableIsSet("TABLE_DATA_BENCH_IMAGE"))
        image.save(qEnvironmentVariable("TABLE_DATA_BENCH_IMAGE"));

    double textBytes = 0;
    const tools::TTableRows &rows = page.Rows();
    for (int row = 0; row < rows.RowCount(); ++row) {
        for (int column = 0; column < rows.ColumnCount(); ++column)
            textBytes += double(rows.Bytes(row, column).size());
    }

    // Grid columns: 0 id, 1 amount, 2 code, 3 description, 4 quantity, 5 note.
    timer.restart();
    model.sort(4, Qt::AscendingOrder);
    const double sortInt = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    model.sort(3, Qt::AscendingOrder);
    const double sortText = double(timer.nsecsElapsed()) / 1e9;
    page.SetLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    timer.restart();
    model.sort(3, Qt::DescendingOrder);
    const double sortCollated = double(timer.nsecsElapsed()) / 1e9;

    std::printf("read %.6f\n", read);
    std::printf("firstPage %.6f\npeak %ld\nbefore %ld\ntextBytes %.0f\narenaBytes %.0f\nsortInt %.6f\n"
                "sortText %.6f\nsortCollated %.6f\nsortPeak %ld\nrows %d\npainted %ld\n",
                firstPage, peak, before, textBytes, double(rows.MemoryUsed()), sortInt, sortText, sortCollated,
                statusKiB("VmHWM"), page.RowCount(), painted);
    return 0;
}

bool measureOurs(const QString &self, const QString &file, OursMeasure &measure)
{
    QProcess child;
    child.setProgram(self);
    child.setArguments({QStringLiteral("--child"), file});
    child.setStandardInputFile(QProcess::nullDevice());
    child.start();
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    const QByteArray output = child.readAllStandardOutput();
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        const QByteArray &key = parts[0];
        const double value = parts[1].toDouble();
        if (key == "firstPage")
            measure.firstPageSeconds = value;
        else if (key == "read")
            measure.readSeconds = value;
        else if (key == "peak")
            measure.peakKiB = long(value);
        else if (key == "before")
            measure.beforeKiB = long(value);
        else if (key == "textBytes")
            measure.textBytes = value;
        else if (key == "arenaBytes")
            measure.arenaBytes = value;
        else if (key == "sortInt")
            measure.sortIntSeconds = value;
        else if (key == "sortText")
            measure.sortTextSeconds = value;
        else if (key == "sortCollated")
            measure.sortTextCollatedSeconds = value;
        else if (key == "sortPeak")
            measure.sortPeakKiB = long(value);
        else if (key == "rows")
            measure.rows = long(value);
        else if (key == "painted")
            measure.paintedPixels = long(value);
    }
    return measure.rows == rowCount;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        if (!db::LoadSQLiteLibrary(QLatin1String(db::SQLiteLibraryFileName)))
            return 1;
        return runChild(argc, argv);
    }
    QCoreApplication app(argc, argv);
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
    std::printf("table_data: building %d rows x 6 columns in %s\n", rowCount, qPrintable(file));
    std::fflush(stdout);
    if (!buildDatabase(file))
        return 1;
    // The very statement the data page runs: the row id, then the table's columns by name.
    QString query;
    {
        db::Tdm_dorv_Main dataModule(QFileInfo(file).absolutePath() + QLatin1Char('/'));
        if (dataModule.AttachDatabase(file) != 0)
            return 1;
        db::TSQLiteFieldInfo fields;
        db::GetTableFields(dataModule.Connection(), QStringLiteral("main"), QLatin1String(tableName), fields);
        query = tools::TRowIdentity::Of(dataModule.Connection(), QStringLiteral("main"), QLatin1String(tableName),
                                        db::otTable, fields)
                    .ReadStatement();
    }

    OursMeasure best;
    double shellSeconds = 1e9;
    for (int round = 0; round < rounds; ++round) {
        OursMeasure one;
        if (!measureOurs(QCoreApplication::applicationFilePath(), file, one)) {
            std::fprintf(stderr, "the data page's run failed\n");
            return 1;
        }
        best.firstPageSeconds = std::min(best.firstPageSeconds, one.firstPageSeconds);
        best.readSeconds = std::min(best.readSeconds, one.readSeconds);
        best.sortIntSeconds = std::min(best.sortIntSeconds, one.sortIntSeconds);
        best.sortTextSeconds = std::min(best.sortTextSeconds, one.sortTextSeconds);
        best.sortTextCollatedSeconds = std::min(best.sortTextCollatedSeconds, one.sortTextCollatedSeconds);
        best.peakKiB = std::max(best.peakKiB, one.peakKiB);
        best.beforeKiB = std::max(best.beforeKiB, one.beforeKiB);
        best.sortPeakKiB = std::max(best.sortPeakKiB, one.sortPeakKiB);
        best.textBytes = one.textBytes;
        best.arenaBytes = one.arenaBytes;
        best.rows = one.rows;
        best.paintedPixels = one.paintedPixels;
        const double seconds = timeProgramToNull(shell, {QStringLiteral("-list"), file, query});
        if (seconds < 0) {
            std::fprintf(stderr, "the sqlite3 shell failed\n");
            return 1;
        }
        shellSeconds = std::min(shellSeconds, seconds);
    }

    const double mib = 1024.0 * 1024.0;
    const double peakMiB = double(best.peakKiB) / 1024.0;
    const double budgetMiB = 1.5 * best.textBytes / mib + 40.0;
    std::printf("ours  (RefreshSet of %ld rows to the first page rendered offscreen, %ld dark pixels): %.3f s "
                "(RefreshSet and the grid's reset %.3f s)\n",
                best.rows, best.paintedPixels, best.firstPageSeconds, best.readSeconds);
    std::printf("shell (%s -list \"%s\" > /dev/null): %.3f s\n", qPrintable(shell), qPrintable(query), shellSeconds);
    std::printf("(a) time ratio ours/shell: %.3f (goal <= 1.5)\n", best.firstPageSeconds / shellSeconds);
    std::printf("(b) peak memory with all rows loaded: %.1f MiB (%.1f MiB before the read; arena and row "
                "directory %.1f MiB)\n",
                peakMiB, double(best.beforeKiB) / 1024.0, best.arenaBytes / mib);
    std::printf("    budget 1.5 x %.1f MiB of result texts + 40 MiB = %.1f MiB; ratio peak/budget %.3f (goal <= 1)\n",
                best.textBytes / mib, budgetMiB, peakMiB / budgetMiB);
    std::printf("(c) sort by an integer column: %.3f s; by a text column (code points, C locale): %.3f s; "
                "the same text column in the English collation: %.3f s (goal: each <= 1 s)\n",
                best.sortIntSeconds, best.sortTextSeconds, best.sortTextCollatedSeconds);
    std::printf("    peak memory after the sorts: %.1f MiB\n", double(best.sortPeakKiB) / 1024.0);
    return 0;
}
