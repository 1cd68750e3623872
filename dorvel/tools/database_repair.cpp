#include "database_repair.h"

#include "sql_text.h"
#include "sqlite_library.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <limits>
#include <memory>
#include <unistd.h>

namespace dorvel::tools {

using db::SQLite;

namespace {

const char *const Companions[] = {"-wal", "-journal"};

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// One engine connection on a file, closed with the object.
class Connection {
public:
    explicit Connection(const QString &fileName)
    {
        if (SQLite().sqlite3_open(QFile::encodeName(fileName).constData(), &FDb) != SQLITE_OK) {
            close();
            return;
        }
        SQLite().sqlite3_busy_timeout(FDb, 1000);
    }
    // A damaged copy: a schema whose objects point past the end of the file still loads, so
    // everything it lists can be tried.
    void tolerateDamagedSchema() const { exec(QStringLiteral("pragma writable_schema=on")); }
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return FDb; }
    explicit operator bool() const { return FDb != nullptr; }
    bool exec(const QString &sql) const
    {
        return FDb && SQLite().sqlite3_exec(FDb, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    QString errorText() const { return FDb ? QString::fromUtf8(SQLite().sqlite3_errmsg(FDb)) : QString(); }

private:
    void close()
    {
        if (FDb) {
            if (SQLite().sqlite3_close_v2)
                SQLite().sqlite3_close_v2(FDb);
            else
                SQLite().sqlite3_close(FDb);
        }
        FDb = nullptr;
    }
    sqlite3 *FDb = nullptr;
};

// One prepared statement, finalized with the object.
class Statement {
public:
    Statement(const Connection &connection, const QString &sql)
    {
        if (connection)
            SQLite().sqlite3_prepare_v2(connection.handle(), sql.toUtf8().constData(), -1, &FStmt, nullptr);
    }
    ~Statement()
    {
        if (FStmt)
            SQLite().sqlite3_finalize(FStmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *handle() const { return FStmt; }
    explicit operator bool() const { return FStmt != nullptr; }
    int step() const { return SQLite().sqlite3_step(FStmt); }
    void reset() const { SQLite().sqlite3_reset(FStmt); }
    QString text(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(SQLite().sqlite3_column_text(FStmt, column));
        return text ? QString::fromUtf8(text, SQLite().sqlite3_column_bytes(FStmt, column)) : QString();
    }
    qint64 integer(int column) const { return SQLite().sqlite3_column_int64(FStmt, column); }

private:
    sqlite3_stmt *FStmt = nullptr;
};

// A single-valued count, -1 when the engine cannot give it.
qint64 countRows(const Connection &connection, const QString &table, bool notIndexed)
{
    Statement count(connection, QStringLiteral("select count(*) from main.%1%2")
                                    .arg(quoted(table), notIndexed ? QStringLiteral(" not indexed") : QString()));
    if (!count || count.step() != SQLITE_ROW)
        return -1;
    return count.integer(0);
}

struct SchemaObject {
    QString Type;
    QString Name;
    QString Sql;
};

// The schema rows of a file as far as they can be read.
QList<SchemaObject> readSchema(const Connection &connection, bool &complete)
{
    QList<SchemaObject> objects;
    Statement schema(connection, QStringLiteral("select type, name, sql from main.sqlite_master order by rowid"));
    complete = false;
    if (!schema)
        return objects;
    int result;
    while ((result = schema.step()) == SQLITE_ROW)
        objects.append({schema.text(0), schema.text(1), schema.text(2)});
    complete = result == SQLITE_DONE;
    return objects;
}

bool isUserTable(const SchemaObject &object)
{
    return object.Type == QLatin1String("table") && !object.Name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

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

} // namespace

struct TDatabaseRepair::Work {
    std::unique_ptr<QTemporaryDir> Folder;
    QString Damaged;  // the working copy of the damaged file
    QStringList Tables;                 // the damaged file's tables, as far as readable
    bool SchemaComplete = false;
    QHash<QString, qint64> Counts;      // their row counts, -1 when unreadable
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
    if (!checkFile(report) || !copyToWork(work, report))
        return report;
    const QString cancelText = QStringLiteral("the repair was cancelled.");

    // The shell's dump is the first choice: what it rebuilds is what the shell itself reads.
    progress(10, QStringLiteral("Dumping through the SQLite shell"));
    const QString dumped = work.Folder->filePath(QStringLiteral("dumped.db"));
    bool rebuilt = dumpThroughShell(work, report);
    if (cancelled()) {
        report.Cause = cancelText;
        return report;
    }
    if (!report.Cause.isEmpty())
        return report;
    QString result = dumped;
    if (rebuilt) {
        progress(50, QStringLiteral("Verifying the rebuilt file"));
        TRepairReport dumpReport = report;
        rebuilt = verify(dumped, work, dumpReport);
        // The dump counts only when it kept every table with every row the damaged file shows.
        for (const TRepairedTable &table : dumpReport.Tables)
            rebuilt = rebuilt && table.Original >= 0 && table.Original == table.Rows;
        rebuilt = rebuilt && work.SchemaComplete && dumpReport.Tables.size() == work.Tables.size();
        if (rebuilt)
            report = dumpReport;
    }
    if (!rebuilt) {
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
        if (!verify(result, work, report))
            return report;
    }
    if (cancelled()) {
        report.Cause = cancelText;
        return report;
    }
    progress(95, QStringLiteral("Putting the rebuilt file in place"));
    carryOverSettings(work, result);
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
    // The engine's lock bytes of the file, and the WAL index's lock bytes.
    if (lockedByOthers(FFileName, 0x40000000, 512) || lockedByOthers(FFileName + QStringLiteral("-shm"), 120, 8)) {
        report.Cause = QStringLiteral("the file %1 is locked by another program.").arg(FFileName);
        return false;
    }
    return true;
}

bool TDatabaseRepair::copyToWork(Work &work, TRepairReport &report) const
{
    // The working folder lies beside the file, so the rebuilt file can be renamed into place.
    const QFileInfo info(FFileName);
    work.Folder = std::make_unique<QTemporaryDir>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                                  QStringLiteral(".repair-XXXXXX"));
    if (!work.Folder->isValid()) {
        report.Cause = QStringLiteral("no working folder could be made beside the file (%1).").arg(work.Folder->errorString());
        return false;
    }
    work.Damaged = work.Folder->filePath(QStringLiteral("damaged.db"));
    progress(5, QStringLiteral("Copying the damaged file"));
    // A hot journal or WAL belongs to the file: the copies get them under matching names.
    if (!QFile::copy(FFileName, work.Damaged)) {
        report.Cause = QStringLiteral("the file %1 could not be read.").arg(FFileName);
        return false;
    }
    for (const char *suffix : Companions) {
        const QString companion = FFileName + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::copy(companion, work.Damaged + QLatin1String(suffix))) {
            report.Cause = QStringLiteral("the file %1 could not be read.").arg(companion);
            return false;
        }
    }
    // What the damaged file still tells about its tables, for the comparison afterwards.
    const Connection damaged(work.Damaged);
    damaged.tolerateDamagedSchema();
    for (const SchemaObject &object : readSchema(damaged, work.SchemaComplete)) {
        if (isUserTable(object)) {
            work.Tables << object.Name;
            // Counted on the table itself first: a damaged index would give a wrong count.
            qint64 count = countRows(damaged, object.Name, true);
            if (count < 0)
                count = countRows(damaged, object.Name, false);
            work.Counts.insert(object.Name, count);
        }
    }
    return true;
}

bool TDatabaseRepair::dumpThroughShell(Work &work, TRepairReport &report) const
{
    // Two shells joined by a pipe; each path is one argument and no user start-up file is read.
    const QStringList common{QStringLiteral("-batch"), QStringLiteral("-init"), QStringLiteral("/dev/null")};
    QProcess dump;
    QProcess load;
    dump.setStandardOutputProcess(&load);
    dump.setProcessChannelMode(QProcess::SeparateChannels);
    load.setProcessChannelMode(QProcess::MergedChannels);
    load.start(FShell, common + QStringList{QStringLiteral("-bail"), work.Folder->filePath(QStringLiteral("dumped.db"))});
    dump.start(FShell, common + QStringList{work.Damaged, QStringLiteral(".dump")});
    if (!load.waitForStarted() || !dump.waitForStarted()) {
        dump.kill();
        load.kill();
        dump.waitForFinished();
        load.waitForFinished();
        report.Cause = QStringLiteral("the SQLite shell %1 could not be started.").arg(FShell);
        return false;
    }
    int percent = 10;
    while (!load.waitForFinished(100)) {
        if (cancelled()) {
            dump.kill();
            load.kill();
            dump.waitForFinished();
            load.waitForFinished();
            return false;
        }
        dump.readAllStandardError();
        if (percent < 45)
            progress(++percent, QStringLiteral("Dumping through the SQLite shell"));
    }
    dump.waitForFinished();
    load.readAll();
    return dump.exitStatus() == QProcess::NormalExit && dump.exitCode() == 0 &&
           load.exitStatus() == QProcess::NormalExit && load.exitCode() == 0;
}

namespace {

// Copies the readable rows of one table, in rowid order; an unreadable stretch of rowids is
// stepped over by probing forward with doubling steps and then narrowing down to the first
// rowid from which reading works again.
class TableSalvage {
public:
    TableSalvage(const Connection &from, const Connection &to, const QString &table,
                 const std::function<bool()> &cancelled)
        : FFrom(from), FTo(to), FTable(table), FCancelled(cancelled)
    {
    }

    // False when the table could not be read at all.
    bool run(TRepairedTable &result)
    {
        QStringList columns;
        QMap<int, QString> keys; // primary key columns by their position in the key
        {
            Statement info(FTo, QStringLiteral("pragma main.table_info(%1)").arg(quoted(FTable)));
            while (info && info.step() == SQLITE_ROW) {
                columns << quoted(info.text(1));
                if (info.integer(5) > 0)
                    keys.insert(int(info.integer(5)), quoted(info.text(1)));
            }
        }
        if (columns.isEmpty())
            return false;
        const QString list = columns.join(QLatin1Char(','));
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1; i < columns.size(); ++i)
            marks += QStringLiteral(",?");
        const bool withRowid = Statement(FFrom, QStringLiteral("select _rowid_ from main.%1").arg(quoted(FTable))).handle();
        if (!withRowid) {
            // Without a rowid to probe, the key order is read from both ends: up to the first
            // unreadable page, then down from the last row until the rows meet or reading fails.
            const QStringList key = keys.values();
            const QString ascending = key.join(QLatin1Char(','));
            const QString descending = key.join(QStringLiteral(" desc,")) + QStringLiteral(" desc");
            Statement read(FFrom, QStringLiteral("select %1 from main.%2 order by %3").arg(list, quoted(FTable), ascending));
            Statement insert(FTo, QStringLiteral("insert or ignore into main.%1(%2) values(%3)").arg(quoted(FTable), list, marks));
            if (!read || !insert)
                return false;
            int step;
            while ((step = read.step()) == SQLITE_ROW)
                if (!copyRow(read, insert, result))
                    result.Unreadable = true;
            if (step == SQLITE_DONE)
                return true;
            result.Unreadable = true;
            Statement back(FFrom, QStringLiteral("select %1 from main.%2 order by %3").arg(list, quoted(FTable), descending));
            while (back && back.step() == SQLITE_ROW && copyRow(back, insert, result)) {
            }
            return true;
        }
        FRead = std::make_unique<Statement>(
            FFrom, QStringLiteral("select _rowid_,%1 from main.%2 where _rowid_>=?1 order by _rowid_").arg(list, quoted(FTable)));
        Statement insert(FTo, QStringLiteral("insert into main.%1(_rowid_,%2) values(?,%3)").arg(quoted(FTable), list, marks));
        if (!*FRead || !insert)
            return false;
        qint64 start = std::numeric_limits<qint64>::min();
        for (;;) {
            bind(start);
            int step;
            qint64 last = start;
            bool any = false;
            while ((step = FRead->step()) == SQLITE_ROW) {
                const qint64 rowid = FRead->integer(0);
                // A damaged tree can hand rows back out of order, even in a circle: going on
                // from there would come back to rows already taken and never end. A row below
                // the start or not above the one before counts as the place where reading fails.
                if (rowid < start || (any && rowid <= last)) {
                    step = SQLITE_CORRUPT;
                    break;
                }
                last = rowid;
                any = true;
                if (!copyRow(*FRead, insert, result))
                    result.Unreadable = true;
                if (++FRows % 256 == 0 && FCancelled && FCancelled())
                    return false;
            }
            if (step == SQLITE_DONE)
                return true;
            result.Unreadable = true;
            // Reading from `bad` fails; find the first rowid after it from which it works.
            qint64 bad = any ? last : start;
            if (any && last == std::numeric_limits<qint64>::max())
                return true;
            qint64 good;
            qint64 stride = 1;
            for (;;) {
                if (bad == std::numeric_limits<qint64>::max())
                    return true;
                good = bad > std::numeric_limits<qint64>::max() - stride ? std::numeric_limits<qint64>::max() : bad + stride;
                if (readsFrom(good))
                    break;
                bad = good;
                if (stride < (qint64(1) << 61))
                    stride *= 2;
                if (FCancelled && FCancelled())
                    return false;
            }
            while (good - bad > 1) {
                const qint64 middle = bad + (good - bad) / 2;
                (readsFrom(middle) ? good : bad) = middle;
            }
            start = good;
        }
    }

private:
    void bind(qint64 start)
    {
        FRead->reset();
        SQLite().sqlite3_bind_int64(FRead->handle(), 1, start);
    }
    bool readsFrom(qint64 start)
    {
        bind(start);
        const int step = FRead->step();
        return step == SQLITE_ROW || step == SQLITE_DONE;
    }
    // False when the row was not added (it is there already, or the insert failed).
    bool copyRow(const Statement &read, const Statement &insert, TRepairedTable &result)
    {
        const auto &api = SQLite();
        sqlite3_stmt *from = read.handle();
        sqlite3_stmt *to = insert.handle();
        api.sqlite3_reset(to);
        const int count = api.sqlite3_column_count(from);
        for (int column = 0; column < count; ++column) {
            const int index = column + 1;
            switch (api.sqlite3_column_type(from, column)) {
            case SQLITE_INTEGER:
                api.sqlite3_bind_int64(to, index, api.sqlite3_column_int64(from, column));
                break;
            case SQLITE_FLOAT:
                api.sqlite3_bind_double(to, index, api.sqlite3_column_double(from, column));
                break;
            case SQLITE_TEXT: {
                const auto *text = reinterpret_cast<const char *>(api.sqlite3_column_text(from, column));
                api.sqlite3_bind_text(to, index, text, api.sqlite3_column_bytes(from, column), SQLITE_TRANSIENT);
                break;
            }
            case SQLITE_BLOB: {
                const void *blob = api.sqlite3_column_blob(from, column);
                api.sqlite3_bind_blob(to, index, blob ? blob : "", api.sqlite3_column_bytes(from, column), SQLITE_TRANSIENT);
                break;
            }
            default:
                api.sqlite3_bind_null(to, index);
            }
        }
        const bool added = api.sqlite3_step(to) == SQLITE_DONE && api.sqlite3_changes(FTo.handle()) > 0;
        if (added)
            ++result.Rows;
        return added;
    }

    const Connection &FFrom;
    const Connection &FTo;
    QString FTable;
    std::function<bool()> FCancelled;
    std::unique_ptr<Statement> FRead;
    qint64 FRows = 0;
};

} // namespace

bool TDatabaseRepair::salvage(Work &work, TRepairReport &report) const
{
    const QString target = work.Folder->filePath(QStringLiteral("salvaged.db"));
    QFile::remove(target);
    const Connection from(work.Damaged);
    const Connection to(target);
    if (!from || !to) {
        report.Cause = QStringLiteral("the damaged file could not be opened.");
        return false;
    }
    from.tolerateDamagedSchema();
    bool complete = false;
    const QList<SchemaObject> schema = readSchema(from, complete);
    if (schema.isEmpty()) {
        report.Cause = QStringLiteral("nothing in the file could be read (%1).").arg(from.errorText());
        return false;
    }
    // A new file that nobody else sees yet: one transaction, no journal.
    to.exec(QStringLiteral("pragma journal_mode=off; pragma synchronous=off; begin"));
    // Tables first, rows next, then indexes, views and triggers (triggers last, so that the
    // copied rows fire nothing).
    QStringList tables;
    for (const SchemaObject &object : schema) {
        if (!isUserTable(object) || object.Sql.isEmpty())
            continue;
        if (to.exec(object.Sql))
            tables << object.Name;
        else
            report.LostObjects << object.Name;
    }
    const bool hasSequence = schema.end() != std::find_if(schema.begin(), schema.end(), [](const SchemaObject &object) {
                                 return object.Name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0;
                             });
    int done = 0;
    for (const QString &table : tables) {
        progress(60 + 30 * done++ / int(tables.size()), QStringLiteral("Salvaging %1").arg(table));
        TRepairedTable result;
        result.Name = table;
        result.Original = work.Counts.value(table, -1);
        TableSalvage(from, to, table, FCancel).run(result);
        if (cancelled())
            return false;
        report.Tables << result;
    }
    if (hasSequence) {
        // The copied rows have already moved the counters; the damaged file's own counters
        // replace them (they may be higher), unless they cannot be read.
        to.exec(QStringLiteral("savepoint sequence; delete from main.sqlite_sequence"));
        TRepairedTable sequence;
        TableSalvage(from, to, QStringLiteral("sqlite_sequence"), FCancel).run(sequence);
        to.exec(sequence.Rows == 0 && sequence.Unreadable ? QStringLiteral("rollback to sequence; release sequence")
                                                          : QStringLiteral("release sequence"));
    }
    for (const QString &type : {QStringLiteral("index"), QStringLiteral("view"), QStringLiteral("trigger")}) {
        for (const SchemaObject &object : schema) {
            if (object.Type == type && !object.Sql.isEmpty() && !to.exec(object.Sql))
                report.LostObjects << object.Name;
        }
    }
    if (!to.exec(QStringLiteral("commit"))) {
        report.Cause = QStringLiteral("the rebuilt file could not be written (%1).").arg(to.errorText());
        return false;
    }
    if (!complete)
        report.LostObjects << QStringLiteral("(part of the schema was unreadable)");
    if (report.Tables.isEmpty() && !work.Tables.isEmpty()) {
        report.Cause = QStringLiteral("nothing in the file could be read.");
        return false;
    }
    return true;
}

bool TDatabaseRepair::verify(const QString &rebuilt, const Work &work, TRepairReport &report) const
{
    const Connection check(rebuilt);
    Statement integrity(check, QStringLiteral("pragma main.integrity_check"));
    const bool sound = integrity && integrity.step() == SQLITE_ROW && integrity.text(0) == QLatin1String("ok") &&
                       integrity.step() == SQLITE_DONE;
    if (!sound) {
        report.Cause = QStringLiteral("the rebuilt file failed the integrity check.");
        return false;
    }
    bool complete = false;
    const QList<SchemaObject> schema = readSchema(check, complete);
    if (!complete) {
        report.Cause = QStringLiteral("the rebuilt file does not list its objects.");
        return false;
    }
    QList<TRepairedTable> tables;
    for (const SchemaObject &object : schema) {
        if (!isUserTable(object))
            continue;
        TRepairedTable table;
        table.Name = object.Name;
        table.Rows = countRows(check, object.Name, false);
        table.Original = work.Counts.value(object.Name, -1);
        for (const TRepairedTable &salvaged : std::as_const(report.Tables)) {
            if (salvaged.Name == object.Name)
                table.Unreadable = salvaged.Unreadable;
        }
        tables << table;
    }
    report.Tables = tables;
    return true;
}

void TDatabaseRepair::carryOverSettings(const Work &work, const QString &rebuilt) const
{
    // What the dump leaves out: the versions applications keep in the header, and WAL mode.
    qint64 userVersion = 0, applicationId = 0;
    QString journalMode;
    {
        const Connection damaged(work.Damaged);
        Statement version(damaged, QStringLiteral("pragma main.user_version"));
        if (version && version.step() == SQLITE_ROW)
            userVersion = version.integer(0);
        Statement application(damaged, QStringLiteral("pragma main.application_id"));
        if (application && application.step() == SQLITE_ROW)
            applicationId = application.integer(0);
        Statement mode(damaged, QStringLiteral("pragma main.journal_mode"));
        if (mode && mode.step() == SQLITE_ROW)
            journalMode = mode.text(0);
    }
    const Connection target(rebuilt);
    target.exec(QStringLiteral("pragma user_version=%1; pragma application_id=%2").arg(userVersion).arg(applicationId));
    if (journalMode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
        target.exec(QStringLiteral("pragma journal_mode=wal"));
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
