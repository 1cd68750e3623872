// Writing a whole file so that readers see either the old or the new content, never a part.
#pragma once

#include <QByteArray>
#include <QString>

namespace dorvel::workspace {

// Writes content to a new temporary file beside path, then renames it over path. A symlink at
// path is replaced, never written through; a regular file keeps its permission bits. The folder
// is created when missing. False (and path untouched) on any failure.
bool WriteFileAtomically(const QString &path, const QByteArray &content);

} // namespace dorvel::workspace
