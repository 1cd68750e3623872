// The SQL editor's executor: runs a script statement by statement on the data module's
// connection and writes headers, rows, effects, timings, marks and failures to a result sink.
#pragma once

#include "result_sink.h"
#include "sql_settings.h"

#include "statement_kind.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <functional>

namespace dorvel::db {
class Tdm_dorv_Main;
}

namespace dorvel::workspace {

class TSQLHistory;

// What the window (or another driver) does around an execution. Every member may be empty.
struct TExecutorHooks {
    // Called between statements and between fetched rows: the window processes its pending
    // events here, and a Stop pressed meanwhile calls TSQLExecutor::Stop.
    std::function<void()> ProcessMessages;
    // An execution starts (raise the running count, wait cursor, refresh the actions).
    std::function<void()> ExecutionStarted;
    // An execution ended, with its failure count (lower the running count, show the message
    // list when there were failures, restore the cursor).
    std::function<void(int errors)> ExecutionFinished;
    // After DDL, ATTACH or DETACH, once the database list is rebuilt: refresh the explorer and
    // close windows of databases that are gone.
    std::function<void()> RefreshExplorer;
};

// A ProcessMessages hook that calls process at most once per intervalMs: the executor asks
// after every fetched row, and letting the event loop run a million times would take most of
// a long fetch's time, while a pace of 50 per second keeps the window live (paint, Stop, Exit).
std::function<void()> PacedProcessMessages(std::function<void()> process, int intervalMs = 20);

class TSQLExecutor {
public:
    TSQLExecutor(db::Tdm_dorv_Main &dataModule, TResultSink &sink, TSQLHistory &history,
                 const TSQLSettings &settings);
    ~TSQLExecutor();
    TSQLExecutor(const TSQLExecutor &) = delete;
    TSQLExecutor &operator=(const TSQLExecutor &) = delete;

    // The text that Execute runs: the selection when it is not blank, else the whole script,
    // with line comments removed. Blank when there is nothing to run.
    static QString ScriptToRun(const QString &selection, const QString &script);
    // Removes the "--" comments that lie outside string literals, quoted identifiers and block
    // comments; every line keeps its number.
    static QString RemoveLineComments(const QString &text);

    // Runs every statement of text. Does nothing while an execution of this executor runs.
    void Run(const QString &text);
    // Ends the running execution after the current row or statement.
    void Stop() { FExecuting = false; }
    bool Executing() const { return FExecuting; }

    // Statements run and failures of the last execution, and whether a Stop ended it before
    // its end (a fetch cut short, or statements left unrun).
    int StatementCount() const { return FStmtCount; }
    int ErrorCount() const { return FExecErrorCount; }
    bool Stopped() const { return FStopped; }

    // The table layout width of TEXT columns ("Text field default size").
    int TextFieldDefaultSize = 50;
    TExecutorHooks Hooks;
    // The millisecond tick count that the timings are measured with (a monotonic clock unless
    // a test puts its own in).
    std::function<qint64()> Clock;

    static constexpr int ProgressRowStep = 1000;

private:
    enum class TOutcome { Done, Failed, Stopped };
    struct Statement {
        sqlite3 *connection = nullptr;
        int prepareResult = SQLITE_OK;
        QString text;
        db::TStatementKind kind = db::skAction;
        bool yieldsRows = false; // the prepared statement has result columns
        qint64 started = 0;      // Clock() when its preparation began
    };
    // Runs one prepared statement and writes its output. Stopped: a Stop ended its fetch
    // ("Cancelled." is written after the last row fetched).
    TOutcome runStatement(const Statement &statement);
    TOutcome fetchRows();
    void reportFailure(const Statement &statement, const QString &exceptionText);
    void afterSchemaChange();
    void processMessages();
    void finalizeStatement();

    int line(const QString &text) { return FSink.UpdateResult(text, euaLine); }
    int lines(const QString &text) { return FSink.UpdateResult(text, euaLines); }
    void status(const QString &text) { FSink.UpdateResult(text, euaStatus); }

    db::Tdm_dorv_Main &FDataModule;
    TResultSink &FSink;
    TSQLHistory &FHistory;
    const TSQLSettings &FSettings;

    sqlite3_stmt *FStmt = nullptr;
    int FStmtCount = 0;
    int FExecErrorCount = 0;
    qint64 FRecCount = 0;
    qint64 FCount = 0;
    bool FExecuting = false;
    bool FStopped = false;
};

} // namespace dorvel::workspace
