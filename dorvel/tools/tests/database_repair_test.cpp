// The repair of damaged database files: copies of the sample database damaged at a known page
// or cut short, repaired through the shell and the row-by-row salvage; the damaged file is
// always kept, and every failure leaves the file as it was.
#include "database_repair.h"
#include "repair_test_support.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <functional>

namespace dorvel::tools::test {
namespace {

// A shell that ran the statements and then died without a word: the companions it leaves (a hot
// journal of an unfinished transaction, a WAL of committed changes) belong to the file.
void interruptedShell(const QString &file, const QByteArray &statements)
{
    QProcess shell;
    shell.start(TDatabaseRepair::FindShell(), {QStringLiteral("-batch"), QStringLiteral("-init"), QStringLiteral("/dev/null"), file});
    ASSERT_TRUE(shell.waitForStarted());
    shell.write(statements + "\nselect 'ready';\n");
    QByteArray out;
    while (!out.contains("ready") && shell.waitForReadyRead(30000))
        out += shell.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready")) << shell.readAllStandardError().toStdString();
    shell.kill();
    shell.waitForFinished();
}

// A file without damage is left as it is, companions and all, and the report says so.
TEST_F(RepairTest, ASoundFileIsLeftAsItIs)
{
    const QList<std::pair<const char *, QByteArray>> cases{
        {"rollback journal", ""},
        {"WAL with committed changes in it", "pragma journal_mode=wal; pragma wal_autocheckpoint=0; "
                                             "update Genre set Name = 'changed' where GenreId = 1;"},
    };
    for (const auto &[name, statements] : cases) {
        SCOPED_TRACE(name);
        const QString file = damagedChinook([](QByteArray bytes) { return bytes; }, QString::fromLatin1(name) + QStringLiteral(".db"));
        if (!statements.isEmpty())
            interruptedShell(file, statements);
        QMap<QString, QByteArray> before;
        for (const QString &entry : others(file))
            before.insert(entry, contents(QFileInfo(file).absolutePath() + QLatin1Char('/') + entry));

        const TRepairReport report = repair(file);
        EXPECT_FALSE(report.Repaired);
        EXPECT_TRUE(report.Intact) << report.Message().toStdString();
        EXPECT_TRUE(report.Message().startsWith(QStringLiteral("No damage was found"))) << report.Message().toStdString();
        EXPECT_TRUE(report.DamagedCopy.isEmpty());
        QMap<QString, QByteArray> after;
        for (const QString &entry : others(file))
            after.insert(entry, contents(QFileInfo(file).absolutePath() + QLatin1Char('/') + entry));
        EXPECT_EQ(after.keys(), before.keys());
        EXPECT_TRUE(after == before) << "the repair changed a sound file";
        for (const QString &entry : after.keys())
            QFile::remove(QFileInfo(file).absolutePath() + QLatin1Char('/') + entry);
    }
}

// Rebuilt all the same (as tests of what a rebuild keeps ask), a sound file comes through the
// shell's dump whole.
TEST_F(RepairTest, AHealthyCopyComesThroughTheShellWhole)
{
    const QString file = damagedChinook([](QByteArray bytes) { return bytes; });
    const TRepairReport report = rebuild(file);
    ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
    EXPECT_FALSE(report.Salvaged);
    EXPECT_EQ(report.Tables.size(), 11);
    EXPECT_EQ(value(file, QStringLiteral("select count(*) from Track")), QStringLiteral("3503"));
    EXPECT_TRUE(report.Message().startsWith(QStringLiteral("Database repaired.\n11 tables, "))) << report.Message().toStdString();
}

// A table page of Track garbled: the dump gives up on the whole file, the salvage keeps every
// row but those of that one page, including the rows after it.
TEST_F(RepairTest, ADamagedTablePageLosesOnlyItsOwnRows)
{
    const QString file = damagedChinook([](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); });
    const QByteArray damaged = contents(file);
    const TRepairReport report = repair(file);
    ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
    EXPECT_TRUE(report.Salvaged);

