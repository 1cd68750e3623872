// Times the BLOB editor loading, showing and saving back a 100 MB value against the sqlite3 shell
// reading the same value and a plain incremental write of the same bytes, and measures the
// editor's memory.
//
// Builds a table with one row holding a 100 MB BLOB in a temporary folder, then, in rounds:
//   ours:  this program started again as a child (a fresh process, so its peak memory is its
//          own): the offscreen platform, the data module on the file, the BLOB editor on the
//          value. "load" is timed from SetBLOBField's start until the hex page, shown, has been
//          rendered into an image; "save" is SaveChanges from the hex page (resize and write
//          inside one savepoint). It reports both times and its peak memory (VmHWM) with the
//          value loaded and after saving, and its memory before loading (VmRSS);
//   read:  the sqlite3 shell (beside this program, else on PATH) running
//          select writefile('/dev/null', b) from t, timed from start to exit;
//   write: the engine in this process: update ... set b=zeroblob(n), then one
//          sqlite3_blob_write of the same bytes, timed.
// Prints the best of the rounds and:
//   (a) load / read and save / write (goal: each at most 2);
//   (b) the child's peak memory above its memory before loading, against 3 x the value's size.
#include "bench_shell.h"
#include "process_status.h"
#include "wnd_dorv_blob_edit.h"

#include "hex_view.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace dorvel;

namespace {

constexpr int valueSize = 100 * 1024 * 1024;
constexpr int rounds = 3;

QByteArray valueBytes()
{
    QByteArray bytes(valueSize, Qt::Uninitialized);
    QRandomGenerator generator(20261216);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// The plain incremental write: resize, then one write of all bytes. Seconds; negative on failure.
double plainWrite(sqlite3 *connection, const QByteArray &bytes)
{
    const auto &api = db::SQLite();
    QElapsedTimer timer;
    timer.start();
    if (db::ExecSQL(connection, QStringLiteral("update t set b=zeroblob(%1) where rowid=1").arg(bytes.size())) != 1)
        return -1;
    sqlite3_blob *blob = nullptr;
    if (api.sqlite3_blob_open(connection, "main", "t", "b", 1, 1, &blob) != SQLITE_OK)
        return -1;
    const int rc = api.sqlite3_blob_write(blob, bytes.constData(), int(bytes.size()), 0);
    api.sqlite3_blob_close(blob);
    return rc == SQLITE_OK ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

bool buildDatabase(const QString &file)
{
    sqlite3 *connection = nullptr;
    if (db::OpenDatabase(file, connection) != SQLITE_OK)
        return false;
    const bool made = db::ExecSQL(connection, QStringLiteral("create table t(id integer primary key, b blob);"
                                                             "insert into t values (1, null);")) >= 0 &&
                      plainWrite(connection, valueBytes()) >= 0;
    db::CloseDatabase(connection);
    return made;
}

struct OursMeasure {
    double loadSeconds = 1e9;
    double saveSeconds = 1e9;
    long beforeKiB = 0;
    long loadedPeakKiB = 0;
    long savedPeakKiB = 0;
    long size = 0;
};

int runChild(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[2]);
    db::Tdm_dorv_Main dataModule(QFileInfo(file).absolutePath() + QLatin1Char('/'));
    if (!dataModule.EngineReady() || dataModule.AttachDatabase(file) != 0)
        return 1;
    tools::Twnd_dorv_BLOBEdit editor(dataModule, nullptr);
    editor.resize(900, 600);
    QImage image(editor.size(), QImage::Format_ARGB32_Premultiplied);
    QCoreApplication::processEvents();

    const long before = statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    editor.SetBLOBField(0, QStringLiteral("t"), QStringLiteral("b"), 1);
    editor.show();
    image.fill(Qt::white);
    editor.render(&image);
    const double load = double(timer.nsecsElapsed()) / 1e9;
    const long loadedPeak = statusKiB("VmHWM");
    if (editor.Pages()->currentIndex() != tools::Twnd_dorv_BLOBEdit::pgHex)
        return 2;

    timer.restart();
    editor.SaveChanges();
    const double save = double(timer.nsecsElapsed()) / 1e9;
    if (!editor.Deleted())
        return 3;
    std::printf("load %.6f\nsave %.6f\nbefore %ld\nloadedPeak %ld\nsavedPeak %ld\nsize %lld\n", load, save, before,
                loadedPeak, statusKiB("VmHWM"), qlonglong(editor.HexView()->DataSize()));
    return 0;
}

bool measureOurs(const QString &self, const QString &file, OursMeasure &measure)
{
    QProcess child;
    child.setProgram(self);
    child.setArguments({QStringLiteral("--child"), file});
    child.setStandardInputFile(QProcess::nullDevice());
    child.start();
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "child: exit %d\n%s", child.exitCode(), child.readAllStandardError().constData());
        return false;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        const double value = parts[1].toDouble();
        if (parts[0] == "load")
            measure.loadSeconds = value;
        else if (parts[0] == "save")
            measure.saveSeconds = value;
        else if (parts[0] == "before")
            measure.beforeKiB = long(value);
        else if (parts[0] == "loadedPeak")
            measure.loadedPeakKiB = long(value);
        else if (parts[0] == "savedPeak")
            measure.savedPeakKiB = long(value);
        else if (parts[0] == "size")
            measure.size = long(value);
    }
    return measure.size == valueSize;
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
    std::printf("blob_editor: a %d MB BLOB in %s\n", valueSize / (1024 * 1024), qPrintable(file));
    std::fflush(stdout);
    if (!buildDatabase(file))
        return 1;
    const QByteArray bytes = valueBytes();

