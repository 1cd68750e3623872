// "dorvel --export" and "dorvel --import".
#include "transfer_command.h"

#include "dm_dorv_main.h"
#include "sql_variant.h"
#include "sqlite_api.h"

#include <QFileInfo>

namespace dorvel::tools {

namespace {

// Turns a "--export" or "--import" argument list into a TTransferOptions and then carries it out
// on a database file, writing messages to the given out and err streams and returning one of the
// exit codes. ParseArguments fills the options and Run consumes them. Run checks the database
// file, starts the data module and attaches the database before using its connection. An export
// builds its statement, reads the columns and hands everything to TDataExporter. An import reads
// the table's fields, opens the source file, starts from the default mappings, lays each --map
// over them and runs TDataImporter.
void writeLine(std::FILE *file, const QString &text)
{
    // The line break is added to the UTF-8 bytes, so each message is written with a single fwrite
    // call.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file);
    // Flushing after every line keeps messages on out and err in the order they were written, even
    // while a long run is still going.
    std::fflush(file);
}

// "tab" in any case gives a tab character; any other text becomes the separator itself and is
// accepted only as one ASCII character. For example "|" passes, while "||" or a non-ASCII
// character fails. The separator is set even on failure; the caller reports the error.
bool separatorArgument(const QString &text, QString &separator)
{
    if (text.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0) {
        separator = QStringLiteral("\t");
        return true;
    }
    separator = text;
    return text.size() == 1 && text[0].unicode() < 128;
}

// FIELD=COLUMN, FIELD=<Counter>[:START] or FIELD= (nothing).
bool mapArgument(const QString &text, QPair<QString, TFieldMapping> &map)
{
    // A result of 0 or less means there is no '=' or the field name before it is empty, as in
    // "=X"; both are refused.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return false;
    map.first = text.left(equals);
    QString source = text.mid(equals + 1);
    const QString counter = QLatin1String(TFieldMapping::Counter);
    // The Counter text is matched in any case; what follows it must be empty or ':' and a number.
    // For example Counter + ":100" sets counterStart to 100, while Counter + "x" leaves ok false
    // and the mapping is refused.
    if (source.startsWith(counter, Qt::CaseInsensitive)) {
        const QString rest = source.mid(counter.size());
        // With nothing after the Counter text, counterStart keeps the value it already has.
        if (!rest.isEmpty()) {
            bool ok = false;
            map.second.counterStart = rest.startsWith(QLatin1Char(':')) ? rest.mid(1).toLongLong(&ok) : 0;
            if (!ok)
                return false;
        }
        // The stored source is the constant's own spelling, whatever case the argument used.
        source = counter;
    }
    // "FIELD=" stores an empty source.
    map.second.source = source;
    return true;
}

} // namespace

QString TTransferCommand::UsageText()
{
    return QStringLiteral(
        "       dorvel --export csv|sql|xml (--table NAME | --query SQL) DATABASE FILE [--separator , | ; | tab] [--quote]\n"
        "       dorvel --import FILE DATABASE TABLE [--no-header] [--separator X] [--replace]\n"
        "              [--map FIELD=COLUMN | --map FIELD=<Counter>[:START] | --map FIELD=] ...");
}

bool TTransferCommand::ParseArguments(const QStringList &arguments, TTransferOptions &options, QString &error)
{
    // Options and error are reset first, so a false return with an empty error means the arguments
    // are no transfer command at all.
    options = TTransferOptions();
    error.clear();
    if (arguments.isEmpty())
        return false;
    if (arguments[0] == QLatin1String("--export"))
        options.kind = TTransferOptions::tkExport;
    else if (arguments[0] == QLatin1String("--import"))
        options.kind = TTransferOptions::tkImport;
    else
        return false;
    const bool exporting = options.kind == TTransferOptions::tkExport;

    QStringList positional;
    // Takes the argument after option i and moves i past it, so the loop does not read the value
    // again. It fails with a message when the option is the last argument.
    const auto value = [&](qsizetype &i, QString &into) {
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("%1 needs a value.").arg(arguments[i]);
            return false;
        }
        into = arguments[++i];
        return true;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        QString text;
        // Export-only options are matched only while exporting; on import they fall through to the
        // "Unknown option" branch, and the same holds for import-only options on export.
        if (exporting && argument == QLatin1String("--table")) {
            if (!value(i, options.table))
                return false;
        } else if (exporting && argument == QLatin1String("--query")) {
            if (!value(i, options.query))
                return false;
        } else if (exporting && argument == QLatin1String("--quote")) {
            options.quote = true;
        } else if (argument == QLatin1String("--separator")) {
            if (!value(i, text))
                return false;
            QString separator;
            const bool known = separatorArgument(text, separator);
            // An import accepts any single ASCII character, but an export accepts only ',', ';' or
            // tab.
            if (!known || (exporting && !QStringLiteral(",;\t").contains(separator))) {
                error = QStringLiteral("Unknown separator %1.").arg(text);
                return false;
            }
            // The import keeps the separator as text, where empty means it is detected later; the
            // export uses the single char.
            options.chosenSeparator = separator;
            options.separator = separator[0].toLatin1();
        } else if (!exporting && argument == QLatin1String("--no-header")) {
            options.header = false;
        } else if (!exporting && argument == QLatin1String("--replace")) {
            options.replace = true;
        } else if (!exporting && argument == QLatin1String("--map")) {
            QPair<QString, TFieldMapping> map;
            if (!value(i, text))
                return false;
            if (!mapArgument(text, map)) {
                error = QStringLiteral("Wrong mapping %1.").arg(text);
                return false;
            }
            options.maps << map;
        } else if (argument.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("Unknown option %1.").arg(argument);
            return false;
        } else {
            positional << argument;
        }
    }

