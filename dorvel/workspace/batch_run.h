// Batch mode: "dorvel --run SCRIPT [DATABASE...]" runs a script through the SQL editor's executor
// and writes the result buffer's lines to standard output.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

namespace dorvel::workspace {

struct TBatchOptions {
    QString script;          // a file, or "-" for standard input
    QStringList databases;   // the first is opened as "main", the others are attached
    std::optional<int> formatType;
    std::optional<bool> stopOnError;
    bool create = false;     // databases that do not exist are created empty
};

class TBatchRun {
public:
    static constexpr int ExitSuccess = 0;
    static constexpr int ExitFailure = 1;
    static constexpr int ExitUsage = 2;

    static QString UsageText();

    // Reads the arguments after the program name. False when they are not a batch run: error
    // names a missing script or an unknown option, and is empty when --run is missing.
    static bool ParseArguments(const QStringList &arguments, TBatchOptions &options, QString &error);

    // Runs the script with the settings stored in dataFolder (overridden by the options) and
    // records the history there. Returns the exit code: 0 when every statement ran, 1 when one
    // failed or the script was stopped; 2 when a database does not exist (and --create was not
    // given). stopRequested, when set, is asked between statements and rows (Ctrl+C).
    static int Run(const TBatchOptions &options, const QString &dataFolder, std::FILE *out, std::FILE *err,
                   const std::function<bool()> &stopRequested = {});
};

} // namespace dorvel::workspace
