// "dorvel --export ..." and "dorvel --import ...": the export and import without windows, for
// scripts. They run the same core as the wizards and print the wizards' messages.
#pragma once

#include "data_exporter.h"
#include "data_importer.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace dorvel::tools {

struct TTransferOptions {
    enum TKind { tkNone, tkExport, tkImport };
    TKind kind = tkNone;
    QString database;
    QString file;
    // Export
    TExportType type = etCSV;
    QString table;                  // export of a table (also the import's table)
    QString query;                  // export of a statement
    char separator = ';';
    bool quote = false;
    // Import
    bool header = true;
    QString chosenSeparator;        // empty: detected from the first line
    bool replace = false;
    QList<QPair<QString, TFieldMapping>> maps; // field, mapping
};

class TTransferCommand {
public:
    static constexpr int ExitSuccess = 0;
    static constexpr int ExitFailure = 1;
    static constexpr int ExitUsage = 2;

    static QString UsageText();

    // Reads the arguments after the program name. False when they are not an export or import
    // (error empty) or when they are wrong (error says why).
    static bool ParseArguments(const QStringList &arguments, TTransferOptions &options, QString &error);

    // Runs it: 0 on success, 1 when the export failed or a record was refused, 2 when the
    // database, table or a mapped name does not exist. stopRequested is asked between rows.
    static int Run(const TTransferOptions &options, const QString &dataFolder, std::FILE *out, std::FILE *err,
                   const std::function<bool()> &stopRequested = {});
};

} // namespace dorvel::tools
