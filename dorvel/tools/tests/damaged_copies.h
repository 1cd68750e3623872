// Damaged copies of the sample database, made with a fixed seed in the ways files get damaged
// (pages overwritten, cut short, a flipped header byte, an empty file, a WAL whose database is
// gone), and the child processes that drive Dorvel through them: a crash is a signal, a hang a
// child that made no progress for 10 seconds.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>

namespace dorvel::tools::test {

inline constexpr int kDamagedCopies = 100;

enum class Damage { Pages, Truncated, HeaderByte, Empty, WalWithoutDatabase, SchemaPages, Count };

const char *DamageName(Damage damage);
// The kind of damage of copy number index.
Damage DamageOf(int index);
// A name for the test case of a kind of damage.
const char *DamageCaseName(Damage damage);

QByteArray ReadAll(const QString &path);
bool WriteAll(const QString &path, const QByteArray &bytes);

// A damaged copy: the path Dorvel is given, the file whose bytes must not change (the WAL for
// a WAL without its database) and those bytes.
struct DamagedCopy {
    Damage damage;
    QString database;
    QString checked;
    QByteArray bytes;
};

// Writes damaged copy number index of original into folder; the same index gives the same bytes.
DamagedCopy MakeCopy(const QByteArray &original, int index, const QString &folder);

// Waits for the child; -1 (the child killed) when progress() has not changed for 10 seconds.
// Without progress the whole run may take 10 seconds. Otherwise the child's wait status.
int WaitWithLimit(pid_t child, const std::function<qint64()> &progress = {});

// Runs program with arguments (no shell) and extra environment entries ("NAME=value"), its
// output and errors into outputFile; any new output counts as progress. Its exit code, or -1
// for a hang and -2 for a crash (a signal); output holds the output read back.
int RunProgram(const QByteArray &program, const QList<QByteArray> &arguments, const QList<QByteArray> &environment,
               const QString &outputFile, QByteArray &output);

} // namespace dorvel::tools::test
