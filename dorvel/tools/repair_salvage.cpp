#include "repair_salvage.h"

#include "sqlite_library.h"

#include <limits>
#include <map>
#include <queue>

namespace dorvel::tools::repair {

using db::SQLite;

namespace {

constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
constexpr qint64 kHighest = std::numeric_limits<qint64>::max();
// Probes into unreadable stretches of one table before the rest is given up: a fixed part and
// two per row copied (holes are about as wide as the rows they swallowed).
constexpr qint64 kProbes = 4096;

// Copies the readable rows of one table. A rowid table is read in rowid order; where reading
// fails, the rows beyond are looked for by probing rowids: forward from the hole in doubling
// steps, then the stretches that the probes stepped over are narrowed down by halves, the
// narrowest first, so that a readable page between two unreadable ones is found; from every
// rowid where reading works again the rows are read upwards and back downwards. What the probes
// find is copied afterwards in rowid order, so that the new table's pages fill up as they do
// when rows are appended.
class TTableSalvage {
public:
    TTableSalvage(TConnection &from, TConnection &to, const TTableShape &shape, qint64 rowLimit,
                  const std::function<bool()> &cancelled)
        : FFrom(from), FTo(to), FShape(shape), FRowLimit(rowLimit), FCancelled(cancelled)
    {
    }

    // False when cancelled.
    bool run(TRepairedTable &result)
    {
        FResult = &result;
        QByteArray marks = "?";
        for (qsizetype i = 1; i < FShape.Plain.size(); ++i)
            marks += ",?";
        const QByteArray list = FShape.Plain.join(',');
        const QByteArray table = "main." + Quoted(FShape.Name);
        if (FShape.WithoutRowid)
            return runWithoutRowid(table, list, marks);
        FUp = std::make_unique<TStatement>(
            FFrom, FShape.select(FShape.Plain) + " where " + FShape.Rowid + ">=?1 order by " + FShape.Rowid);
        FDown = std::make_unique<TStatement>(
            FFrom, FShape.select(FShape.Plain) + " where " + FShape.Rowid + "<?1 order by " + FShape.Rowid + " desc");
        FInsert = std::make_unique<TStatement>(FTo, "insert into " + table + "(" + FShape.Rowid + "," + list + ") values(?," + marks + ")");
        if (!*FUp || !*FDown || !*FInsert) {
            result.Unreadable = true;
            return !stopped();
        }
        const TRun whole = ascend(kLowest, kHighest, true);
        if (whole.End != TRun::Failed || stopped())
            return !stopped();
        result.Unreadable = true;
        if (whole.Any && whole.Highest == kHighest)
            return true;
        FGaps.push({whole.Any ? whole.Highest + 1 : kLowest, kHighest, true});
        while (!FGaps.empty() && !stopped() && FProbes < kProbes + 2 * (result.Rows + FRowsFound)) {
            const TGap gap = FGaps.top();
            FGaps.pop();
            if (gap.Sweep)
                sweep(gap);
            else
                bisect(gap);
        }
        // Every stretch found lies above the rows copied so far, and they do not overlap.
        for (const auto &[lowest, highest] : FFound) {
            if (stopped())
                break;
            ascend(lowest, highest, true);
        }
        return !stopped();
    }

private:
    // Rows of one read: the lowest and highest rowid read, and how the read ended.
    struct TRun {
        bool Any = false;
        qint64 Lowest = 0;
        qint64 Highest = 0;
        qint64 Rows = 0;
        enum { Done, Beyond, Failed } End = Failed;
    };
    // Rowids First..Last (both included) not looked at yet. A sweep gap begins where reading
    // failed; a bisect gap lies between places where it failed.
    struct TGap {
        qint64 First;
        qint64 Last;
        bool Sweep;

        quint64 width() const { return quint64(Last) - quint64(First); }
        // Sweeps first, then the narrowest stretch.
        bool operator<(const TGap &other) const
        {
            return Sweep != other.Sweep ? other.Sweep : width() > other.width();
        }
    };

