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

TAtomicFileWriter::TAtomicFileWriter() = default;
TAtomicFileWriter::~TAtomicFileWriter() = default;

bool TAtomicFileWriter::fail(const QString &reason)
{
    if (FError.isEmpty())
        FError = reason;
    FFile.reset();
    return false;
}

bool TAtomicFileWriter::Open(const QString &path)
{
    FError.clear();
    const QFileInfo target(path);
    FPath = target.absoluteFilePath();
    if (!QDir().mkpath(target.absolutePath()))
        return fail(QStringLiteral("Cannot create the folder %1.").arg(target.absolutePath()));
    FFile = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                             + QStringLiteral(".XXXXXX"));
    if (!FFile->open())
        return fail(FFile->errorString());
    struct stat existing {};
    if (lstat(QFile::encodeName(FPath).constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        fchmod(FFile->handle(), existing.st_mode & 07777);
    } else {
        // A new file gets the permissions any new file of the user gets, not the temporary's 0600.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(FFile->handle(), 0666 & ~mask);
    }
    return true;
}

bool TAtomicFileWriter::Write(QByteArrayView bytes)
{
    if (!FFile)
        return false;
    if (FFile->write(bytes.data(), bytes.size()) != bytes.size())
        return fail(FFile->errorString());
    return true;
}

bool TAtomicFileWriter::Commit()
{
    if (!FFile)
        return false;
    if (!FFile->flush() || fsync(FFile->handle()) != 0)
        return fail(FFile->errorString());
    if (std::rename(QFile::encodeName(FFile->fileName()).constData(), QFile::encodeName(FPath).constData()) != 0)
        return fail(QStringLiteral("Cannot write %1.").arg(FPath));
    FFile->setAutoRemove(false);
    FFile.reset();
    return true;
}

} // namespace dorvel::workspace
