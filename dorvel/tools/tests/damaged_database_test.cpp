// Damaged databases: copies of the sample database damaged in the ways files get damaged
// (pages overwritten, cut short, a flipped header byte, an empty file, a WAL whose database is
// gone), made with a fixed seed, each driven through the data layer (open, object lists with
// counts, properties, integrity check, a select on every table) and then through the repair.
// Each copy runs in a child process: a crash is a signal, a hang is a child still running
// after 10 seconds. Nothing but the repair may change the damaged file's bytes, and the repair
// keeps them under the damaged copy's name.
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

#include <fcntl.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace dorvel::tools {
namespace {

constexpr int kCopies = 100;
constexpr auto kHangLimit = std::chrono::seconds(10);

enum class Damage { Pages, Truncated, HeaderByte, Empty, WalWithoutDatabase, SchemaPages, Count };

const char *DamageName(Damage damage)
{
    switch (damage) {
    case Damage::Pages: return "pages overwritten";
    case Damage::Truncated: return "truncated";
    case Damage::HeaderByte: return "header byte flipped";
    case Damage::Empty: return "zero-length";
    case Damage::WalWithoutDatabase: return "WAL without its database";
    case Damage::SchemaPages: return "schema pages overwritten";
    default: return "?";
    }
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The damaged copy number index; its file name, and the bytes of the file to check afterwards
// (the WAL for a WAL without database).
struct DamagedCopy {
    Damage damage;
    QString database;  // the path Dorvel is given
    QString checked;   // the file whose bytes must not change
    QByteArray bytes;
};

DamagedCopy MakeCopy(const QByteArray &original, int index, const QString &folder)
{
    std::mt19937 random(1000 + index);
    const auto damage = Damage(index % int(Damage::Count));
    DamagedCopy copy{damage, folder + QStringLiteral("/copy%1.sqlite").arg(index), {}, original};
    copy.checked = copy.database;
    const int pageSize = (uchar(original[16]) << 8 | uchar(original[17])) == 1 ? 65536
                                                                               : (uchar(original[16]) << 8 | uchar(original[17]));
    const int pages = int(original.size() / pageSize);
    auto overwritePage = [&](int page) {
        for (int i = 0; i < pageSize; ++i)
            copy.bytes[qsizetype(page) * pageSize + i] = char(random() & 0xFF);
    };
    switch (damage) {
    case Damage::Pages:
        for (int n = 1 + int(random() % 4); n > 0; --n)
            overwritePage(1 + int(random() % uint(pages - 1)));
        break;
    case Damage::SchemaPages:
        overwritePage(int(random() % 4));
        break;
    case Damage::Truncated:
        copy.bytes.truncate(qsizetype(random() % uint(original.size())));
        break;
    case Damage::HeaderByte:
        copy.bytes[qsizetype(random() % 100)] ^= char(1 << (random() % 8));
        break;
    case Damage::Empty:
        copy.bytes.clear();
        break;
    case Damage::WalWithoutDatabase: {
        // A WAL header and frames of real pages, beside a database that is not there.
        QByteArray wal(32, '\0');
        const quint32 magic = 0x377f0682;
        for (int i = 0; i < 4; ++i)
            wal[i] = char(magic >> (24 - 8 * i));
        wal[6] = char(0x2d);
        wal[7] = char(0xe2);
        wal[10] = char(pageSize >> 8);
        wal[11] = char(pageSize & 0xFF);
        for (int frame = 0; frame < 3; ++frame)
            wal += QByteArray(24, char(frame)) + original.mid(qsizetype(frame) * pageSize, pageSize);
        copy.bytes = wal;
        copy.checked = copy.database + QStringLiteral("-wal");
        break;
    }
    default:
        break;
    }
    WriteAll(copy.checked, copy.bytes);
    return copy;
}

// Waits for the child at most kHangLimit; its status, or -1 when it had to be killed.
int WaitWithLimit(pid_t child)
{
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > kHangLimit) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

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
    const QByteArray program = DORVEL_PROGRAM;
    const QByteArray file = QFile::encodeName(database);
    const QByteArray output = QFile::encodeName(outputFile);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(program.constData(), program.constData(), "--repair", file.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    const int status = WaitWithLimit(child);
    if (status == -1)
        return "hang";
    QByteArray text = ReadAll(outputFile).simplified().left(200);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return "crash (status " + QByteArray::number(status) + ") " + text;
    return (WEXITSTATUS(status) == 0 ? "repaired: " : "not repaired: ") + text;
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
    for (int index = 0; index < kCopies; ++index) {
        if (Damage(index % int(Damage::Count)) != GetParam())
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
        } else {
            EXPECT_EQ(ReadAll(copy.database), copy.bytes) << "a failed repair changed the file";
        }
        std::printf("  repair: %s\n", repaired.constData());
    }
    EXPECT_GT(copies, 0);
}

std::string CaseName(const ::testing::TestParamInfo<Damage> &info)
{
    static const char *const names[] = {"Pages", "Truncated", "HeaderByte", "Empty", "LoneWal", "SchemaPages"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Copies, DamagedDatabaseTest,
                         ::testing::Values(Damage::Pages, Damage::Truncated, Damage::HeaderByte, Damage::Empty,
                                           Damage::WalWithoutDatabase, Damage::SchemaPages),
                         CaseName);

} // namespace
} // namespace dorvel::tools