    EXPECT_EQ(value(file, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    const QStringList ids = column(file, QStringLiteral("select TrackId from Track order by TrackId"));
    ASSERT_GT(ids.size(), 3400);
    ASSERT_LT(ids.size(), 3503);
    EXPECT_EQ(ids.last(), QStringLiteral("3503")) << "rows after the damaged page are kept";
    // The lost rows are one stretch of TrackIds: one page.
    int gaps = 0;
    for (qsizetype i = 1; i < ids.size(); ++i)
        gaps += ids[i].toLongLong() != ids[i - 1].toLongLong() + 1 ? 1 : 0;
    EXPECT_LE(gaps + (ids.first() != QStringLiteral("1") ? 1 : 0), 1);
    // What was kept is what the sample holds.
    const QString sample = QStringLiteral(DORVEL_CHINOOK_DB);
    EXPECT_EQ(column(file, QStringLiteral("select Name from Track where TrackId = 3503")),
              column(sample, QStringLiteral("select Name from Track where TrackId = 3503")));
    for (const QString &table : {QStringLiteral("Album"), QStringLiteral("InvoiceLine"), QStringLiteral("PlaylistTrack")})
        EXPECT_EQ(value(file, QStringLiteral("select count(*) from ") + table),
                  value(sample, QStringLiteral("select count(*) from ") + table)) << table.toStdString();
    EXPECT_EQ(value(file, QStringLiteral("select count(*) from sqlite_master where type = 'index'")),
              value(sample, QStringLiteral("select count(*) from sqlite_master where type = 'index'")));

    // The damaged file is kept, byte for byte, and the report says where and what was lost.
    ASSERT_FALSE(report.DamagedCopy.isEmpty());
    EXPECT_TRUE(report.DamagedCopy.startsWith(file + QStringLiteral(".damaged-")));
    EXPECT_EQ(contents(report.DamagedCopy), damaged);
    EXPECT_TRUE(report.Message().contains(QStringLiteral("rows of Track could not be read"))) << report.Message().toStdString();
    EXPECT_TRUE(report.Message().contains(report.DamagedCopy));
    // No working files are left behind, and the rows found beyond the damage fill their pages
    // as appended rows do (read and written downwards, they left them half empty).
    EXPECT_EQ(others(file).size(), 2) << others(file).join(QLatin1Char(' ')).toStdString();
    EXPECT_LE(QFileInfo(file).size(), damaged.size());
}

TEST_F(RepairTest, ATruncatedCopyKeepsTheRowsBeforeTheCut)
{
    const QString file = damagedChinook(truncated);
    const QByteArray damaged = contents(file);
    const TRepairReport report = repair(file);
    ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
    EXPECT_EQ(value(file, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_GT(report.RowCount(), 1000);
    EXPECT_EQ(value(file, QStringLiteral("select count(*) from Artist")), QStringLiteral("275"));
    EXPECT_EQ(contents(report.DamagedCopy), damaged);
}

// Cut at this length, the Track table's pages hand rows back out of rowid order; the salvage
// once went back to rows it had taken and read them again without end.
TEST_F(RepairTest, ACutThatLeavesRowsOutOfOrderStillEnds)
{
    const QString file = damagedChinook([](QByteArray bytes) {
        bytes.truncate(382152);
        return bytes;
    });
    const QByteArray damaged = contents(file);
    TDatabaseRepair repair(file);
    // The salvage asks every 256 rows and at every probe; far more questions than the file
    // has rows means it reads rows again, and the repair is stopped.
    int questions = 0;
    repair.SetCancel([&questions] { return ++questions > 5000; });
    const TRepairReport report = repair.Run();
    EXPECT_LE(questions, 5000) << "the salvage read rows again and again";
    ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
    EXPECT_EQ(value(file, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(contents(report.DamagedCopy), damaged);
}

TEST_F(RepairTest, TwoRepairsInARowKeepBothDamagedFiles)
{
    const QString file = damagedChinook([](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); });
    const QByteArray first = contents(file);
    // The same time stamp twice: the second repair must not take the first one's name.
    const TRepairReport once = repair(file, QStringLiteral("20260101-120000"));
    ASSERT_TRUE(once.Repaired) << once.Message().toStdString();
    const QByteArray second = contents(file);
    const TRepairReport twice = repair(file, QStringLiteral("20260101-120000"), TDatabaseRepair::FindShell(), true);
    ASSERT_TRUE(twice.Repaired) << twice.Message().toStdString();
    EXPECT_NE(once.DamagedCopy, twice.DamagedCopy);
    EXPECT_EQ(contents(once.DamagedCopy), first);
    EXPECT_EQ(contents(twice.DamagedCopy), second);
}

// A table without rowid cannot be probed by rowid: it is read from both ends of its key, so
// only the rows of the damaged page are lost.
TEST_F(RepairTest, ATableWithoutRowidIsReadFromBothEnds)
{
    const QString file = place(QStringLiteral("keys.db"));
    const QString table = QStringLiteral("\"odd \"\"name\"");
    value(file, QStringLiteral("create table %1(k text primary key, v) without rowid").arg(table));
    value(file, QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000) "
                               "insert into %1 select printf('key%08d', x), randomblob(60) from c").arg(table));
    writeContents(file, damagePageHolding(contents(file), "key00010000"));
    const TRepairReport report = repair(file);
    ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
    ASSERT_TRUE(report.Salvaged);
    EXPECT_EQ(value(file, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    const int rows = value(file, QStringLiteral("select count(*) from %1").arg(table)).toInt();
    EXPECT_GT(rows, 19800);
    EXPECT_LT(rows, 20000);
    EXPECT_EQ(value(file, QStringLiteral("select max(k) from %1").arg(table)), QStringLiteral("key00020000"));
}

// Four rows to a page (rows of about 900 bytes); the pages of rows 101-200 and 205-400 are
// overwritten, the one of rows 201-204 between them is not. Probing forward from row 101 in
// doubling steps lands in the holes on both sides of it; the salvage must still find it.
TEST_F(RepairTest, AReadablePageBetweenTwoHolesIsFound)
{
    const QString file = place(QStringLiteral("holes.db"));
    value(file, QStringLiteral("create table t(id integer primary key, pad text)"));
    value(file, QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 400) "
                               "insert into t select x, printf('row%05d-', x) || substr(hex(zeroblob(450)), 1, 900) from c"));
    QByteArray bytes = contents(file);
    auto pageOf = [&bytes](int row) { return bytes.indexOf(QStringLiteral("row%1-").arg(row, 5, 10, QLatin1Char('0')).toLatin1()) / pageSize(bytes); };
    // The layout the test relies on: rows 201-204 alone on their page.
    ASSERT_EQ(pageOf(201), pageOf(204));
    ASSERT_NE(pageOf(200), pageOf(201));
    ASSERT_NE(pageOf(204), pageOf(205));
    for (int row = 101; row <= 400; ++row) {
        const QByteArray marker = QStringLiteral("row%1-").arg(row, 5, 10, QLatin1Char('0')).toLatin1();
        if ((row < 201 || row > 204) && bytes.contains(marker))
            bytes = damagePageHolding(bytes, marker);
    }
    writeContents(file, bytes);
    QStringList readable;
    for (int row = 1; row <= 100; ++row)
        readable << QString::number(row);
    readable << QStringLiteral("201") << QStringLiteral("202") << QStringLiteral("203") << QStringLiteral("204");
    ASSERT_EQ(column(file, QStringLiteral("select id from t where id between 201 and 204")), readable.mid(100));

    const TRepairReport report = repair(file);
    ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
    EXPECT_EQ(column(file, QStringLiteral("select id from t order by id")), readable);
    EXPECT_TRUE(report.Message().contains(QStringLiteral("some rows of t could not be read"))) << report.Message().toStdString();
}

// What the dump leaves out is carried over, whichever way the file was rebuilt.
TEST_F(RepairTest, TheFileKeepsItsVersionsAndWALMode)
{
    const QList<std::pair<const char *, std::function<QByteArray(QByteArray)>>> cases{
        {"through the shell", [](QByteArray bytes) { return bytes; }},
        {"salvaged", [](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); }},
    };
    for (const auto &[name, damage] : cases) {
        SCOPED_TRACE(name);
        const QString file = damagedChinook(damage, QString::fromLatin1(name) + QStringLiteral(".db"));
        ASSERT_EQ(value(file, QStringLiteral("pragma journal_mode=wal")), QStringLiteral("wal"));
        value(file, QStringLiteral("pragma user_version=7"));
        value(file, QStringLiteral("pragma application_id=42"));
        const TRepairReport report = rebuild(file);
        ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
        EXPECT_EQ(value(file, QStringLiteral("pragma user_version")), QStringLiteral("7"));
        EXPECT_EQ(value(file, QStringLiteral("pragma application_id")), QStringLiteral("42"));
        EXPECT_EQ(value(file, QStringLiteral("pragma journal_mode")), QStringLiteral("wal"));
    }
}

// The salvage keeps the damaged file's AUTOINCREMENT counters: one row per table, not lowered
// to the highest key that survived.
TEST_F(RepairTest, TheSalvageKeepsTheAutoincrementCounters)
{
    const QString file = damagedChinook([](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); });
    value(file, QStringLiteral("create table notes(id integer primary key autoincrement, note text)"));
    for (int i = 0; i < 5; ++i)
        value(file, QStringLiteral("insert into notes(note) values('n')"));
    value(file, QStringLiteral("delete from notes where id > 3"));
    const TRepairReport report = repair(file);
    ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
    ASSERT_TRUE(report.Salvaged);
    EXPECT_EQ(column(file, QStringLiteral("select name || '=' || seq from sqlite_sequence")), QStringList{QStringLiteral("notes=5")});
}

TEST_F(RepairTest, TheJournalOrWALGoesWithTheDamagedFile)
{
    struct Case {
        const char *name;
        QByteArray statements;
        const char *companion;
        const char *genre; // the name of genre 1 as the file holds it with its companion
    };
    const QList<Case> cases{
        // Pages are spilled into the file before the transaction ends: only the journal undoes them.
        {"hot journal", "pragma cache_size=2; begin; update Track set Name = 'changed'; update Genre set Name = 'changed';",
         "-journal", "Rock"},
        {"WAL", "pragma journal_mode=wal; pragma wal_autocheckpoint=0; update Genre set Name = 'changed' where GenreId = 1;",
         "-wal", "changed"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString file = damagedChinook([](QByteArray bytes) { return bytes; }, QString::fromLatin1(test.name) + QStringLiteral(".db"));
        interruptedShell(file, test.statements);
        const QString companion = file + QLatin1String(test.companion);
        ASSERT_TRUE(QFile::exists(companion));
        const QByteArray before = contents(file);
        const QByteArray companionBefore = contents(companion);

        const TRepairReport report = rebuild(file);
        ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
        EXPECT_EQ(value(file, QStringLiteral("select Name from Genre where GenreId = 1")), QLatin1String(test.genre));
        EXPECT_EQ(value(file, QStringLiteral("select count(*) from Track where Name = 'changed'")), QStringLiteral("0"));
        // Nothing is left beside the rebuilt file to be played into it; the damaged file keeps its own.
        EXPECT_FALSE(QFile::exists(companion));
        EXPECT_EQ(contents(report.DamagedCopy), before);
        EXPECT_EQ(contents(report.DamagedCopy + QLatin1String(test.companion)), companionBefore);
    }
}

// Another program writes to the file while it is repaired: its write must fail, or be in the
// repaired file; it must never land in the damaged copy that is put aside.
TEST_F(RepairTest, AWriteDuringTheRepairFailsOrIsKept)
{
    struct Case {
        const char *name;
        const char *mode;    // the file's journal mode
        const char *timeout; // how long the writer waits for a lock, in ms
    };
    const QList<Case> cases{
        {"rollback journal, writer does not wait", "delete", "0"},
        {"rollback journal, writer waits for the repair", "delete", "60000"},
        {"WAL, writer does not wait", "wal", "0"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString file = damagedChinook([](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); },
                                            QString::fromLatin1(test.name) + QStringLiteral(".db"));
        value(file, QStringLiteral("pragma journal_mode=%1").arg(QLatin1String(test.mode)));
        const QByteArray before = contents(file);
        TDatabaseRepair repair(file);
        QProcess writer;
        bool started = false;
        // Once the file is being dumped.
        repair.SetProgress([&](int percent, const QString &) {
            if (percent < 10 || started)
                return;
            started = true;
            writer.start(TDatabaseRepair::FindShell(),
                         {QStringLiteral("-batch"), QStringLiteral("-init"), QStringLiteral("/dev/null"), QStringLiteral("-cmd"),
                          QStringLiteral(".timeout %1").arg(QLatin1String(test.timeout)), file,
                          QStringLiteral("insert into Genre(Name) values('written during the repair')")});
            writer.waitForStarted();
            if (QLatin1String(test.timeout) == QLatin1String("0"))
                writer.waitForFinished();
        });
        const TRepairReport report = repair.Run();
        ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
        ASSERT_TRUE(started);
        ASSERT_TRUE(writer.waitForFinished(90000) || writer.state() == QProcess::NotRunning);
        const bool written = writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
        if (written)
            EXPECT_EQ(value(file, QStringLiteral("select count(*) from Genre where Name = 'written during the repair'")), QStringLiteral("1"))
                << "the write was reported done and is not in the repaired file";
        else
            EXPECT_FALSE(QString::fromUtf8(writer.readAllStandardError()).isEmpty()) << "a failed write says why";
        EXPECT_EQ(contents(report.DamagedCopy), before) << "the damaged copy was written to";
    }
}

// A repair killed outright leaves its working folder (a copy of the whole file) behind; the next
// repair of that file removes it, and nothing else.
TEST_F(RepairTest, AWorkingFolderLeftByAKilledRepairIsRemoved)
{
    const QString file = damagedChinook([](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); },
                                        QStringLiteral("left.db"));
    const QString folder = QFileInfo(file).absolutePath();
    const QString left = folder + QStringLiteral("/.left.db.repair-Ab3xY9");
    ASSERT_TRUE(QDir().mkpath(left));
    writeContents(left + QStringLiteral("/damaged.db"), contents(file));
    // Not a working folder of this file: another file's, a name that does not fit, a plain file.
    const QStringList kept{QStringLiteral(".other.db.repair-Ab3xY9"), QStringLiteral(".left.db.repair-notes"),
                           QStringLiteral(".left.db.repair-Zz9xY8.txt")};
    QDir().mkpath(folder + QStringLiteral("/") + kept[0]);
    QDir().mkpath(folder + QStringLiteral("/") + kept[1]);
    writeContents(folder + QStringLiteral("/") + kept[2], "x");

    const TRepairReport report = repair(file);
    ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(left));
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/") + name)) << name.toStdString();
}

struct FailureCase {
    const char *name;
    std::function<void(const QString &file)> arrange;
    std::function<void(const QString &file)> undo;
    QString shell;
    const char *cause;
};

TEST_F(RepairTest, AFailureNamesItsCauseAndLeavesTheFileAsItWas)
{
    const QString none = QStringLiteral("/nonexistent/sqlite3");
    const QString shell = TDatabaseRepair::FindShell();
    ASSERT_FALSE(shell.isEmpty()) << "the test needs the sqlite3 shell";
    auto nothing = [](const QString &) {};
    // Another program that ran the statements on the file and keeps it open.
    std::unique_ptr<QProcess> locker;
    auto keepOpen = [&locker, &shell](const QString &file, const QByteArray &statements) {
        locker = std::make_unique<QProcess>();
        locker->start(shell, {QStringLiteral("-batch"), QStringLiteral("-init"), QStringLiteral("/dev/null"), file});
        locker->write(statements + "\nselect 'ready';\n");
        QByteArray out;
        while (!out.contains("ready") && locker->waitForReadyRead(30000))
            out += locker->readAllStandardOutput();
        EXPECT_TRUE(out.contains("ready"));
    };
    // In the middle of a write transaction.
    auto lock = [&keepOpen](const QString &file) { keepOpen(file, "begin exclusive;"); };
    auto unlock = [&locker](const QString &) {
        locker->kill();
        locker->waitForFinished();
        locker.reset();
    };
    const QList<FailureCase> cases{
        {"read-only file", [](const QString &file) { QFile(file).setPermissions(QFile::ReadOwner); },
         [](const QString &file) { QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner); }, shell,
         "is read-only"},
        {"missing shell", nothing, nothing, none, "shell \"sqlite3\" was not found"},
        {"locked file", lock, unlock, shell, "is locked by another program"},
        {"not a database", [](const QString &file) { writeContents(file, QByteArray(8192, 'x')); }, nothing, shell,
         "nothing in the file could be read"},
        {"open in WAL mode by another program",
         [&keepOpen](const QString &file) {
             value(file, QStringLiteral("pragma journal_mode=wal"));
             keepOpen(file, "select count(*) from Genre;");
         },
         unlock, shell, "is locked by another program"},
        // Columns take every name of the rowid: the rows could not keep their rowids.
        {"rowids hidden by columns",
         [](const QString &file) {
             value(file, QStringLiteral("create table hidden(rowid, _rowid_, oid)"));
             value(file, QStringLiteral("insert into hidden values(1, 2, 3)"));
         },
         nothing, shell, "which hide its row ids"},
    };
    for (const FailureCase &failure : cases) {
        SCOPED_TRACE(failure.name);
        const QString file = damagedChinook([](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); },
                                            QString::fromLatin1(failure.name) + QStringLiteral(".db"));
        const QStringList filesBefore = others(file);
        failure.arrange(file);
        const QByteArray before = contents(file);
        const TRepairReport report = repair(file, QString(), failure.shell);
        failure.undo(file);
        for (const char *companion : {"-journal", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(companion));
        EXPECT_FALSE(report.Repaired);
        EXPECT_TRUE(report.Message().contains(QLatin1String(failure.cause))) << report.Message().toStdString();
        EXPECT_TRUE(report.Message().contains(QStringLiteral("The file was left as it was.")));
        EXPECT_EQ(contents(file), before);
        EXPECT_EQ(others(file), filesBefore);
        QFile::remove(file);
    }
}

