// The batch mode of the dorvel program.
#include "batch_run.h"

#include "database_files.h"

#include "settings_ini.h"
#include "sql_executor.h"
#include "sql_history.h"
#include "sql_settings.h"
#include "stream_result_sink.h"

#include "dm_dorv_main.h"
#include "sql_text.h"
#include "sqlite_api.h"

#include <QFile>

namespace dorvel::workspace {

namespace {

// The line is written as UTF-8 with a newline added, then flushed at once, so each message is out
// before the next step runs even when the stream is a buffered pipe or file.
void writeLine(std::FILE *file, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file);
    std::fflush(file);
}

// The script as the editor loads it: 8-bit text in the locale's encoding.
bool readScript(const QString &name, QString &text, QString &error)
{
    QFile file;
    // The name "-" wraps the already open standard input; any other name is set on the file by the
    // comma expression before it is opened.
    const bool opened = name == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                   : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    if (!opened) {
        error = file.errorString();
        return false;
    }
    const QByteArray content = file.readAll();
    // readAll can return part of the content when the read breaks off, so the device error is
    // checked as well; a half-read script is a failure, never a shorter script.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    text = QString::fromLocal8Bit(content);
    return true;
}

} // namespace

QString TBatchRun::UsageText()
{
    return QStringLiteral("Usage: dorvel [DATABASE]\n"
                          "       dorvel --run SCRIPT [DATABASE...] [--column-format | --table-format] "
                          "[--stop-on-error] [--create]\n"
                          "       (SCRIPT may be - for standard input; --create makes the databases that do not exist)");
}

bool TBatchRun::ParseArguments(const QStringList &arguments, TBatchOptions &options, QString &error)
{
    // Options are reset first so that nothing from an earlier parse leaks into this one.
    options = TBatchOptions();
    bool run = false;
    bool scriptGiven = false;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument.startsWith(QLatin1String("--"))) {
            if (argument == QLatin1String("--")) {
                optionsEnded = true;
            } else if (argument == QLatin1String("--run")) {
                run = true;
            } else if (argument == QLatin1String("--column-format")) {
                options.formatType = 1;
            } else if (argument == QLatin1String("--table-format")) {
                options.formatType = 0;
            } else if (argument == QLatin1String("--stop-on-error")) {
                options.stopOnError = true;
            } else if (argument == QLatin1String("--create")) {
                options.create = true;
            } else {
                error = QStringLiteral("Unknown option %1.").arg(argument);
                return false;
            }
        } else if (!scriptGiven) {
            options.script = argument;
            scriptGiven = true;
        } else {
            options.databases << argument;
        }
    }
    // Without --run this is not a batch run, even if a script was named.
    if (!run) {
        error.clear(); // the usage line says it all
        return false;
    }
    // An empty argument still counts as the script, so "" also ends here.
    if (!scriptGiven || options.script.isEmpty()) {
        error = QStringLiteral("No script given.");
        return false;
    }
    return true;
}

// The steps run in a fixed order: the engine, the settings, the script, the database checks, the
// attach, then execution. Each step can end the run before any later one starts.
int TBatchRun::Run(const TBatchOptions &options, const QString &dataFolder, std::FILE *out, std::FILE *err,
                   const std::function<bool()> &stopRequested)
{
    db::Tdm_dorv_Main dataModule(dataFolder);
    // A missing engine library has its own text and exit code.
    if (!dataModule.EngineReady()) {
        writeLine(err, QLatin1String(db::Tdm_dorv_Main::LibraryNotFoundText));
        return db::Tdm_dorv_Main::LibraryNotFoundExitCode;
    }

    TSettingsIni ini(dataFolder + QLatin1String(SettingsFileName));
    TSQLSettings settings;
    RestoreSQLSettings(ini, settings);
    // The options override the stored settings only when they were given, so a run without a
    // format option keeps the stored FormatType.
    if (options.formatType)
        settings.FormatType = *options.formatType;
    if (options.stopOnError)
        settings.StopOnError = *options.stopOnError;

    // The script is read before any database is looked at, so an unreadable script ends the run
    // before a database is opened.
    QString script;
    QString error;
    if (!readScript(options.script, script, error)) {
        writeLine(err, QStringLiteral("Cannot read the script %1: %2").arg(options.script, error));
        return ExitFailure;
    }

    // A database that does not exist is a wrong argument, not an empty database to run on.
    if (!options.create) {
        // Every database is checked before the first is attached, so a missing second database
        // stops the run with ExitUsage and nothing attached.
        for (const QString &database : options.databases) {
            if (const QString missing = MissingDatabaseText(database); !missing.isEmpty()) {
                writeLine(err, missing);
                return ExitUsage;
            }
        }
    }
    // Databases are attached in the order given, and the first failure ends the run. The reason
    // starts as "Error <code>" and is overwritten by ResultCodeText when it knows the code.
    for (const QString &database : options.databases) {
        const int result = dataModule.AttachDatabase(database);
        if (result != 0) {
            QString reason = QStringLiteral("Error %1").arg(result);
            db::ResultCodeText(result, reason);
            writeLine(err, QStringLiteral("Cannot open the database %1: %2").arg(database, reason));
            return ExitFailure;
        }
    }

    const QString text = TSQLExecutor::ScriptToRun(QString(), script);
    // A script that trims to nothing counts as success and writes nothing, not even the status
    // line.
    if (db::TrimControl(text).isEmpty())
        return ExitSuccess;

    TStreamResultSink sink(out, err);
    TSQLHistory history(dataModule);
    TSQLExecutor executor(dataModule, sink, history, settings);
    // The hook polls stopRequested and asks the executor to stop. It captures executor by
    // reference, so it is only valid while Run is still on the stack.
    if (stopRequested) {
        executor.Hooks.ProcessMessages = [&] {
            if (stopRequested())
                executor.Stop();
        };
    }
    executor.Run(text);
    // The sink and output are flushed before the status line goes to err, so the status follows
    // every result line.
    sink.Flush();
    std::fflush(out);
    writeLine(err, sink.Status());
    // A stopped script did not do all it was asked to.
    return executor.ErrorCount() == 0 && !executor.Stopped() ? ExitSuccess : ExitFailure;
}

} // namespace dorvel::workspace