    if (exporting) {
        // The export type is the first positional argument, in any case. For example "--export CSV
        // --table T a.db out.csv" gives positional [CSV, a.db, out.csv], so the type is csv, the
        // database is a.db and the file is out.csv.
        const QString type = positional.isEmpty() ? QString() : positional.takeFirst().toLower();
        if (type == QLatin1String("csv")) {
            options.type = etCSV;
        } else if (type == QLatin1String("sql")) {
            options.type = etSQL;
        } else if (type == QLatin1String("xml")) {
            options.type = etXML;
        } else {
            error = QStringLiteral("Export type csv, sql or xml expected.");
            return false;
        }
        // Exactly one of the two must be given: giving both, or neither, makes the two isEmpty()
        // results equal.
        if (options.table.isEmpty() == options.query.isEmpty()) {
            error = QStringLiteral("Give either --table or --query.");
            return false;
        }
        if (options.type == etSQL && options.table.isEmpty()) {
            error = QStringLiteral("An SQL script is written only for a table (--table).");
            return false;
        }
        if (positional.size() != 2) {
            error = QStringLiteral("A database and a file name expected.");
            return false;
        }
        options.database = positional[0];
        options.file = positional[1];
    } else {
        // An import takes three positional arguments in the order file, database, table.
        if (positional.size() != 3) {
            error = QStringLiteral("A file name, a database and a table expected.");
            return false;
        }
        options.file = positional[0];
        options.database = positional[1];
        options.table = positional[2];
    }
    return true;
}

