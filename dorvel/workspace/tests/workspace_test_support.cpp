// Shared helpers of the workspace tests.
#include "workspace_test_support.h"
#include "sample_database.h"

#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace dorvel::workspace::test {

QString MaskedLine(const QString &line)
{
    // A number, optionally with a "." or "," decimal part, then a space and the unit "ms" or "s";
    // the unit is captured as group 2.
    static const QRegularExpression figure(QStringLiteral("\\d+([.,]\\d+)? (ms|s)\\b"));
    // Only result lines with one of these three markers carry timings; every other line is
    // returned unchanged.
    if (!line.contains(QLatin1String("Exec time: ")) && !line.contains(QLatin1String("Done: "))
        && !line.contains(QLatin1String("Stopped: ")))
        return line;
    QString masked = line;
    // Example: "Exec time: 12 ms / Fetch time: 1,5 s" becomes "Exec time: # ms / Fetch time: # s",
    // because \2 keeps the unit.
    masked.replace(figure, QStringLiteral("# \\2"));
    // An execution that passes one second on a loaded machine is written in seconds; the
    // tests compare the layout, not the speed.
    masked.replace(QLatin1String("Exec time: # s"), QLatin1String("Exec time: # ms"));
    return masked;
}

// Every line is masked separately, so a marker on one line never changes any other line.
QString Masked(const QStringList &lines)
{
    QStringList masked;
    for (const QString &line : lines)
        masked << MaskedLine(line);
    return masked.join(QLatin1Char('\n'));
}

void WorkspaceTest::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    // The folder must lie below the test's TMPDIR, never in the real home.
    ASSERT_TRUE(folder.path().startsWith(QDir::tempPath()));
    // The data module takes the folder path with a trailing "/", which dataFolder adds.
    dm = std::make_unique<db::Tdm_dorv_Main>(dataFolder());
    // The test stops here when the data module reports that its engine is not ready.
    ASSERT_TRUE(dm->EngineReady());
}

void WorkspaceTest::TearDown()
{
    // The data module is released in TearDown, while the fixture and its temporary folder still
    // exist.
    dm.reset();
}

QString WorkspaceTest::copyChinook(const QString &name) const
{
    return dorvel::test::copySampleDatabase(path(name));
}

void WorkspaceTest::exec(const QString &sql) const
{
    // A negative result is an engine error; EXPECT lets the test go on and reports the engine's
    // last error text.
    const int result = db::ExecSQL(dm->Connection(), sql);
    EXPECT_GE(result, 0) << db::LastErrorText().toStdString();
}

void ExecutorTest::SetUp()
{
    WorkspaceTest::SetUp();
    // The attach of main.db inside the test folder must return 0, or the test stops.
    ASSERT_EQ(dm->AttachDatabase(path(QStringLiteral("main.db"))), 0);
    history = std::make_unique<TSQLHistory>(*dm);
    buffer = std::make_unique<TResultBuffer>(1);
    // The executor holds the data module, buffer, history and settings, so it is created only
    // after all of them exist.
    executor = std::make_unique<TSQLExecutor>(*dm, *buffer, *history, settings);
}

void ExecutorTest::TearDown()
{
    // The executor refers to the other members, so it is released before the data module goes in
    // the base tear-down.
    executor.reset();
    WorkspaceTest::TearDown();
}

QString ExecutorTest::run(const QString &script)
{
    executor->Run(TSQLExecutor::ScriptToRun(QString(), script));
    // The buffer's lines with their timings masked, joined into one text for a comparison.
    return Masked(buffer->Lines());
}

WorkspaceTest::TProgramOutcome WorkspaceTest::runProgram(const QString &program, const QStringList &arguments,
                                                        const QByteArray &input, int timeoutMs) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_DATA_HOME point into the test folder, so the child program's settings and data
    // are written there.
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    // Closing the write channel gives the program end-of-input once input is written, so a program
    // that reads its standard input to the end can finish.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(timeoutMs));
    // A crash gives -1 instead of an exit code; standard output and standard error are decoded as
    // UTF-8.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace dorvel::workspace::test
