// Shared helpers of the repair tests: damaged copies of the sample database in a folder whose
// name holds blanks and non-ASCII letters, the repair run on them, and the values of a file read
// back on a connection of their own, exactly (storage class and bytes).
#pragma once

#include "database_repair.h"

#include "workspace_test_support.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace dorvel::tools::test {

QByteArray contents(const QString &fileName);
void writeContents(const QString &fileName, const QByteArray &bytes);
// The page size from the file header (1 stands for 65536).
int pageSize(const QByteArray &bytes);
// Garbage over the whole page that holds the text: a table page of known rows.
QByteArray damagePageHolding(QByteArray bytes, const QByteArray &text);
QByteArray truncated(QByteArray bytes);

// Every row of a query, one line per row: each value as its storage class and its bytes
// ("integer:5", "real:<the 8 bytes of the double in hex>", "text:<hex>", "blob:<hex>", "null").
QStringList exactRows(const QString &fileName, const QString &sql);

class RepairTest : public workspace::test::WorkspaceTest {
protected:
    // A folder whose name holds blanks and non-ASCII letters.
    QString place(const QString &name) const;
    QString damagedChinook(const std::function<QByteArray(QByteArray)> &damage,
                           const QString &name = QStringLiteral("chinook ö.sqlite")) const;
    // The files in the folder of fileName.
    static QStringList others(const QString &fileName);
    static TRepairReport repair(const QString &fileName, const QString &stamp = QString(),
                                const QString &shell = TDatabaseRepair::FindShell(), bool rebuildIntact = false);
    // The repair of a file in which no damage may be found: rebuilt all the same.
    static TRepairReport rebuild(const QString &fileName) { return repair(fileName, QString(), TDatabaseRepair::FindShell(), true); }
    // One value of a query on a file of its own connection.
    static QString value(const QString &fileName, const QString &sql);
    static QStringList column(const QString &fileName, const QString &sql);
};

} // namespace dorvel::tools::test
