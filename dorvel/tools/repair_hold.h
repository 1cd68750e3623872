// The repair's hold on the damaged file: the engine's exclusive lock, taken the way the engine
// takes it, so that no other program reads or commits until the rebuilt file is in place, and
// the copy of the file made through that same hold. Also the clearing of working folders that
// a killed repair left behind.
#pragma once

#include <QString>

#include <sys/stat.h>

namespace dorvel::tools::repair {

class TFileHold {
public:
    TFileHold() = default;
    ~TFileHold() { release(); }
    TFileHold(const TFileHold &) = delete;
    TFileHold &operator=(const TFileHold &) = delete;

    // Opens the file and takes the lock. False with error set when that fails; lockedByOthers
    // tells that another program holds a lock on it (it reads or writes it, or keeps it open in
    // WAL mode).
    bool take(const QString &fileName, bool &lockedByOthers, QString &error);
    // Copies the held file to target (a new file). Through the held descriptor: the locks of
    // a process go when it closes any descriptor of the file.
    bool copyTo(const QString &target) const;
    // True while the file's name still leads to the held file and its size and modification
    // time are those it had when it was taken.
    bool unchanged() const;
    void release();

private:
    int FFd = -1;
    QString FFileName;
    struct stat FStatus {};
};

// The name template of the working folder beside fileName (QTemporaryDir fills in the Xs).
QString WorkFolderTemplate(const QString &fileName);
// Removes the working folders of fileName that a killed repair left behind. Only while the
// file is held: a repair that is still running holds it, so no folder of a running repair is
// touched.
void RemoveLeftWorkFolders(const QString &fileName);

} // namespace dorvel::tools::repair
