// Damaged databases: copies of the sample database damaged in the ways files get damaged
// (see damaged_copies.h), each driven through the data layer (open, object lists with
// counts, properties, integrity check, a select on every table) and then through the repair.
// Each copy runs in a child process: a crash is a signal, a hang is a child still running
// after 10 seconds. Nothing but the repair may change the damaged file's bytes, and the repair
// keeps them under the damaged copy's name.
#include "damaged_copies.h"
#include "database_files.h"
#include "database_repair.h"
#include "dm_dorv_main.h"
#include "sqlite_api.h"
#include "sqlite_library.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace dorvel::tools {
namespace {

using namespace dorvel::tools::test;

// What the child found, written to the parent through a pipe.
QByteArray DriveDataLayer(const QString &database, const QString &dataFolder)
{
    QStringList out;
    db::Tdm_dorv_Main dm(dataFolder);
    if (!dm.EngineReady())
        return "engine not ready";
    // What every way of opening a file in the program asks first: opening never creates one.
    const QString missing = workspace::MissingDatabaseText(database);
    if (!missing.isEmpty())
        return QStringLiteral("open failed: %1").arg(missing).toUtf8();
    const int rc = dm.AttachDatabase(database);
    if (rc != 0) {
        const QString message = db::ResultCodeText(rc) + QStringLiteral(" ") + db::LastErrorText();
        return QStringLiteral("open failed: %1").arg(message.trimmed()).toUtf8();
    }
    sqlite3 *connection = dm.Connection();
    for (unsigned d = 0; d < dm.DatabaseCount(); ++d) {
        db::NameValueList tables, views, triggers;
        dm.GetTableNamesEx(int(d), tables);
        dm.GetViewNamesEx(int(d), views);
        dm.GetTriggerNamesEx(int(d), triggers);
        (void)dm.GetDDL(int(d));
        const QString schema = dm.GetDatabase(int(d)).Name;
        out << QStringLiteral("%1: %2 tables, %3 views").arg(schema).arg(tables.size()).arg(views.size());
        const QStringList integrity = db::IntegrityCheck(connection, schema);
        out << QStringLiteral("integrity: %1").arg(integrity.value(0));
        int readable = 0;
        for (const db::NameValueItem &table : tables) {
            db::TSQLiteFieldInfo fields;
            db::TSQLiteIndexInfo indexes;
            db::TSQLiteFKInfo keys;
            db::GetTableFields(connection, schema, table.name, fields);
            db::GetTableIndexes(connection, table.name, indexes, schema);
            db::GetTableForeignKeys(connection, table.name, keys, schema);
            (void)dm.GetObjectDDL(int(d), db::otTable, table.name);
            sqlite3_stmt *stmt = nullptr;
            if (db::PrepareSQL(connection, QStringLiteral("select rowid,* from %1").arg(dm.GetTableName(int(d), table.name)), stmt)) {
                TTableRows rows;
                std::vector<bool> sizeOnly(std::size_t(db::SQLite().sqlite3_column_count(stmt)), false);
                if (rows.Read(stmt, sizeOnly))
                    ++readable;
                db::FinalizeSQL(stmt);
            }
        }
        out << QStringLiteral("tables read whole: %1").arg(readable);
    }
    dm.DetachAll();
    return out.join(QStringLiteral("; ")).toUtf8();
}

// "dorvel --repair" on the file, as a user runs it: its exit code and output, "crash" or "hang".
QByteArray RunRepair(const QString &database, const QString &outputFile)
{
    QByteArray output;
    const int code = RunProgram(DORVEL_PROGRAM, {"--repair", QFile::encodeName(database)}, {}, outputFile, output);
    if (code == -1)
        return "hang";
    const QByteArray text = output.simplified().left(200);
    if (code < 0 || code > 1)
        return "crash (exit " + QByteArray::number(code) + ") " + text;
    if (code == 0 && text.startsWith("No damage was found"))
        return "intact: " + text;
    return (code == 0 ? "repaired: " : "not repaired: ") + text;
}

// Runs work in a child process; "crash", "hang" or the child's text.
QByteArray InChild(const std::function<QByteArray()> &work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const QByteArray text = work();
        qsizetype done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.constData() + done, std::size_t(text.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        _exit(0);
    }
    close(fds[1]);
    // The child may write more than a pipe holds: read while waiting.
    QByteArray text;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, n);
    });
    const int status = WaitWithLimit(child);
    reader.join();
    const bool hung = status == -1;
    close(fds[0]);
    if (hung)
        return "hang";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "crash (status " + QByteArray::number(status) + ")";
    return text;
}

class DamagedDatabaseTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDatabaseTest, NoCrashNoHangAClearMessageAndTheBytesKept)
{
    const QByteArray original = ReadAll(QStringLiteral(DORVEL_CHINOOK_DB));
    ASSERT_GT(original.size(), 100) << DORVEL_CHINOOK_DB;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dataFolder = folder.path() + QStringLiteral("/data");
    QDir().mkpath(dataFolder);
    int copies = 0;
    for (int index = 0; index < kDamagedCopies; ++index) {
        if (DamageOf(index) != GetParam())
            continue;
        ++copies;
        const DamagedCopy copy = MakeCopy(original, index, folder.path());
        SCOPED_TRACE(copy.database.toStdString());

        const QByteArray found = InChild([&] { return DriveDataLayer(copy.database, dataFolder); });
        EXPECT_FALSE(found.startsWith("crash") || found == "hang") << found.constData();
        EXPECT_FALSE(found.isEmpty());
        if (found.startsWith("open failed")) {
            EXPECT_GT(found.size(), qsizetype(strlen("open failed: "))) << "a failure says why";
        }
        EXPECT_EQ(ReadAll(copy.checked), copy.bytes) << "the data layer changed the damaged file";
        if (copy.database != copy.checked) {
            EXPECT_FALSE(QFileInfo::exists(copy.database)) << "opening made a database for a lone WAL";
        }
        std::printf("copy %d (%s): %s\n", index, DamageName(copy.damage), found.constData());

        if (copy.damage == Damage::WalWithoutDatabase)
            continue;  // nothing to repair: there is no database
        const QByteArray repaired = RunRepair(copy.database, folder.path() + QStringLiteral("/repair.txt"));
        EXPECT_FALSE(repaired.startsWith("crash") || repaired == "hang") << repaired.constData();
        if (repaired.startsWith("repaired")) {
            // The damaged file is kept beside the rebuilt one under a name of its own.
            const QString stem = QFileInfo(copy.database).completeBaseName();
            bool kept = false;
            for (const QFileInfo &entry : QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
                const QString name = entry.fileName();
                if (name.startsWith(stem) && !name.at(stem.size()).isDigit() && entry.filePath() != copy.database)
                    kept = kept || ReadAll(entry.filePath()) == copy.bytes;
            }
            EXPECT_TRUE(kept) << "the repair lost the damaged file";
        } else if (repaired.startsWith("intact")) {
            EXPECT_EQ(ReadAll(copy.database), copy.bytes) << "a file found intact was changed";
        } else {
            EXPECT_EQ(ReadAll(copy.database), copy.bytes) << "a failed repair changed the file";
        }
        std::printf("  repair: %s\n", repaired.constData());
    }
    EXPECT_GT(copies, 0);
}

std::string CaseName(const ::testing::TestParamInfo<Damage> &info)
{
    return DamageCaseName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Copies, DamagedDatabaseTest,
                         ::testing::Values(Damage::Pages, Damage::Truncated, Damage::HeaderByte, Damage::Empty,
                                           Damage::WalWithoutDatabase, Damage::SchemaPages),
                         CaseName);

} // namespace
} // namespace dorvel::tools
