// "dorvel --repair FILE" as a child process: the report on standard output, the exit codes.
#include "repair_test_support.h"

#include <QFile>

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

} // namespace
} // namespace dorvel::tools::test
