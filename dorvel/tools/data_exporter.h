// The export core: runs one SELECT statement and streams its rows into a CSV file, an SQL
// script of INSERT statements or an XML data packet. The export wizard and "dorvel --export"
// both run it.
#pragma once

#include <sqlite3.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace dorvel::tools {

enum TExportType { etCSV = 0, etSQL = 1, etXML = 2 };

// One result column as the export describes it.
struct TExportColumn {
    int index = 0;       // position in the result
    QString fieldName;   // the engine's column name, exactly as it is (blanks too)
    QString dataType;    // declared type, empty for an expression
    QString xmlType;     // XMLTypeName of dataType
    bool isBLOB = false; // "BLOB" in the declared type (any case): the XML field is binary
};
using TExportColumns = QList<TExportColumn>;

struct TExportSettings {
    TExportType type = etCSV;
    char separator = ';';     // CSV: ',', ';' or '\t'
    bool quoteStrings = false; // CSV: also enclose every value of CHAR and TEXT columns
    QString table;            // the bare table name; an SQL script needs one
};

struct TExportResult {
    std::int64_t rows = 0;    // rows made (all of them when written)
    bool written = false;     // the file was replaced
    bool stopped = false;     // stopped by the caller; the file was left as it was
    QString error;            // why the file was not written; empty when it was
};

class TDataExporter {
public:
    static constexpr const char *NothingToDoText = "Nothing to do.";
    static constexpr const char *OverwriteText = "File exists. Overwrite?";

    // Prepares sql and steps it once: the result's columns. False when the statement cannot be
    // prepared, fails at its first row or yields no row ("Nothing to do."); error, when given,
    // then holds the engine's message of the failure (empty for no row).
    static bool ReadColumns(sqlite3 *db, const QString &sql, TExportColumns &columns, QString *error = nullptr);
    // "Nothing to do.", and the failure's cause on a line of its own when there is one.
    static QString NothingToDo(const QString &error);

    // ".csv", ".sql" or ".xml".
    static QString Extension(TExportType type);
    // "Exported rows: %d".
    static QString ExportedRowsText(std::int64_t rows);

    // Runs sql again and writes every row to path (a temporary file renamed at the end).
    // progress is told the rows written so far every few hundred rows; when it returns false
    // the export stops and path is left untouched. Anything that fails (the statement, while
    // preparing or at any row; a format that cannot carry a column name; the file) leaves path
    // untouched too, with error saying why. Needs no widgets.
    static TExportResult Run(sqlite3 *db, const QString &sql, const TExportColumns &columns,
                             const TExportSettings &settings, const QString &path,
                             const std::function<bool(std::int64_t)> &progress = {});
};

} // namespace dorvel::tools
