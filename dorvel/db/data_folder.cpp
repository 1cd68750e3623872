// Portable or per-user data folder, decided from the device the program lies on.
#include "data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "sqlite_library.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace dorvel::db {

namespace {

// Returns the whole file as Latin-1 text, trimmed of the trailing newline that sysfs values carry;
// an unreadable file gives an empty string, which matches none of the values compared below.
QString readSysValue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll()).trimmed();
}

} // namespace

bool IsRemovableOrUsbDevice(const QString &sysRoot, unsigned major, unsigned minor)
{
    // The sysfs link resolves to the device's node; canonicalFilePath is empty when the link does
    // not exist.
    const QString link = sysRoot + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor);
    QString node = QFileInfo(link).canonicalFilePath();
    if (node.isEmpty())
        return false;
    // A partition's disk is the folder above it.
    if (QFileInfo::exists(node + QStringLiteral("/partition")))
        node = QFileInfo(node).absolutePath();
    // SCSI peripheral type 5 is an optical drive: never a place for our files.
    if (readSysValue(node + QStringLiteral("/device/type")) == QLatin1String("5"))
        return false;
    if (readSysValue(node + QStringLiteral("/removable")) == QLatin1String("1"))
        return true;
    // Any component of the resolved path that starts with "usb" counts, because the device then
    // hangs off a USB controller.
    const QStringList parts = node.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.startsWith(QLatin1String("usb")))
            return true;
    }
    return false;
}

bool IsOnRemovableOrUsbMedia(const QString &path, const QString &sysRoot)
{
    struct stat info {};
    // A path that cannot be stat'ed counts as not removable, which leads to the per-user folder.
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return IsRemovableOrUsbDevice(sysRoot, ::major(info.st_dev), ::minor(info.st_dev));
}

QString UserDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Ostrel/Dorvel")) + QLatin1Char('/');
}

QString ComputeDataFolder(const QString &programFolder, const QString &sysRoot)
{
    QString folder;
    if (!programFolder.isEmpty() && IsOnRemovableOrUsbMedia(programFolder, sysRoot))
        folder = QDir::cleanPath(programFolder) + QLatin1Char('/');
    else
        folder = UserDataFolder();
    QDir().mkpath(folder);
    return folder;
}

QString DataFolder()
{
    // As a function-local static, the folder is computed on the first call only and kept for the
    // rest of the run.
    static const QString folder = ComputeDataFolder(ProgramFolder());
    return folder;
}

} // namespace dorvel::db
