// "dorvel --repair FILE" as a child process: the report on standard output, the exit codes, and
// what a repair that is asked to end (SIGTERM, SIGHUP) leaves behind.
#include "repair_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>

namespace dorvel::tools::test {
namespace {

class RepairCommandTest : public RepairTest {
protected:
    using Outcome = TProgramOutcome;
    Outcome dorvel(const QStringList &arguments) const
    {
        return runProgram(QStringLiteral(DORVEL_PROGRAM), arguments, QByteArray(), 60000);
    }
};

TEST_F(RepairCommandTest, RepairsPrintsTheReportAndExitsWithItsCode)
{
    const QString file = damagedChinook([](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); });
    const Outcome repaired = dorvel({QStringLiteral("--repair"), file});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err.toStdString();
    EXPECT_TRUE(repaired.out.startsWith(QStringLiteral("Database repaired.\n"))) << repaired.out.toStdString();
    EXPECT_TRUE(repaired.out.contains(file + QStringLiteral(".damaged-")));
    EXPECT_EQ(value(file, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));

    // The repaired file is sound: a second repair leaves it as it is, and that is no failure.
    const QByteArray sound = contents(file);
    const QStringList filesBefore = others(file);
    const Outcome again = dorvel({QStringLiteral("--repair"), file});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith(QStringLiteral("No damage was found"))) << again.out.toStdString();
    EXPECT_EQ(contents(file), sound);
    EXPECT_EQ(others(file), filesBefore);

    QFile(file).setPermissions(QFile::ReadOwner);
    const QByteArray before = contents(file);
    const Outcome failed = dorvel({QStringLiteral("--repair"), file});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("is read-only"))) << failed.err.toStdString();
    EXPECT_EQ(contents(file), before);

    for (const QStringList &bad : {QStringList{QStringLiteral("--repair")},
                                   QStringList{QStringLiteral("--repair"), file, file},
                                   QStringList{QStringLiteral("--repair"), QStringLiteral("--fast"), file}}) {
        const Outcome usage = dorvel(bad);
        EXPECT_EQ(usage.exitCode, 2) << bad.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(usage.err.contains(QStringLiteral("Usage: dorvel --repair FILE")));
    }
}

// A repair asked to end stops like a cancelled one: the file as it was, no working folder (a copy
// of the whole file) left beside it. The shell on the search path is one that never finishes,
// so the signal always finds the repair running.
TEST_F(RepairCommandTest, ARepairAskedToEndCleansUp)
{
    const QString shells = path(QStringLiteral("slow shell"));
    ASSERT_TRUE(QDir().mkpath(shells));
    writeContents(shells + QStringLiteral("/sqlite3"), "#!/bin/sh\nexec sleep 120\n");
    QFile(shells + QStringLiteral("/sqlite3")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        const QString file = damagedChinook([](QByteArray bytes) { return damagePageHolding(bytes, "Princess of the Dawn"); },
                                            QStringLiteral("ended %1.db").arg(signal));
        const QByteArray before = contents(file);
        const QStringList filesBefore = others(file);

        QProcess repair;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), folder.path());
        environment.insert(QStringLiteral("PATH"), shells + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        repair.setProcessEnvironment(environment);
        repair.start(QStringLiteral(DORVEL_PROGRAM), {QStringLiteral("--repair"), file});
        ASSERT_TRUE(repair.waitForStarted());
        // The working folder is there once the file has been copied.
        QElapsedTimer waited;
        waited.start();
        while (others(file).size() == filesBefore.size() && waited.elapsed() < 30000 && repair.state() == QProcess::Running)
            QThread::msleep(10);
        ASSERT_GT(others(file).size(), filesBefore.size()) << repair.readAllStandardError().toStdString();
        ::kill(pid_t(repair.processId()), signal);
        ASSERT_TRUE(repair.waitForFinished(30000));

        EXPECT_EQ(repair.exitStatus(), QProcess::NormalExit) << "the signal ended the program on the spot";
        EXPECT_EQ(repair.exitCode(), 1);
        EXPECT_TRUE(repair.readAllStandardError().contains("cancelled"));
        EXPECT_EQ(others(file), filesBefore);
        EXPECT_EQ(contents(file), before);
    }
}

} // namespace
} // namespace dorvel::tools::test
