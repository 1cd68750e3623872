#include "database_repair.h"

#include "repair_compare.h"
#include "repair_engine.h"
#include "repair_hold.h"
#include "repair_salvage.h"

#include "sqlite_library.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvel::tools {

using db::SQLite;
using namespace repair;

namespace {

const char *const Companions[] = {"-wal", "-journal"};

// True when another process holds a lock on the file's lock bytes (the engine's locks are POSIX
// record locks; those of this process are not seen, which is why callers close their own first).
bool lockedByOthers(const QString &fileName, off_t start, off_t length)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    const bool locked = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

bool syncFile(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// "pragma integrity_check" says "ok" and nothing else, and no stand-in had to be asked.
bool integrityClean(TConnection &connection)
{
    TStatement integrity(connection, "pragma main.integrity_check");
    return integrity && integrity.step() == SQLITE_ROW && integrity.bytes(0) == "ok" && integrity.step() == SQLITE_DONE &&
           connection.calledStandIns().isEmpty();
}

const TSchemaObject *findObject(const QList<TSchemaObject> &schema, const TSchemaObject &object)
{
    for (const TSchemaObject &candidate : schema) {
        if (candidate.Type == object.Type && candidate.Name == object.Name)
            return &candidate;
    }
    return nullptr;
}

} // namespace

struct TDatabaseRepair::Work {
    TFileHold Hold;                  // the damaged file, held for the whole repair
    std::unique_ptr<QTemporaryDir> Folder;
    QString Damaged;                 // the working copy of the damaged file
    QList<TSchemaObject> Schema;     // its schema rows, as far as readable
    bool SchemaComplete = false;
    QString SchemaError;             // why the schema could not be read, when it could not
    TFileSettings Settings;
    bool TablesWhole = false;        // the schema and every table read to their end
    bool IntegrityClean = false;
    qint64 RowLimit = 0;             // more rows than the file could hold: a tree read in a circle
};

qint64 TRepairReport::RowCount() const
{
    qint64 rows = 0;
    for (const TRepairedTable &table : Tables)
        rows += table.Rows;
    return rows;
}

QString TRepairReport::Message() const
{
    if (Intact)
        return QStringLiteral("No damage was found: the integrity check is clean and every table can be read whole.\n"
                              "The file was left as it is.");
    if (!Repaired)
        return QStringLiteral("The database was not repaired: %1\nThe file was left as it was.").arg(Cause);
    const QLocale locale;
    QStringList parts;
    parts << QStringLiteral("%1 %2, %3 %4 recovered")
                 .arg(locale.toString(qint64(Tables.size())),
                      Tables.size() == 1 ? QStringLiteral("table") : QStringLiteral("tables"),
                      locale.toString(RowCount()), RowCount() == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
    for (const TRepairedTable &table : Tables) {
        if (table.Original > table.Rows)
            parts << QStringLiteral("%1 rows of %2 could not be read")
                         .arg(locale.toString(table.Original - table.Rows), table.Name);
        else if (table.Unreadable)
            parts << QStringLiteral("some rows of %1 could not be read").arg(table.Name);
    }
    if (!LostObjects.isEmpty())
        parts << QStringLiteral("not rebuilt: %1").arg(LostObjects.join(QStringLiteral(", ")));
    parts << QStringLiteral("the damaged file was kept as %1").arg(DamagedCopy);
    return QStringLiteral("Database repaired.\n") + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString TDatabaseRepair::FindShell()
{
    const QString beside = db::ProgramFolder() + QStringLiteral("/sqlite3");
    const QFileInfo info(beside);
    if (info.isFile() && info.isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

TDatabaseRepair::TDatabaseRepair(QString fileName, QString shell)
    : FFileName(std::move(fileName)), FShell(std::move(shell))
{
    // A link is followed to the file it names: that file is repaired, the link stays a link.
    const QFileInfo info(FFileName);
    FFileName = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

bool TDatabaseRepair::cancelled() const
{
    return FCancel && FCancel();
}

void TDatabaseRepair::progress(int percent, const QString &step) const
{
    if (FProgress)
        FProgress(percent, step);
}

TRepairReport TDatabaseRepair::Run()
{
    TRepairReport report;
    Work work;
    progress(0, QStringLiteral("Checking the file"));
    if (!checkFile(report))
        return report;
    // From here until the rebuilt file is in place no other program reads or commits: a write
    // that landed in the file now would end up in the kept damaged copy.
    bool locked = false;
    QString error;
    if (!work.Hold.take(FFileName, locked, error)) {
        report.Cause = locked ? QStringLiteral("the file %1 is locked by another program.").arg(FFileName)
                              : QStringLiteral("the file %1 could not be locked (%2).").arg(FFileName, error);
        return report;
    }
    RemoveLeftWorkFolders(FFileName);
    if (!copyToWork(work, report))
        return report;
    const QString cancelText = QStringLiteral("the repair was cancelled.");

    progress(8, QStringLiteral("Looking for damage"));
    examine(work);
    if (!FRebuildIntact && work.TablesWhole && work.IntegrityClean) {
        report.Intact = true;
        return report;
    }
    if (work.Schema.isEmpty()) {
        report.Cause = work.SchemaComplete ? QStringLiteral("the file holds nothing to rebuild.")
                                           : QStringLiteral("nothing in the file could be read (%1).").arg(work.SchemaError);
        return report;
    }
    if (cancelled()) {
        report.Cause = cancelText;
        return report;
    }

    // The shell's dump is the first choice: what it rebuilds is what the shell itself reads.
    // It keeps a table whole or not at all, and nothing the schema no longer lists: when the
    // file cannot read every table whole, the salvage does the work.
    const QString dumped = work.Folder->filePath(QStringLiteral("dumped.db"));
    bool rebuilt = false;
    if (work.TablesWhole) {
        progress(10, QStringLiteral("Dumping through the SQLite shell"));
        rebuilt = dumpThroughShell(work, report);
    }
    if (cancelled()) {
        report.Cause = cancelText;
        return report;
    }
    if (!report.Cause.isEmpty())
        return report;
    QString result = dumped;
    if (rebuilt) {
        progress(50, QStringLiteral("Verifying the rebuilt file"));
        // The dump counts only when it kept every object and every row of every table, alike.
        TRepairReport dumpReport = report;
        rebuilt = verify(dumped, work, true, dumpReport);
        if (rebuilt)
            report = dumpReport;
    }
    if (!rebuilt) {
        if (cancelled()) {
            report.Cause = cancelText;
            return report;
        }
        report.Tables.clear();
        report.Cause.clear();
        report.Salvaged = true;
        result = work.Folder->filePath(QStringLiteral("salvaged.db"));
        progress(60, QStringLiteral("Salvaging row by row"));
        if (!salvage(work, report)) {
            if (cancelled())
                report.Cause = cancelText;
            return report;
        }
        progress(90, QStringLiteral("Verifying the rebuilt file"));
        if (!verify(result, work, false, report)) {
            if (cancelled())
                report.Cause = cancelText;
            return report;
        }
    }
    if (cancelled()) {
        report.Cause = cancelText;
        return report;
    }
    progress(95, QStringLiteral("Putting the rebuilt file in place"));
    carryOverSettings(work, result);
    if (!work.Hold.unchanged()) {
        report.Cause = QStringLiteral("the file %1 was changed or replaced during the repair.").arg(FFileName);
        return report;
    }
    if (swap(result, report))
        report.Repaired = true;
    progress(100, QString());
    return report;
}

bool TDatabaseRepair::checkFile(TRepairReport &report) const
{
    const QFileInfo info(FFileName);
    if (!info.exists()) {
        report.Cause = QStringLiteral("the file %1 does not exist.").arg(FFileName);
        return false;
    }
    if (!info.isFile()) {
        report.Cause = QStringLiteral("%1 is not a file.").arg(FFileName);
        return false;
    }
    if (FShell.isEmpty() || !QFileInfo(FShell).isExecutable()) {
        report.Cause = QStringLiteral("the SQLite shell \"sqlite3\" was not found beside the program or on the search path.");
        return false;
    }
    // Mode bits first: they tell read-only even to a user whom access checks let through.
    struct stat status {};
    const bool writeBits = ::stat(QFile::encodeName(FFileName).constData(), &status) == 0 &&
                           (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (!writeBits || !info.isWritable()) {
        report.Cause = QStringLiteral("the file %1 is read-only.").arg(FFileName);
        return false;
    }
    if (!QFileInfo(info.absolutePath()).isWritable()) {
        report.Cause = QStringLiteral("the folder %1 cannot be written.").arg(info.absolutePath());
        return false;
    }
    // The WAL index's lock bytes (the file's own are taken by the hold).
    if (lockedByOthers(FFileName + QStringLiteral("-shm"), 120, 8)) {
        report.Cause = QStringLiteral("the file %1 is locked by another program.").arg(FFileName);
        return false;
    }
    return true;
}

bool TDatabaseRepair::copyToWork(Work &work, TRepairReport &report) const
{
    // The working folder lies beside the file, so the rebuilt file can be renamed into place.
    work.Folder = std::make_unique<QTemporaryDir>(WorkFolderTemplate(FFileName));
    if (!work.Folder->isValid()) {
        report.Cause = QStringLiteral("no working folder could be made beside the file (%1).").arg(work.Folder->errorString());
        return false;
    }
    work.Damaged = work.Folder->filePath(QStringLiteral("damaged.db"));
    progress(5, QStringLiteral("Copying the damaged file"));
    if (!work.Hold.copyTo(work.Damaged)) {
        report.Cause = QStringLiteral("the file %1 could not be read.").arg(FFileName);
        return false;
    }
    // A hot journal or WAL belongs to the file: the copies get them under matching names.
    qint64 bytes = QFileInfo(work.Damaged).size();
    for (const char *suffix : Companions) {
        const QString companion = FFileName + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::copy(companion, work.Damaged + QLatin1String(suffix))) {
            report.Cause = QStringLiteral("the file %1 could not be read.").arg(companion);
            return false;
        }
        bytes += QFileInfo(companion).size();
    }
    // A row takes at least a few bytes of a page.
    work.RowLimit = bytes / 2 + 1024;
    // What the damaged file still tells about its objects, for the comparison afterwards.
    TConnection damaged(work.Damaged);
    damaged.tolerateDamagedSchema();
    damaged.useStandIns();
    work.Schema = ReadSchema(damaged, work.SchemaComplete);
    work.SchemaError = damaged.errorText();
    work.Settings = TFileSettings::Read(damaged);
    return true;
}

// Whether the whole schema and every table read to their end, and then whether the integrity
// check is clean. Collations and functions only the file's own program has are stood in for;
// when the check needs one, it cannot tell, and it does not count as clean.
void TDatabaseRepair::examine(Work &work) const
{
    work.TablesWhole = false;
    work.IntegrityClean = false;
    // An empty file is a database without tables to the engine, and more likely a lost one.
    if (!work.SchemaComplete || QFileInfo(work.Damaged).size() == 0)
        return;
    TConnection damaged(work.Damaged);
    damaged.useStandIns();
    damaged.exec("pragma ignore_check_constraints=on");
    for (const TSchemaObject &object : std::as_const(work.Schema)) {
        if (!object.hasRows())
            continue;
        TTableShape shape;
        QString error;
        if (!ReadTableShape(damaged, object.Name, shape, error) || !ReadsWhole(damaged, shape, work.RowLimit, FCancel))
            return;
    }
    work.TablesWhole = true;
    work.IntegrityClean = integrityClean(damaged);
}

// Runs the shell with arguments to its end (or until the repair is cancelled).
bool TDatabaseRepair::runShell(const QStringList &arguments, int &exitCode, QByteArray &errors) const
{
    QProcess shell;
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.start(FShell, arguments);
    if (!shell.waitForStarted())
        return false;
    while (!shell.waitForFinished(100)) {
        if (cancelled()) {
            shell.kill();
            shell.waitForFinished();
            return false;
        }
    }
    errors = shell.readAllStandardError();
    exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    return true;
}

bool TDatabaseRepair::dumpThroughShell(Work &work, TRepairReport &report) const
{
    // Two shells joined by a pipe; each path is one argument and no user start-up file is read.
    const QStringList common{QStringLiteral("-batch"), QStringLiteral("-init"), QStringLiteral("/dev/null")};
    // The dump keeps the rowids when the shell knows how (older shells do not).
    int exitCode = -1;
    QByteArray errors;
    QString dumpCommand = QStringLiteral(".dump");
    if (runShell(common + QStringList{QStringLiteral(":memory:"), QStringLiteral(".dump --preserve-rowids")}, exitCode, errors) &&
        exitCode == 0 && errors.isEmpty())
        dumpCommand += QStringLiteral(" --preserve-rowids");
    if (cancelled())
        return false;
    // The new file takes the damaged file's page size, auto-vacuum and encoding before its first table.
    QStringList load = common + QStringList{QStringLiteral("-bail")};
    for (const QByteArray &pragma : work.Settings.creationPragmas())
        load << QStringLiteral("-cmd") << QString::fromLatin1(pragma);
    load << work.Folder->filePath(QStringLiteral("dumped.db"));

    QProcess dumper;
    QProcess loader;
    dumper.setStandardOutputProcess(&loader);
    dumper.setProcessChannelMode(QProcess::SeparateChannels);
    loader.setProcessChannelMode(QProcess::MergedChannels);
    loader.start(FShell, load);
    dumper.start(FShell, common + QStringList{work.Damaged, dumpCommand});
    if (!loader.waitForStarted() || !dumper.waitForStarted()) {
        dumper.kill();
        loader.kill();
        dumper.waitForFinished();
        loader.waitForFinished();
        report.Cause = QStringLiteral("the SQLite shell %1 could not be started.").arg(FShell);
        return false;
    }
    int percent = 10;
    while (!loader.waitForFinished(100)) {
        if (cancelled()) {
            dumper.kill();
            loader.kill();
            dumper.waitForFinished();
            loader.waitForFinished();
            return false;
        }
        dumper.readAllStandardError();
        loader.readAll();
        if (percent < 45)
            progress(++percent, QStringLiteral("Dumping through the SQLite shell"));
    }
    dumper.waitForFinished();
    loader.readAll();
    return dumper.exitStatus() == QProcess::NormalExit && dumper.exitCode() == 0 &&
           loader.exitStatus() == QProcess::NormalExit && loader.exitCode() == 0;
}

bool TDatabaseRepair::salvage(Work &work, TRepairReport &report) const
{
    const QString target = work.Folder->filePath(QStringLiteral("salvaged.db"));
    QFile::remove(target);
    TConnection from(work.Damaged);
    if (!from) {
        report.Cause = QStringLiteral("the damaged file could not be opened.");
        return false;
    }
    from.tolerateDamagedSchema();
    from.useStandIns();
    TSalvageOutcome outcome;
    TSalvage salvage(from, target, work.Settings, work.RowLimit, FCancel,
                     [this](int percent, const QString &step) { progress(percent, step); });
    const bool made = salvage.run(outcome);
    report.LostObjects = outcome.Lost;
    report.Tables = outcome.Tables;
    if (!made) {
        report.Cause = outcome.Cause;
        return false;
    }
    if (report.Tables.isEmpty()) {
        for (const TSchemaObject &object : std::as_const(work.Schema)) {
            if (object.hasRows()) {
                report.Cause = QStringLiteral("nothing in the file could be read.");
                return false;
            }
        }
    }
    return true;
}

// The rebuilt file must pass the integrity check, hold every object the damaged file defines
// (but those reported lost) with the same definition and nothing else, and, for every table
// the damaged file reads whole, exactly its rows with their rowids or keys and their values
// (storage class and bytes). Tables it cannot read whole are counted. wholeOnly: every table
// must be read whole (the dump keeps a table whole or not at all).
bool TDatabaseRepair::verify(const QString &rebuilt, const Work &work, bool wholeOnly, TRepairReport &report) const
{
    TConnection check(rebuilt);
    check.useStandIns();
    check.exec("pragma ignore_check_constraints=on");
    if (!integrityClean(check)) {
        report.Cause = QStringLiteral("the rebuilt file failed the integrity check.");
        return false;
    }
    bool complete = false;
    const QList<TSchemaObject> schema = ReadSchema(check, complete);
    if (!complete) {
        report.Cause = QStringLiteral("the rebuilt file does not list its objects.");
        return false;
    }
    for (const TSchemaObject &object : work.Schema) {
        const TSchemaObject *copy = findObject(schema, object);
        if (report.LostObjects.contains(Display(object.Name)))
            continue;
        if (!copy || !copy->sameDefinition(object)) {
            report.Cause = QStringLiteral("the %1 \"%2\" is %3 in the rebuilt file.")
                               .arg(QString::fromUtf8(object.Type), Display(object.Name),
                                    copy ? QStringLiteral("defined differently") : QStringLiteral("missing"));
            return false;
        }
    }
    for (const TSchemaObject &object : schema) {
        // sqlite_sequence comes with an AUTOINCREMENT table, also when its own schema row was
        // in the unreadable part.
        if (!findObject(work.Schema, object) && (work.SchemaComplete || !object.isInternal())) {
            report.Cause = QStringLiteral("the rebuilt file holds the %1 \"%2\", which the damaged file does not.")
                               .arg(QString::fromUtf8(object.Type), Display(object.Name));
            return false;
        }
    }

    TConnection damaged(work.Damaged);
    damaged.tolerateDamagedSchema();
    damaged.useStandIns();
    QList<TRepairedTable> tables;
    for (const TSchemaObject &object : work.Schema) {
        if (!object.hasRows() || object.SqlNull || report.LostObjects.contains(Display(object.Name)))
            continue;
        TRepairedTable table;
        table.Name = Display(object.Name);
        TTableShape shape;
        QString error;
        if (!ReadTableShape(damaged, object.Name, shape, error) || shape.rowidHidden()) {
            report.Cause = shape.rowidHidden() ? shape.rowidHiddenText() : error;
            return false;
        }
        const TTableComparison comparison = CompareTable(damaged, check, shape, work.RowLimit, FCancel);
        if (cancelled())
            return false;
        if (!comparison.Difference.isEmpty() || (wholeOnly && !comparison.Whole)) {
            report.Cause = comparison.Difference.isEmpty()
                               ? QStringLiteral("the table \"%1\" could not be read whole.").arg(table.Name)
                               : comparison.Difference;
            return false;
        }
        if (comparison.Whole) {
            table.Rows = comparison.Rows;
            table.Original = comparison.Rows;
        } else {
            table.Rows = CountRows(check, object.Name, false);
            // Counted on the table itself first: a damaged index would give a wrong count.
            table.Original = CountRows(damaged, object.Name, true);
            if (table.Original < 0)
                table.Original = CountRows(damaged, object.Name, false);
            table.Unreadable = true;
        }
        // The engine's own tables are named only when they lost rows.
        if (!object.isInternal() || table.Unreadable)
            tables << table;
    }
    report.Tables = tables;
    return true;
}

void TDatabaseRepair::carryOverSettings(const Work &work, const QString &rebuilt) const
{
    // What the dump leaves out: the versions applications keep in the header, and WAL mode.
    TConnection target(rebuilt);
    target.exec(work.Settings.laterPragmas());
}

bool TDatabaseRepair::swap(const QString &rebuilt, TRepairReport &report) const
{
    const QFileInfo info(FFileName);
    const QString stamp = FTimeStamp.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                                               : FTimeStamp;
    const QByteArray original = QFile::encodeName(FFileName);
    if (!QFile::setPermissions(rebuilt, info.permissions()) || !syncFile(rebuilt)) {
        report.Cause = QStringLiteral("the rebuilt file could not be written.");
        return false;
    }
    // A second name for the damaged file that never replaces anything: link() refuses names
    // that exist, so every repair keeps its own copy, and the file's own name stays in place.
    QString kept;
    for (int attempt = 0;; ++attempt) {
        kept = FFileName + QStringLiteral(".damaged-") + stamp + (attempt ? QStringLiteral("-%1").arg(attempt) : QString());
        if (::link(original.constData(), QFile::encodeName(kept).constData()) == 0)
            break;
        if (errno != EEXIST || attempt > 1000) {
            report.Cause = QStringLiteral("the damaged file could not be kept as %1 (%2).").arg(kept, systemError());
            return false;
        }
    }
    // The companions go with the damaged file: a journal or WAL left beside the rebuilt file
    // would be played into it.
    QStringList moved;
    auto undo = [&] {
        for (const QString &suffix : std::as_const(moved))
            ::rename(QFile::encodeName(kept + suffix).constData(), QFile::encodeName(FFileName + suffix).constData());
        ::unlink(QFile::encodeName(kept).constData());
    };
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-journal"), QStringLiteral("-shm")}) {
        const QString companion = FFileName + suffix;
        if (!QFileInfo::exists(companion))
            continue;
        if (QFileInfo::exists(kept + suffix) ||
            ::rename(QFile::encodeName(companion).constData(), QFile::encodeName(kept + suffix).constData()) != 0) {
            report.Cause = QStringLiteral("%1 could not be moved (%2).").arg(companion, systemError());
            undo();
            return false;
        }
        moved << suffix;
    }
    if (::rename(QFile::encodeName(rebuilt).constData(), original.constData()) != 0) {
        report.Cause = QStringLiteral("the rebuilt file could not take the name %1 (%2).").arg(FFileName, systemError());
        undo();
        return false;
    }
    syncFile(info.absolutePath());
    report.DamagedCopy = kept;
    return true;
}

} // namespace dorvel::tools