    bool stopped()
    {
        if (!FStopped && FCancelled && ++FQuestions % 256 == 0)
            FStopped = FCancelled();
        return FStopped;
    }

    // The rows from rowid `from` upwards that lie in from..last, copied or only noted. A rowid
    // that does not rise counts as the place where reading fails: a damaged tree can hand rows
    // back in a circle.
    TRun ascend(qint64 from, qint64 last, bool copy)
    {
        TRun run;
        ++FProbes;
        FUp->reset();
        SQLite().sqlite3_bind_int64(FUp->handle(), 1, from);
        for (;;) {
            const int step = FUp->step();
            if (step != SQLITE_ROW) {
                run.End = step == SQLITE_DONE ? TRun::Done : TRun::Failed;
                break;
            }
            const qint64 rowid = FUp->integer(0);
            if (rowid < from || (run.Any && rowid <= run.Highest) || stopped())
                break;
            if (rowid > last) {
                run.End = TRun::Beyond;
                break;
            }
            if (copy)
                copyRow(*FUp);
            if (!run.Any)
                run.Lowest = rowid;
            run.Any = true;
            run.Highest = rowid;
            ++run.Rows;
        }
        if (!copy)
            found(run);
        return run;
    }
    // The rows below rowid `below`, downwards, that lie in first..below-1; only noted.
    TRun descend(qint64 below, qint64 first)
    {
        TRun run;
        ++FProbes;
        FDown->reset();
        SQLite().sqlite3_bind_int64(FDown->handle(), 1, below);
        for (;;) {
            const int step = FDown->step();
            if (step != SQLITE_ROW) {
                run.End = step == SQLITE_DONE ? TRun::Done : TRun::Failed;
                break;
            }
            const qint64 rowid = FDown->integer(0);
            if (rowid >= below || (run.Any && rowid >= run.Lowest) || stopped())
                break;
            if (rowid < first) {
                run.End = TRun::Beyond;
                break;
            }
            if (!run.Any)
                run.Highest = rowid;
            run.Any = true;
            run.Lowest = rowid;
            ++run.Rows;
        }
        found(run);
        return run;
    }
    void found(const TRun &run)
    {
        if (!run.Any)
            return;
        FFound[run.Lowest] = run.Highest;
        FRowsFound += run.Rows;
    }
    static bool works(const TRun &run) { return run.Any || run.End != TRun::Failed; }

    // Reading from `at` worked: the rows of first..at-1 are read downwards from there; what
    // that cannot reach is narrowed down later.
    void fillBelow(qint64 first, qint64 at)
    {
        if (at == kLowest || first > at - 1)
            return;
        const TRun down = descend(at, first);
        if (down.End != TRun::Failed)
            return;
        if (down.Any && down.Lowest == kLowest)
            return;
        const qint64 top = down.Any ? down.Lowest - 1 : at - 1;
        if (top >= first)
            FGaps.push({first, top, false});
    }
    void continueAfter(const TRun &up, qint64 last)
    {
        if (up.End == TRun::Failed && up.Highest < last)
            FGaps.push({up.Highest + 1, last, true});
    }

    // Probes forward from the start of a hole in doubling steps until reading works again; the
    // stretches between the failed probes are narrowed down later.
    void sweep(const TGap &gap)
    {
        qint64 at = gap.First;
        qint64 below = gap.First; // the lowest rowid not looked at yet
        quint64 step = 1;
        for (;;) {
            const TRun up = ascend(at, gap.Last, false);
            if (works(up)) {
                fillBelow(below, at);
                continueAfter(up, gap.Last);
                return;
            }
            if (below < at)
                FGaps.push({below, at - 1, false});
            if (at == gap.Last || stopped())
                return;
            below = at + 1;
            at = quint64(gap.Last) - quint64(at) <= step ? gap.Last : qint64(quint64(at) + step);
            if (step < (quint64(1) << 62))
                step *= 2;
        }
    }
    // Probes the middle of a stretch between failed probes; halves it further when that fails.
    void bisect(const TGap &gap)
    {
        const qint64 middle = qint64(quint64(gap.First) + (quint64(gap.Last) - quint64(gap.First)) / 2);
        const TRun up = ascend(middle, gap.Last, false);
        if (works(up)) {
            fillBelow(gap.First, middle);
            continueAfter(up, gap.Last);
            return;
        }
        if (gap.First < middle)
            FGaps.push({gap.First, middle - 1, false});
        if (middle < gap.Last)
            FGaps.push({middle + 1, gap.Last, false});
    }

