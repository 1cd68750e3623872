// Checks of database paths and the replacement of a file by an empty database.
#include "database_files.h"

#include "atomic_file.h"

#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace dorvel::workspace {

QString MissingDatabaseText(const QString &fileName)
{
    const QFileInfo file(fileName);
    // An empty name and a dangling symlink are both reported as not existing; a folder exists but
    // is not a file.
    if (fileName.isEmpty() || !file.exists())
        return QStringLiteral("Cannot open the database %1: it does not exist.").arg(fileName);
    if (!file.isFile())
        return QStringLiteral("Cannot open the database %1: it is not a file.").arg(fileName);
    return QString();
}

QString UnreadableDatabaseText(const QString &fileName)
{
    if (QString missing = MissingDatabaseText(fileName); !missing.isEmpty())
        return missing;
    // The probe is closed whatever the open returned, since a failed open can still leave a
    // handle.
    const auto &api = db::SQLite();
    sqlite3 *probe = nullptr;
    int result = db::OpenDatabase(fileName, probe);
    if (result == SQLITE_OK) {
        api.sqlite3_exec(probe, "pragma query_only = 1;", nullptr, nullptr, nullptr);
        result = api.sqlite3_exec(probe, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
    }
    db::CloseDatabase(probe);
    if (result == SQLITE_OK)
        return QString();
    return QStringLiteral("Cannot open the database %1: %2").arg(fileName, db::ResultCodeText(result));
}

bool ReplaceWithEmptyDatabase(const QString &fileName, QString &error)
{
    error.clear();
    // A dangling symlink does not exist to QFileInfo::exists but is still a path to replace, so it
    // is not skipped.
    if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink())
        return true;
    // A folder cannot be replaced by a file, so it is refused before anything is written.
    if (QFileInfo(fileName).isDir()) {
        error = QStringLiteral("%1 is a folder.").arg(fileName);
        return false;
    }
    // A file of no bytes is an empty database to the engine.
    if (!WriteFileAtomically(fileName, QByteArray())) {
        error = QStringLiteral("Cannot replace %1.").arg(fileName);
        return false;
    }
    // The side files are removed only after the new file is in place, and a failed remove (usually
    // an absent file) is ignored.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(fileName + QLatin1String(suffix));
    return true;
}

QString SampleDatabaseCopy(const QString &programFolder, const QString &dataFolder)
{
    QString folder = dataFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString copy = folder + QStringLiteral("Sample.db");
    // An existing copy is returned as it is and never refreshed from the original, so changes made
    // to it survive.
    if (QFileInfo::exists(copy))
        return copy;
    const QStringList originals = {
        programFolder + QStringLiteral("/../share/tessel/examples/app/invoices.db"),
        programFolder + QStringLiteral("/../examples/app/invoices.db"),
    };
    for (const QString &original : originals) {
        if (!QFileInfo(original).isFile())
            continue;
        // The result of mkpath is not checked; a folder that cannot be made shows up as a failed
        // copy.
        QDir().mkpath(folder);
        // Written beside its place and renamed, so a half copy never carries the name.
        const QString partial = copy + QStringLiteral(".part");
        // A leftover part file is removed first because QFile::copy does not overwrite an existing
        // target.
        QFile::remove(partial);
        // A failed copy returns empty without trying the next original.
        if (!QFile::copy(original, partial))
            return QString();
        // The copy is made owner-writable and readable by all, whatever bits the installed
        // original carries.
        QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        if (!QFile::rename(partial, copy)) {
            QFile::remove(partial);
            return QString();
        }
        return copy;
    }
    return QString();
}

} // namespace dorvel::workspace
