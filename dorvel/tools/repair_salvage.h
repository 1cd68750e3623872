// The row-by-row salvage: a new file built on the engine from what the damaged file can still
// read. Every object is made again from its own definition (collations and functions that only
// the program that made the file has get stand-ins while the schema is made), every readable
// row is copied with its rowid and its values as they are, and the definitions end up exactly
// as the damaged file holds them.
#pragma once

#include "database_repair.h"
#include "repair_engine.h"

#include <functional>

namespace dorvel::tools::repair {

struct TSalvageOutcome {
    QList<TRepairedTable> Tables; // what each table got; verify() counts again
    QStringList Lost;             // objects lost with an unreadable part of the schema
    QString Cause;                // why the salvage failed, when it did
};

class TSalvage {
public:
    using CancelFn = std::function<bool()>;
    using ProgressFn = std::function<void(int percent, const QString &step)>;

    // from: the damaged copy (tolerant, with stand-ins). target: a file that does not exist yet.
    TSalvage(TConnection &from, QString target, TFileSettings settings, qint64 rowLimit, CancelFn cancelled,
             ProgressFn progress);

    // False with the outcome's Cause set (or cancelled) when no sound file could be made.
    bool run(TSalvageOutcome &outcome);

private:
    bool make(TConnection &to, const TSchemaObject &object, bool schemaComplete, TSalvageOutcome &outcome);
    bool cancelled() const { return FCancelled && FCancelled(); }

    TConnection &FFrom;
    QString FTarget;
    TFileSettings FSettings;
    qint64 FRowLimit;
    CancelFn FCancelled;
    ProgressFn FProgress;
};

} // namespace dorvel::tools::repair
