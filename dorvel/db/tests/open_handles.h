// Open file descriptors of the test process: whether a connection still holds a file.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace dorvel::test {

// How many of this process's open file descriptors refer to fileName.
inline int openHandles(const QString &fileName)
{
    const QString target = QFileInfo(fileName).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString &name : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(descriptors.filePath(name)) == target)
            ++count;
    return count;
}

}  // namespace dorvel::test
