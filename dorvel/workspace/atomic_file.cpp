// Atomic file replacement: temporary file in the same folder, fsync, rename.
#include "atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvel::workspace {

bool WriteFileAtomically(const QString &path, const QByteArray &content)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    // The temporary name is created exclusively, so nothing placed there beforehand is used.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                             + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return false;
    struct stat existing {};
    if (lstat(QFile::encodeName(target.absoluteFilePath()).constData(), &existing) == 0
        && S_ISREG(existing.st_mode))
        fchmod(temporary.handle(), existing.st_mode & 07777);
    if (temporary.write(content) != content.size() || !temporary.flush())
        return false;
    if (fsync(temporary.handle()) != 0)
        return false;
    // rename replaces the directory entry itself: a symlink there is replaced, not followed.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        return false;
    temporary.setAutoRemove(false);
    return true;
}

} // namespace dorvel::workspace