TEST_F(RepairTest, CancellingLeavesTheFileAsItWas)
{
    const QString file = damagedChinook([](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); });
    const QByteArray before = contents(file);
    // Cancelled once the salvage has begun.
    TDatabaseRepair repair(file);
    bool salvaging = false;
    repair.SetProgress([&salvaging](int percent, const QString &) { salvaging = salvaging || percent >= 60; });
    repair.SetCancel([&salvaging] { return salvaging; });
    const TRepairReport report = repair.Run();
    EXPECT_FALSE(report.Repaired);
    EXPECT_TRUE(report.Message().contains(QStringLiteral("cancelled"))) << report.Message().toStdString();
    EXPECT_EQ(contents(file), before);
    EXPECT_EQ(others(file).size(), 1) << others(file).join(QLatin1Char(' ')).toStdString();
}

// After repairing an attached database, attaching the file again lists it under its name.
TEST_F(RepairTest, ARepairedAttachedDatabaseIsListedAgain)
{
    const QString main = copyChinook(QStringLiteral("main.sqlite"));
    const QString other = damagedChinook([](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); },
                                         QStringLiteral("other ü.sqlite"));
    ASSERT_EQ(dm->AttachDatabase(main), 0);
    ASSERT_EQ(dm->AttachDatabase(other), 0);
    ASSERT_EQ(dm->DatabaseCount(), 2u);
    ASSERT_EQ(dm->DetachDatabase(1), 0);
    const TRepairReport report = repair(other);
    ASSERT_TRUE(report.Repaired) << report.Message().toStdString();
    ASSERT_EQ(dm->AttachDatabase(other), 0);
    ASSERT_EQ(dm->DatabaseCount(), 2u);
    EXPECT_EQ(QFileInfo(dm->GetDatabase(1).FileName).canonicalFilePath(), QFileInfo(other).canonicalFilePath());
    db::NameValueList tables;
    dm->GetTableNamesEx(1, tables);
    EXPECT_EQ(tables.size(), 11);
}

} // namespace
} // namespace dorvel::tools::test