    OursMeasure best;
    double readSeconds = 1e9, writeSeconds = 1e9;
    for (int round = 0; round < rounds; ++round) {
        OursMeasure one;
        if (!measureOurs(QCoreApplication::applicationFilePath(), file, one)) {
            std::fprintf(stderr, "the editor's run failed\n");
            return 1;
        }
        best.loadSeconds = std::min(best.loadSeconds, one.loadSeconds);
        best.saveSeconds = std::min(best.saveSeconds, one.saveSeconds);
        best.beforeKiB = std::max(best.beforeKiB, one.beforeKiB);
        best.loadedPeakKiB = std::max(best.loadedPeakKiB, one.loadedPeakKiB);
        best.savedPeakKiB = std::max(best.savedPeakKiB, one.savedPeakKiB);

        const double read = timeProgramToNull(shell, {file, QStringLiteral("select writefile('/dev/null', b) from t")});
        sqlite3 *connection = nullptr;
        double write = -1;
        if (db::OpenDatabase(file, connection) == SQLITE_OK)
            write = plainWrite(connection, bytes);
        db::CloseDatabase(connection);
        if (read < 0 || write < 0) {
            std::fprintf(stderr, "a reference run failed\n");
            return 1;
        }
        readSeconds = std::min(readSeconds, read);
        writeSeconds = std::min(writeSeconds, write);
    }

    const double valueMiB = valueSize / (1024.0 * 1024.0);
    const double aboveMiB = double(std::max(best.loadedPeakKiB, best.savedPeakKiB) - best.beforeKiB) / 1024.0;
    std::printf("load and show (hex page): %.3f s   shell read: %.3f s   ratio %.2f (goal <= 2)\n", best.loadSeconds,
                readSeconds, best.loadSeconds / readSeconds);
    std::printf("save from the hex page:   %.3f s   plain write: %.3f s   ratio %.2f (goal <= 2)\n", best.saveSeconds,
                writeSeconds, best.saveSeconds / writeSeconds);
    std::printf("peak memory: %.1f MiB loaded, %.1f MiB after saving, %.1f MiB before loading\n",
                double(best.loadedPeakKiB) / 1024.0, double(best.savedPeakKiB) / 1024.0, double(best.beforeKiB) / 1024.0);
    std::printf("peak above the start: %.1f MiB = %.2f x the value (goal <= 3)\n", aboveMiB, aboveMiB / valueMiB);
    return 0;
}
