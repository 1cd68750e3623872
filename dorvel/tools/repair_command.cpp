/*
 * Runs the repair from the command line. Main passes the arguments to ParseArguments. When they
 * name exactly one file beside --repair, Main hands that file to Run, which loads the SQLite
 * library, runs TDatabaseRepair with the caller's stop check and prints the report it returns. Bad
 * arguments print the error and then UsageText on the error stream and give ExitUsage. A report
 * that is neither repaired nor intact goes to the error stream with ExitFailed.
 */
#include "repair_command.h"

#include "database_repair.h"

#include "sqlite_library.h"

namespace dorvel::tools {

QString TRepairCommand::UsageText()
{
    return QStringLiteral("Usage: dorvel --repair FILE\n"
                          "  Rebuilds a damaged database file; the damaged file is kept beside it as\n"
                          "  FILE.damaged-<date>-<time>. A file without damage is left as it is.\n"
                          "  Exit code 0 when repaired or no damage was found, 1 when the repair\n"
                          "  failed (the file is left as it was), 2 for bad arguments.");
}

TRepairCommand::TParse TRepairCommand::ParseArguments(const QStringList &arguments, QString &fileName, QString &error)
{
    fileName.clear();
    error.clear();
    if (!IsRepair(arguments))
        return TParse::NotRepair;
    QStringList files;
    bool afterDashes = false;
    // Every argument is scanned, so "--repair a.db" and "a.db --repair" both parse. After "--", a
    // name starting with '-', and even "--repair" or a second "--", is taken as a file.
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--repair") && !afterDashes)
            continue;
        if (argument == QLatin1String("--") && !afterDashes) {
            afterDashes = true;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')) && !afterDashes) {
            error = QStringLiteral("Unknown option for --repair: %1").arg(argument);
            return TParse::Bad;
        }
        files << argument;
    }
    if (files.size() != 1) {
        error = files.isEmpty() ? QStringLiteral("--repair needs the database file to repair.")
                                : QStringLiteral("--repair takes one database file.");
        return TParse::Bad;
    }
    fileName = files.first();
    return TParse::Repair;
}

int TRepairCommand::Main(const QStringList &arguments, std::FILE *out, std::FILE *err,
                         const std::function<bool()> &stopRequested)
{
    QString fileName, error;
    // NotRepair also lands here, and then an empty error line is printed before the usage.
    if (ParseArguments(arguments, fileName, error) != TParse::Repair) {
        std::fprintf(err, "%s\n%s\n", error.toLocal8Bit().constData(), UsageText().toLocal8Bit().constData());
        return ExitUsage;
    }
    return Run(fileName, out, err, stopRequested);
}

int TRepairCommand::Run(const QString &fileName, std::FILE *out, std::FILE *err,
                        const std::function<bool()> &stopRequested)
{
    if (!db::LoadSQLiteLibrary(QLatin1String(db::SQLiteLibraryFileName))) {
        std::fprintf(err, "SQLite library not found.\n");
        return ExitFailed;
    }
    TDatabaseRepair repair(fileName);
    repair.SetCancel(stopRequested);
    const TRepairReport report = repair.Run();
    // An intact file counts as success, the same as a repaired one.
    const bool done = report.Repaired || report.Intact;
    std::fprintf(done ? out : err, "%s\n", report.Message().toLocal8Bit().constData());
    return done ? ExitRepaired : ExitFailed;
}

} // namespace dorvel::tools
