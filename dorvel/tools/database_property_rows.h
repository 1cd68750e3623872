// What the database properties dialog shows, read from the engine without a window.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace dorvel::db {
class Tdm_dorv_Main;
}

namespace dorvel::tools {

struct TPropertyRow {
    QString Caption;
    QString Value;
    int ImageIndex = -1;
    bool Separator = false;
    bool operator==(const TPropertyRow &) const = default;
};

struct TDatabaseFacts {
    QString Name;
    QString FileName;
    QString SizeText;  // "%1.0n B": the size with the locale's thousands separators
    QString Created;
    QString Modified;
    QString Accessed;
    QString DDL;
};

TDatabaseFacts DatabaseFacts(const db::Tdm_dorv_Main &dataModule, int database);
// The rows of the Settings page, in order, separators included. The per-database PRAGMAs are
// asked of the given database (qualified with its name), so an attached database shows its own.
QList<TPropertyRow> DatabasePropertyRows(const db::Tdm_dorv_Main &dataModule, int database);
// The collation names of the connection.
QStringList CollationNames(const db::Tdm_dorv_Main &dataModule);

// A file size as the dialog writes it ("1,234,567 B" in an English locale).
QString SizeText(qint64 size);

} // namespace dorvel::tools