    // Without a rowid to probe, the key order is read from both ends: up to the first
    // unreadable page, then down from the last row until the rows meet or reading fails.
    bool runWithoutRowid(const QByteArray &table, const QByteArray &list, const QByteArray &marks)
    {
        const QByteArray ascending = FShape.Key.join(',');
        const QByteArray descending = FShape.Key.join(" desc,") + " desc";
        TStatement insert(FTo, "insert or ignore into " + table + "(" + list + ") values(" + marks + ")");
        TStatement read(FFrom, "select " + list + " from " + table + " order by " + ascending);
        if (!read || !insert) {
            FResult->Unreadable = true;
            return !stopped();
        }
        qint64 rows = 0;
        int step;
        while ((step = read.step()) == SQLITE_ROW && ++rows <= FRowLimit && !stopped())
            copyRow(read, insert);
        if (step == SQLITE_DONE || stopped())
            return !stopped();
        FResult->Unreadable = true;
        TStatement back(FFrom, "select " + list + " from " + table + " order by " + descending);
        while (back && back.step() == SQLITE_ROW && ++rows <= FRowLimit && !stopped() && copyRow(back, insert)) {
        }
        return !stopped();
    }

    bool copyRow(const TStatement &read) { return copyRow(read, *FInsert); }
    // Binds the row's values as they are; false when the row was not added (it is there
    // already, or the insert failed).
    bool copyRow(const TStatement &read, const TStatement &insert)
    {
        const auto &api = SQLite();
        sqlite3_stmt *from = read.handle();
        sqlite3_stmt *to = insert.handle();
        api.sqlite3_reset(to);
        const int count = api.sqlite3_column_count(from);
        for (int column = 0; column < count; ++column) {
            const int index = column + 1;
            switch (api.sqlite3_column_type(from, column)) {
            case SQLITE_INTEGER:
                api.sqlite3_bind_int64(to, index, api.sqlite3_column_int64(from, column));
                break;
            case SQLITE_FLOAT:
                api.sqlite3_bind_double(to, index, api.sqlite3_column_double(from, column));
                break;
            case SQLITE_TEXT: {
                const auto *text = reinterpret_cast<const char *>(api.sqlite3_column_text(from, column));
                api.sqlite3_bind_text(to, index, text ? text : "", api.sqlite3_column_bytes(from, column), SQLITE_TRANSIENT);
                break;
            }
            case SQLITE_BLOB: {
                const void *blob = api.sqlite3_column_blob(from, column);
                api.sqlite3_bind_blob(to, index, blob ? blob : "", api.sqlite3_column_bytes(from, column), SQLITE_TRANSIENT);
                break;
            }
            default:
                api.sqlite3_bind_null(to, index);
            }
        }
        const bool added = api.sqlite3_step(to) == SQLITE_DONE && api.sqlite3_changes(FTo.handle()) > 0;
        if (added)
            ++FResult->Rows;
        else
            FResult->Unreadable = true;
        return added;
    }

