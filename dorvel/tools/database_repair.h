// Rebuilding a damaged database file without ever losing it. The file is held (no other
// program reads or commits) and stays untouched until a verified replacement exists beside it:
// the work runs on copies in a private folder next to the file, first through the SQLite
// shell's dump piped into a second shell, and, when that result is not the damaged file's
// content, through a row-by-row salvage on the engine. The result must hold every object with
// its definition unchanged and, for every table the damaged file can still read whole, every
// row with its rowid or key and every value with its storage class and bytes; otherwise the
// repair refuses. Only then the damaged file is kept under a unique name and the rebuilt one
// takes its place. A file in which no damage is found is left as it is.
// Widget-free: the wizard and "dorvel --repair" both drive it, off the user interface thread.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace dorvel::tools {

// What one table kept in the rebuilt file.
struct TRepairedTable {
    QString Name;
    qint64 Rows = 0;       // rows in the rebuilt file
    qint64 Original = -1;  // rows the damaged file reports, -1 when it cannot count them
    bool Unreadable = false; // the damaged file cannot read the table whole: rows were stepped
                             // over; when false every row and value was compared and is the same
};

struct TRepairReport {
    bool Repaired = false;
    bool Intact = false;         // no damage was found: the file was left as it is
    bool Salvaged = false;       // the row-by-row salvage made the file (the dump fell short)
    QString Cause;               // why the repair failed, when it did
    QString DamagedCopy;         // where the damaged file was kept
    QList<TRepairedTable> Tables;
    QStringList LostObjects;     // schema objects that could not be rebuilt

    qint64 RowCount() const;
    // The one message shown to the user (and printed by "dorvel --repair").
    QString Message() const;
};

class TDatabaseRepair {
public:
    // step: a short text of what runs now; percent: 0..100.
    using ProgressFn = std::function<void(int percent, const QString &step)>;
    using CancelFn = std::function<bool()>;

    // The SQLite shell: "sqlite3" beside the running program, else on PATH; empty when neither.
    static QString FindShell();

    explicit TDatabaseRepair(QString fileName, QString shell = FindShell());

    void SetProgress(ProgressFn progress) { FProgress = std::move(progress); }
    void SetCancel(CancelFn cancel) { FCancel = std::move(cancel); }
    // The damaged file's kept name gets this time stamp (tests fix it to force a clash).
    void SetTimeStamp(const QString &stamp) { FTimeStamp = stamp; }
    // Rebuilds a file in which no damage is found instead of leaving it as it is. Not offered
    // to users: tests use it to check that a rebuild keeps everything a sound file holds.
    void SetRebuildIntact(bool rebuild) { FRebuildIntact = rebuild; }

    // Runs the whole repair. The caller must have closed every connection of its own on the
    // file. On failure the file and its companions are exactly as they were.
    TRepairReport Run();

private:
    struct Work;
    bool cancelled() const;
    void progress(int percent, const QString &step) const;
    bool checkFile(TRepairReport &report) const;
    bool copyToWork(Work &work, TRepairReport &report) const;
    void examine(Work &work) const;
    bool runShell(const QStringList &arguments, int &exitCode, QByteArray &errors) const;
    bool dumpThroughShell(Work &work, TRepairReport &report) const;
    bool salvage(Work &work, TRepairReport &report) const;
    bool verify(const QString &rebuilt, const Work &work, bool wholeOnly, TRepairReport &report) const;
    void carryOverSettings(const Work &work, const QString &rebuilt) const;
    bool swap(const QString &rebuilt, TRepairReport &report) const;

    QString FFileName;
    QString FShell;
    QString FTimeStamp;
    bool FRebuildIntact = false;
    ProgressFn FProgress;
    CancelFn FCancel;
};

} // namespace dorvel::tools
