/*
 * Takes the engine's exclusive lock on a database file by write-locking its lock bytes through one
 * open descriptor. It keeps that descriptor to copy the file and to check later that the file was
 * not replaced or changed. take records the file's status right after locking, and unchanged
 * compares against that record. copyTo reads through the same descriptor so the lock stays, and
 * release closes it, which drops the lock. Working folders beside the file are named by a prefix
 * built from the file's name plus six template characters.
 */
#include "repair_hold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace dorvel::tools::repair {

namespace {

// The engine's lock bytes: the pending byte, the reserved byte and the 510 shared bytes. A
// write lock on all of them is what the engine's exclusive lock is.
constexpr off_t kLockStart = 0x40000000;
constexpr off_t kLockLength = 512;
constexpr int kTemplateLength = 6; // the Xs of the template

QString workFolderPrefix(const QString &fileName)
{
    return QStringLiteral(".") + QFileInfo(fileName).fileName() + QStringLiteral(".repair-");
}

// A write may take fewer bytes than asked, so it loops. A call interrupted by a signal is retried;
// zero or any other error gives false.
bool writeAll(int fd, const char *data, ssize_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= written;
    }
    return true;
}

} // namespace

bool TFileHold::take(const QString &fileName, bool &lockedByOthers, QString &error)
{
    release();
    lockedByOthers = false;
    FFileName = fileName;
    // No O_CREAT, so a missing file fails here instead of being made.
    FFd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockStart;
    lock.l_len = kLockLength;
    // F_SETLK does not wait: a lock held elsewhere fails at once with EACCES or EAGAIN, which is
    // what lockedByOthers reports.
    if (FFd < 0 || ::fcntl(FFd, F_SETLK, &lock) != 0 || ::fstat(FFd, &FStatus) != 0) {
        lockedByOthers = FFd >= 0 && (errno == EACCES || errno == EAGAIN);
        error = QString::fromLocal8Bit(std::strerror(errno));
        release();
        return false;
    }
    return true;
}

bool TFileHold::copyTo(const QString &target) const
{
    if (FFd < 0)
        return false;
    // O_EXCL makes the copy fail rather than overwrite an existing target.
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    std::vector<char> buffer(1 << 20);
    off_t offset = 0;
    bool copied = true;
    for (;;) {
        // pread reads at an explicit offset, and a return of 0 marks the end of the file.
        const ssize_t got = ::pread(FFd, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && !writeAll(out, buffer.data(), got))) {
            copied = false;
            break;
        }
        if (got == 0)
            break;
        offset += got;
    }
    return ::close(out) == 0 && copied;
}

bool TFileHold::unchanged() const
{
    struct stat now {};
    struct stat named {};
    // Device and inode of the name must match the held file, so a different file moved onto the
    // name counts as changed.
    return FFd >= 0 && ::fstat(FFd, &now) == 0 && ::stat(QFile::encodeName(FFileName).constData(), &named) == 0 &&
           named.st_dev == FStatus.st_dev && named.st_ino == FStatus.st_ino && now.st_size == FStatus.st_size &&
           now.st_mtim.tv_sec == FStatus.st_mtim.tv_sec && now.st_mtim.tv_nsec == FStatus.st_mtim.tv_nsec;
}

void TFileHold::release()
{
    if (FFd >= 0)
        ::close(FFd); // the lock goes with the descriptor
    FFd = -1;
}

QString WorkFolderTemplate(const QString &fileName)
{
    return QFileInfo(fileName).absolutePath() + QLatin1Char('/') + workFolderPrefix(fileName) +
           QString(kTemplateLength, QLatin1Char('X'));
}

void RemoveLeftWorkFolders(const QString &fileName)
{
    const QString prefix = workFolderPrefix(fileName);
    const QDir folder(QFileInfo(fileName).absolutePath());
    const QFileInfoList entries = folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // Only names of exactly prefix plus six characters match, e.g. ".data.db.repair-a1B2c3"
        // for data.db.
        if (name.size() == prefix.size() + kTemplateLength && name.startsWith(prefix) && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
    }
}

} // namespace dorvel::tools::repair
