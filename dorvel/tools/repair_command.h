// "dorvel --repair FILE": the repair of a damaged database file without windows. The report is
// printed on standard output (a failure on standard error); exit 0 when repaired or when no
// damage was found (the file left as it is), 1 when the repair failed (the file left as it
// was), 2 for bad arguments.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace dorvel::tools {

class TRepairCommand {
public:
    static constexpr int ExitRepaired = 0;
    static constexpr int ExitFailed = 1;
    static constexpr int ExitUsage = 2;

    enum class TParse { NotRepair, Repair, Bad };

    static QString UsageText();
    static bool IsRepair(const QStringList &arguments) { return arguments.contains(QLatin1String("--repair")); }
    // The whole command: parses, prints the usage on bad arguments, runs. Returns the exit code.
    static int Main(const QStringList &arguments, std::FILE *out, std::FILE *err,
                    const std::function<bool()> &stopRequested = {});
    // Reads the arguments after the program name. NotRepair when --repair is not among them;
    // Bad (with error set) when it is but the rest does not fit.
    static TParse ParseArguments(const QStringList &arguments, QString &fileName, QString &error);
    // Binds the engine, runs the repair and prints its report. stopRequested is asked between
    // rows and while the shell runs (Ctrl+C, SIGTERM, SIGHUP).
    static int Run(const QString &fileName, std::FILE *out, std::FILE *err,
                   const std::function<bool()> &stopRequested = {});
};

} // namespace dorvel::tools
