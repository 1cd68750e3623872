// Writing a whole file so that readers see either the old or the new content, never a part.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "FileReplacement.h"

namespace dorvel::workspace {

// Writes content to a new temporary file beside path, then renames it over path. A symlink at
// path is replaced, never written through; a regular file keeps its permission bits. The folder
// is created when missing. False (and path untouched) on any failure.
bool WriteFileAtomically(const QString &path, const QByteArray &content);

// The same for content written in parts: Open makes the temporary file, Write adds to it,
// Commit renames it over path. Without Commit (a failure, a stop) the temporary file is removed
// and path stays as it was.
class TAtomicFileWriter {
public:
    TAtomicFileWriter();
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter &) = delete;
    TAtomicFileWriter &operator=(const TAtomicFileWriter &) = delete;

    bool Open(const QString &path);
    bool Write(QByteArrayView bytes);
    bool Commit();
    // The reason of the first failure.
    QString ErrorText() const { return FError; }

private:
    bool fail(const QString &reason);

    QString FPath;
    filereplace::FileReplacement FFile;
    QString FError;
};

} // namespace dorvel::workspace
