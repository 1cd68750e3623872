// Atomic file replacement over the shared helper (temporary file in the same folder, fsync,
// rename), with the folder made first and the reasons in words.
#include "atomic_file.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace dorvel::workspace {

namespace {

std::string LocalPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

bool WriteFileAtomically(const QString &path, const QByteArray &content)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    // A file that did not exist gets 0600, as the temporary files it was always made from.
    return filereplace::replaceFile(LocalPath(target.absoluteFilePath()),
                                    std::string_view(content.constData(), static_cast<std::size_t>(content.size())),
                                    filereplace::NewFileMode::Private);
}

TAtomicFileWriter::TAtomicFileWriter() = default;
TAtomicFileWriter::~TAtomicFileWriter() = default;

bool TAtomicFileWriter::fail(const QString &reason)
{
    if (FError.isEmpty())
        FError = reason;
    FFile.abandon();
    return false;
}

bool TAtomicFileWriter::Open(const QString &path)
{
    FError.clear();
    const QFileInfo target(path);
    FPath = target.absoluteFilePath();
    if (!QDir().mkpath(target.absolutePath()))
        return fail(QStringLiteral("Cannot create the folder %1.").arg(target.absolutePath()));
    if (!FFile.open(LocalPath(FPath)))
        return fail(QString::fromLocal8Bit(std::strerror(FFile.error())));
    return true;
}

bool TAtomicFileWriter::Write(QByteArrayView bytes)
{
    if (!FFile.isOpen())
        return false;
    if (!FFile.write(bytes.data(), static_cast<std::size_t>(bytes.size())))
        return fail(QString::fromLocal8Bit(std::strerror(FFile.error())));
    return true;
}

bool TAtomicFileWriter::Commit()
{
    if (!FFile.isOpen())
        return false;
    if (!FFile.commit())
        return fail(QStringLiteral("Cannot write %1.").arg(FPath));
    return true;
}

} // namespace dorvel::workspace