int TTransferCommand::Run(const TTransferOptions &options, const QString &dataFolder, std::FILE *out,
                          std::FILE *err, const std::function<bool()> &stopRequested)
{
    // The database file is checked before anything else, and its absence is reported as a usage
    // error (2).
    if (!QFileInfo(options.database).isFile()) {
        writeLine(err, QStringLiteral("The database %1 does not exist.").arg(options.database));
        return ExitUsage;
    }
    db::Tdm_dorv_Main dataModule(dataFolder);
    // When the engine is not ready, Run returns the data module's own exit code instead of 0, 1 or
    // 2.
    if (!dataModule.EngineReady()) {
        writeLine(err, QLatin1String(db::Tdm_dorv_Main::LibraryNotFoundText));
        return db::Tdm_dorv_Main::LibraryNotFoundExitCode;
    }
    if (const int result = dataModule.AttachDatabase(options.database); result != 0) {
        writeLine(err, QStringLiteral("Cannot open the database %1: %2").arg(options.database, db::ResultCodeText(result)));
        return ExitFailure;
    }
    sqlite3 *db = dataModule.Connection();
    // The row count the exporter and importer pass in is ignored; without a stopRequested callback
    // the work always continues.
    const auto keepGoing = [&](std::int64_t) { return !(stopRequested && stopRequested()); };

    if (options.kind == TTransferOptions::tkExport) {
        // A table export reads the whole table through "select * from", with the name passed
        // through GetTableName(0, ...).
        const QString sql = options.table.isEmpty()
                                ? options.query
                                : QStringLiteral("select * from ") + dataModule.GetTableName(0, options.table);
        TExportColumns columns;
        QString error;
        // The columns are read before any file is written; on failure the message comes from
        // NothingToDo.
        if (!TDataExporter::ReadColumns(db, sql, columns, &error)) {
            writeLine(err, TDataExporter::NothingToDo(error));
            return ExitFailure;
        }
        TExportSettings settings;
        settings.type = options.type;
        settings.separator = options.separator;
        // An SQL script always quotes strings, whether or not --quote was given.
        settings.quoteStrings = options.quote || options.type == etSQL;
        settings.table = options.table;
        const TExportResult result = TDataExporter::Run(db, sql, columns, settings, options.file, keepGoing);
        if (!result.error.isEmpty())
            writeLine(err, result.error);
        if (result.stopped)
            writeLine(err, QStringLiteral("Cancelled."));
        // The row count is printed even on failure, and as 0 when nothing was written.
        writeLine(out, TDataExporter::ExportedRowsText(result.written ? result.rows : 0));
        return result.written && result.error.isEmpty() ? ExitSuccess : ExitFailure;
    }

    TImportJob job;
    job.schema = QStringLiteral("main");
    job.table = options.table;
    job.replace = options.replace;
    // The fields are read from schema "main"; an empty list is taken to mean the table does not
    // exist.
    db::GetTableFields(db, job.schema, job.table, job.fields);
    if (job.fields.isEmpty()) {
        writeLine(err, QStringLiteral("The table %1 does not exist.").arg(options.table));
        return ExitUsage;
    }
    QString error;
    auto source = OpenImportSource(options.file, options.chosenSeparator, options.header, error);
    if (!source) {
        writeLine(err, error);
        // A missing file exits with 2, while a file that exists but cannot be opened exits with 1.
        return QFileInfo(options.file).isFile() ? ExitFailure : ExitUsage;
    }
    // The row count is compared as text with "0"; its result decides whether the counter may fill
    // a primary key.
    const bool tableEmpty = db::QueryValue(db, QStringLiteral("select count(*) from ")
                                                   + dataModule.GetTableName(0, job.table)).toText()
                            == QLatin1String("0");
    // Default mappings come from the table's fields and the source's column names; the --map
    // options below then override single entries.
    job.mappings = TDataImporter::DefaultMappings(job.fields, source->Names());
    for (const auto &[fieldName, mapping] : options.maps) {
        qsizetype field = -1;
        // The field name is matched in any case, and the last matching field wins.
        for (qsizetype i = 0; i < job.fields.size(); ++i)
            if (job.fields[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
                field = i;
        if (field < 0) {
            writeLine(err, QStringLiteral("The table has no field %1.").arg(fieldName));
            return ExitUsage;
        }
        // An empty source ("FIELD=") and the counter need no column in the file; any other source
        // must name one.
        if (!mapping.source.isEmpty() && !mapping.IsCounter() && source->IndexOf(mapping.source) < 0) {
            writeLine(err, QStringLiteral("The file has no column %1.").arg(mapping.source));
            return ExitUsage;
        }
        // The counter may fill a primary key field only when the table is empty.
        if (mapping.IsCounter() && job.fields[field].primaryKey && !tableEmpty) {
            writeLine(err, QStringLiteral("The primary key field %1 cannot take the counter while the table holds rows.")
                               .arg(job.fields[field].fieldName));
            return ExitUsage;
        }
        // The override goes into the slot at the field's position in job.fields.
        job.mappings[field] = mapping;
    }
    if (!TDataImporter::AnyMapped(job.mappings)) {
        writeLine(err, QStringLiteral("No field is mapped to a source."));
        return ExitUsage;
    }
    const TImportResult result = TDataImporter::Run(
        db, job, *source, [&](const QString &line) { writeLine(line.startsWith(QLatin1String("ERROR")) ? err : out, line); },
        keepGoing);
    if (result.stopped)
        writeLine(err, QStringLiteral("Cancelled."));
    // Only a failed record or an error makes the exit code 1; cancelling alone does not change it.
    return result.failed == 0 && result.error.isEmpty() ? ExitSuccess : ExitFailure;
}

} // namespace dorvel::tools
