// Checks of database paths and the replacement of a file by an empty database.
#include "database_files.h"

#include "atomic_file.h"

#include <QFile>
#include <QFileInfo>

namespace dorvel::workspace {

QString MissingDatabaseText(const QString &fileName)
{
    const QFileInfo file(fileName);
    if (fileName.isEmpty() || !file.exists())
        return QStringLiteral("Cannot open the database %1: it does not exist.").arg(fileName);
    if (!file.isFile())
        return QStringLiteral("Cannot open the database %1: it is not a file.").arg(fileName);
    return QString();
}

bool ReplaceWithEmptyDatabase(const QString &fileName, QString &error)
{
    error.clear();
    if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink())
        return true;
    if (QFileInfo(fileName).isDir()) {
        error = QStringLiteral("%1 is a folder.").arg(fileName);
        return false;
    }
    // A file of no bytes is an empty database to the engine.
    if (!WriteFileAtomically(fileName, QByteArray())) {
        error = QStringLiteral("Cannot replace %1.").arg(fileName);
        return false;
    }
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(fileName + QLatin1String(suffix));
    return true;
}

} // namespace dorvel::workspace
