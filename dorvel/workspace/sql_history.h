// The SQL history: every statement that an editor ran successfully or stopped, newest first,
// kept in the data module's SQLHistoryBuffer and in the file "Dorvel.shf" of the data folder.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace dorvel::db {
class Tdm_dorv_Main;
}

namespace dorvel::workspace {

class TSQLHistory {
public:
    explicit TSQLHistory(db::Tdm_dorv_Main &dataModule);

    // Adds one entry at the top: the header line, then the lines that keep the statement
    // exactly (history_file.h); then rewrites the history file (a failure leaves the history in
    // memory only), or, while a TDeferredSave is alive, leaves that to its end.
    // AET is the execution time in milliseconds, AR the row count; AStopped marks a statement
    // that a Stop ended before it was done (AR then counts the rows it had fetched).
    void UpdateHistory(const QString &AText, qint64 AET, qint64 AR, bool AStopped = false);
    // Empties the history and writes the empty file.
    void Clear();
    // Writes the whole history to the file; false when that failed.
    bool Save() const;

    // Writes the file when entries were added since the last write; false when that failed.
    bool SaveIfChanged();

    // While one of these lives, new entries are kept in memory only; the last one to end
    // writes the file once. A script run holds one, so that a script of many statements
    // rewrites the file once and not after every statement: a crash during the run loses
    // only the entries of that run, and the file stays the old one (it is replaced whole).
    class TDeferredSave {
    public:
        explicit TDeferredSave(TSQLHistory &history);
        ~TDeferredSave();
        TDeferredSave(const TDeferredSave &) = delete;
        TDeferredSave &operator=(const TDeferredSave &) = delete;

    private:
        TSQLHistory &FHistory;
    };

    const QStringList &Lines() const;
    QString FileName() const;

    // Called with the lines of each new entry, so that an open history window can show them
    // at its top at once.
    std::function<void(const QStringList &entry)> OnEntryAdded;
    // The clock of the header lines (the current local time unless a test replaces it).
    std::function<QDateTime()> Now;

    // "--[<date time> - <main file> (<seconds> s / <rows> rows)]", for a stopped statement
    // "(<seconds> s / stopped after <rows> rows)]". Line breaks in the file name are shown as
    // U+FFFD: the header is one line.
    static QString HeaderLine(const QDateTime &when, const QString &mainFile, qint64 AET, qint64 AR,
                              bool stopped = false);
    // Date and time as the locale writes them: short date, then the time with seconds.
    static QString DateTimeText(const QDateTime &when);

private:
    db::Tdm_dorv_Main &FDataModule;
    int FDeferrals = 0;
    bool FUnsaved = false;
};

} // namespace dorvel::workspace