    TConnection &FFrom;
    TConnection &FTo;
    const TTableShape &FShape;
    qint64 FRowLimit;
    std::function<bool()> FCancelled;
    TRepairedTable *FResult = nullptr;
    std::unique_ptr<TStatement> FUp;
    std::unique_ptr<TStatement> FDown;
    std::unique_ptr<TStatement> FInsert;
    std::priority_queue<TGap> FGaps;
    std::map<qint64, qint64> FFound; // readable stretches not copied yet: lowest rowid, highest rowid
    qint64 FRowsFound = 0;
    qint64 FProbes = 0;
    qint64 FQuestions = 0;
    bool FStopped = false;
};

bool exists(TConnection &connection, const TSchemaObject &object)
{
    TStatement find(connection, "select 1 from main.sqlite_master where type=?1 and name=?2");
    SQLite().sqlite3_bind_text(find.handle(), 1, object.Type.constData(), int(object.Type.size()), SQLITE_TRANSIENT);
    SQLite().sqlite3_bind_text(find.handle(), 2, object.Name.constData(), int(object.Name.size()), SQLITE_TRANSIENT);
    return find && find.step() == SQLITE_ROW;
}

void bindText(const TStatement &statement, int index, const QByteArray &text)
{
    SQLite().sqlite3_bind_text(statement.handle(), index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

TSalvage::TSalvage(TConnection &from, QString target, TFileSettings settings, qint64 rowLimit, CancelFn cancelled,
                   ProgressFn progress)
    : FFrom(from), FTarget(std::move(target)), FSettings(std::move(settings)), FRowLimit(rowLimit),
      FCancelled(std::move(cancelled)), FProgress(std::move(progress))
{
}

// Makes one object from its definition. An object the file still defines must come back: when
// it cannot, the salvage fails, unless part of the schema was unreadable (then the object may
// be a remnant of it and is reported lost).
bool TSalvage::make(TConnection &to, const TSchemaObject &object, bool schemaComplete, TSalvageOutcome &outcome)
{
    to.setActivity(object.Name);
    if (to.exec(object.Sql))
        return true;
    if (!schemaComplete) {
        outcome.Lost << Display(object.Name);
        return true;
    }
    outcome.Cause = QStringLiteral("the %1 \"%2\" could not be made again (%3).")
                        .arg(QString::fromUtf8(object.Type), Display(object.Name), to.errorText());
    return false;
}

bool TSalvage::run(TSalvageOutcome &outcome)
{
    bool complete = false;
    const QList<TSchemaObject> schema = ReadSchema(FFrom, complete);
    if (schema.isEmpty()) {
        outcome.Cause = QStringLiteral("nothing in the file could be read (%1).").arg(FFrom.errorText());
        return false;
    }
    TConnection to(FTarget);
    if (!to) {
        outcome.Cause = QStringLiteral("the rebuilt file could not be made (%1).").arg(to.errorText());
        return false;
    }
    to.useStandIns();
    for (const QByteArray &pragma : FSettings.creationPragmas())
        to.exec(pragma);
    // A new file that nobody else sees yet: one transaction, no journal. Names the engine keeps
    // for itself (sqlite_stat1, ...) may be made; the rows come as they are, checked or not.
    to.exec("pragma journal_mode=off; pragma synchronous=off; pragma foreign_keys=off; pragma writable_schema=on; "
            "pragma ignore_check_constraints=on; begin");

    // Tables first, rows next, then the virtual tables, indexes, views and triggers (triggers
    // last, so that the copied rows fire nothing).
    QList<TSchemaObject> tables;
    const TSchemaObject *sequence = nullptr;
    for (const TSchemaObject &object : schema) {
        if (!object.hasRows() || object.SqlNull)
            continue;
        if (object.Name.compare("sqlite_sequence", Qt::CaseInsensitive) == 0)
            sequence = &object;
        // sqlite_sequence comes with the first AUTOINCREMENT table.
        if (!exists(to, object) && !make(to, object, complete, outcome))
            return false;
        if (exists(to, object))
            tables << object;
    }
    int done = 0;
    for (const TSchemaObject &object : std::as_const(tables)) {
        if (sequence && object.Name == sequence->Name)
            continue;
        if (FProgress)
            FProgress(60 + 30 * done++ / int(tables.size()), QStringLiteral("Salvaging %1").arg(Display(object.Name)));
        TTableShape shape;
        QString error;
        TRepairedTable result;
        result.Name = Display(object.Name);
        to.setActivity(object.Name);
        const bool readable = ReadTableShape(FFrom, object.Name, shape, error);
        if (readable && shape.rowidHidden()) {
            outcome.Cause = shape.rowidHiddenText();
            return false;
        }
        if (!readable) {
            if (complete) {
                outcome.Cause = error;
                return false;
            }
            result.Unreadable = true;
        } else if (!TTableSalvage(FFrom, to, shape, FRowLimit, FCancelled).run(result)) {
            return false;
        }
        outcome.Tables << result;
    }
    if (sequence) {
        // The copied rows have already moved the counters; the damaged file's own counters
        // replace them (they may be higher), unless they cannot be read at all.
        TRepairedTable result;
        result.Name = Display(sequence->Name);
        TTableShape shape;
        QString error;
        TStatement first(FFrom, "select 1 from main.sqlite_sequence limit 1");
        const int step = first.step();
        if ((step == SQLITE_ROW || step == SQLITE_DONE) && ReadTableShape(FFrom, sequence->Name, shape, error)) {
            to.exec("delete from main.sqlite_sequence");
            if (!TTableSalvage(FFrom, to, shape, FRowLimit, FCancelled).run(result))
                return false;
        } else {
            result.Unreadable = true;
        }
        outcome.Tables << result;
    }
    // Virtual tables keep their rows in tables of their own, copied above: their schema rows
    // are written as they are, as the shell's dump does.
    for (const TSchemaObject &object : schema) {
        if (!object.isVirtual())
            continue;
        TStatement add(to, "insert into main.sqlite_master(type,name,tbl_name,rootpage,sql) values('table',?1,?2,0,?3)");
        bindText(add, 1, object.Name);
        bindText(add, 2, object.TableName);
        bindText(add, 3, object.Sql);
        if (!add || add.step() != SQLITE_DONE) {
            outcome.Cause = QStringLiteral("the virtual table \"%1\" could not be made again (%2).")
                                .arg(Display(object.Name), to.errorText());
            return false;
        }
    }
    for (const char *type : {"index", "view", "trigger"}) {
        for (const TSchemaObject &object : schema) {
            if (object.Type == type && !object.SqlNull && !make(to, object, complete, outcome))
                return false;
        }
    }
    // The engine writes a definition its own way ("CREATE TABLE" in capitals, no IF NOT
    // EXISTS): the damaged file's text replaces it, so every definition stays as it was.
    for (const TSchemaObject &object : schema) {
        if (object.SqlNull)
            continue;
        TStatement keep(to, "update main.sqlite_master set sql=?1 where type=?2 and name=?3 and sql is not ?1");
        bindText(keep, 1, object.Sql);
        bindText(keep, 2, object.Type);
        bindText(keep, 3, object.Name);
        if (!keep || keep.step() != SQLITE_DONE) {
            outcome.Cause = QStringLiteral("the definition of \"%1\" could not be kept (%2).").arg(Display(object.Name), to.errorText());
            return false;
        }
    }
    // A stand-in that was called ordered or computed something the rebuilt file now holds:
    // an index, a key or a generated value that the file's own program would make otherwise.
    const QStringList called = to.calledStandIns();
    if (!called.isEmpty()) {
        outcome.Cause = QStringLiteral("the file needs %1, which only the program that made it has; without it the "
                                       "rebuilt file would not hold what the file holds.")
                            .arg(called.join(QStringLiteral(", ")));
        return false;
    }
    if (!to.exec("commit")) {
        outcome.Cause = QStringLiteral("the rebuilt file could not be written (%1).").arg(to.errorText());
        return false;
    }
    if (!complete)
        outcome.Lost << QStringLiteral("(part of the schema was unreadable)");
    return true;
}

} // namespace dorvel::tools::repair
