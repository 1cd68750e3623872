// Shared helpers of the repair tests.
#include "repair_test_support.h"

#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace dorvel::tools::test {

// The whole file as bytes, or the text <unreadable> when it cannot be opened.
QByteArray contents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces the file's contents. A failed open or a short write fails the test and returns from
// this helper only.
void writeContents(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

int pageSize(const QByteArray &bytes)
{
    // The page size is the big-endian 16-bit number at offset 16 of the SQLite header, where 1
    // stands for 65536: the bytes 0x20 0x00 give 8192.
    const int size = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    return size == 1 ? 65536 : size;
}

// Overwrites the whole page holding the first occurrence of text with 0xA5 bytes. At offset 20000
// with 8192-byte pages that is page 2, bytes 16384 to 24575. When text is absent the test fails
// and the bytes come back unchanged.
QByteArray damagePageHolding(QByteArray bytes, const QByteArray &text)
{
    const qsizetype at = bytes.indexOf(text);
    EXPECT_GE(at, 0) << text.constData();
    if (at < 0)
        return bytes;
    const int size = pageSize(bytes);
    const qsizetype page = at / size;
    for (qsizetype i = page * size; i < (page + 1) * size; ++i)
        bytes[i] = char(0xA5);
    return bytes;
}

QByteArray truncated(QByteArray bytes)
{
    const int size = pageSize(bytes);
    // Keeps the first half of the whole pages, rounded down: 7 pages of 4096 bytes (28672) become
    // 28672/4096/2 = 3 pages, or 12288 bytes.
    bytes.truncate(bytes.size() / size / 2 * size);
    return bytes;
}

// Renders each row as one line of column values joined by |, each tagged with its storage class,
// so rows compare exactly. A failed open gives the single line <cannot open>, and a failed prepare
// gives one <error: ...> line.
QStringList exactRows(const QString &fileName, const QString &sql)
{
    const auto &api = db::SQLite();
    sqlite3 *connection = nullptr;
    QStringList rows;
    if (db::OpenDatabase(fileName, connection) != SQLITE_OK) {
        rows << QStringLiteral("<cannot open>");
        return rows;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (api.sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        rows << QStringLiteral("<error: %1>").arg(QString::fromUtf8(api.sqlite3_errmsg(connection)));
        db::CloseDatabase(connection);
        return rows;
    }
    int step;
    while ((step = api.sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList values;
        for (int column = 0; column < api.sqlite3_column_count(stmt); ++column) {
            switch (api.sqlite3_column_type(stmt, column)) {
            case SQLITE_INTEGER:
                values << QStringLiteral("integer:%1").arg(api.sqlite3_column_int64(stmt, column));
                break;
            // A real is shown as the hex of its eight bytes in memory, so 5e-324 is not confused
            // with 0, and -0.0 differs from 0.0.
            case SQLITE_FLOAT: {
                const double real = api.sqlite3_column_double(stmt, column);
                QByteArray bytes(sizeof real, '\0');
                std::memcpy(bytes.data(), &real, sizeof real);
                values << QStringLiteral("real:") + QString::fromLatin1(bytes.toHex());
                break;
            }
            case SQLITE_TEXT:
            // Text and BLOB are both read as raw bytes and hex-encoded, so a NUL inside a text or
            // invalid UTF-8 survives the comparison.
            case SQLITE_BLOB: {
                const bool isText = api.sqlite3_column_type(stmt, column) == SQLITE_TEXT;
                const auto *data = static_cast<const char *>(api.sqlite3_column_blob(stmt, column));
                const QByteArray bytes(data ? data : "", api.sqlite3_column_bytes(stmt, column));
                values << (isText ? QStringLiteral("text:") : QStringLiteral("blob:")) + QString::fromLatin1(bytes.toHex());
                break;
            }
            default:
                values << QStringLiteral("null");
            }
        }
        rows << values.join(QLatin1Char('|'));
    }
    // An error while stepping is added after the rows already read.
    if (step != SQLITE_DONE)
        rows << QStringLiteral("<error: %1>").arg(QString::fromUtf8(api.sqlite3_errmsg(connection)));
    api.sqlite3_finalize(stmt);
    db::CloseDatabase(connection);
    return rows;
}

QString RepairTest::place(const QString &name) const
{
    // Every test file lives in a folder whose name has non-ASCII letters and a blank, made on
    // first use.
    const QString sub = path(QStringLiteral("Räume mit Leerzeichen"));
    QDir().mkpath(sub);
    return sub + QLatin1Char('/') + name;
}

QString RepairTest::damagedChinook(const std::function<QByteArray(QByteArray)> &damage, const QString &name) const
{
    const QString target = place(name);
    writeContents(target, damage(contents(QStringLiteral(DORVEL_CHINOOK_DB))));
    // Leaves the copy readable and writable by its owner only.
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

QStringList RepairTest::others(const QString &fileName)
{
    QFileInfo info(fileName);
    // Every entry beside the file, hidden ones included. Tests compare this list before and after
    // to see whether anything was left behind.
    return QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TRepairReport RepairTest::repair(const QString &fileName, const QString &stamp, const QString &shell, bool rebuildIntact)
{
    // The timestamp and the rebuild-intact flag are set before Run.
    TDatabaseRepair repair(fileName, shell);
    repair.SetTimeStamp(stamp);
    repair.SetRebuildIntact(rebuildIntact);
    return repair.Run();
}

QString RepairTest::value(const QString &fileName, const QString &sql)
{
    sqlite3 *connection = nullptr;
    db::OpenDatabase(fileName, connection);
    const QString text = db::QueryValue(connection, sql).toText();
    db::CloseDatabase(connection);
    return text;
}

QStringList RepairTest::column(const QString &fileName, const QString &sql)
{
    sqlite3 *connection = nullptr;
    db::OpenDatabase(fileName, connection);
    db::QueryList list;
    db::QueryToList(connection, sql, list, QString());
    db::CloseDatabase(connection);
    return db::Texts(list);
}

} // namespace dorvel::tools::test
