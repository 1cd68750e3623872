// Running a script statement by statement and writing its outcome as text.
#include "sql_executor.h"

#include "number_text.h"
#include "result_layout.h"
#include "sql_history.h"

#include "dm_dorv_main.h"
#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QElapsedTimer>

#include <exception>

namespace dorvel::workspace {

namespace {

QString withoutLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// True when the bytes from begin to end hold more than white space and control characters.
bool holdsText(const char *begin, const char *end)
{
    for (const char *p = begin; p < end; ++p) {
        if (static_cast<unsigned char>(*p) > 32)
            return true;
    }
    return false;
}

const char *const NoDatabaseText = "No database is open.";

} // namespace

std::function<void()> PacedProcessMessages(std::function<void()> process, int intervalMs)
{
    return [process = std::move(process), intervalMs, last = QElapsedTimer()]() mutable {
        if (last.isValid() && last.elapsed() < intervalMs)
            return;
        process();
        last.start();
    };
}

TSQLExecutor::TSQLExecutor(db::Tdm_dorv_Main &dataModule, TResultSink &sink, TSQLHistory &history,
                           const TSQLSettings &settings)
    : FDataModule(dataModule), FSink(sink), FHistory(history), FSettings(settings)
{
    Clock = [] {
        static const QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        return clock.elapsed();
    };
}

TSQLExecutor::~TSQLExecutor()
{
    finalizeStatement();
}

QString TSQLExecutor::RemoveLineComments(const QString &text)
{
    return db::RemoveLineComments(text);
}

QString TSQLExecutor::ScriptToRun(const QString &selection, const QString &script)
{
    const QString &text = db::TrimControl(selection).isEmpty() ? script : selection;
    if (text.isEmpty())
        return QString();
    return RemoveLineComments(text);
}

void TSQLExecutor::processMessages()
{
    if (Hooks.ProcessMessages)
        Hooks.ProcessMessages();
}

void TSQLExecutor::finalizeStatement()
{
    if (FStmt)
        db::SQLite().sqlite3_finalize(FStmt);
    FStmt = nullptr;
}

void TSQLExecutor::Run(const QString &text)
{
    if (FExecuting)
        return;
    const QByteArray script = db::TrimControl(text).toUtf8();
    const qint64 runStarted = Clock();
    const auto &api = db::SQLite();
    bool started = false;
    // The history file is written once when the script has run, not after every statement.
    const TSQLHistory::TDeferredSave historySave(FHistory);
    try {
        FSink.SetCodeFolding(false);
        FSink.UpdateResult(QVariant(), euaClearMsg);
        if (FSettings.ClearBuffer)
            FSink.UpdateResult(QVariant(), euaClear);
        FStmtCount = 0;
        FExecErrorCount = 0;
        FStopped = false;
        FExecuting = true;
        started = true;
        if (Hooks.ExecutionStarted)
            Hooks.ExecutionStarted();
        FSink.UpdateResult(QVariant(), euaBeginUpdate);

        if (sqlite3 *connection = FDataModule.Connection()) {
            sqlite3_stmt *pragma = nullptr;
            api.sqlite3_prepare_v2(connection, "PRAGMA synchronous=NORMAL", -1, &pragma, nullptr);
            if (pragma) {
                api.sqlite3_step(pragma);
                api.sqlite3_finalize(pragma);
            }
        }

        // The remaining text is the script from this offset on; the engine's tail moves it.
        const char *const scriptEnd = script.constData() + script.size();
        const char *remaining = script.constData();
        while (remaining < scriptEnd) {
            // A Stop that came while the previous statement's events were processed: the rest
            // of the script is not run.
            if (!FExecuting) {
                line(QStringLiteral("Cancelled."));
                FStopped = true;
                break;
            }
            if (FSettings.StopOnError && FExecErrorCount > 0)
                break;
            ++FStmtCount;
            Statement statement;
            statement.started = Clock(); // the statement's time includes its preparation
            statement.connection = FDataModule.Connection();
            const char *tail = scriptEnd;
            if (statement.connection) {
                statement.prepareResult =
                    api.sqlite3_prepare_v2(statement.connection, remaining, -1, &FStmt, &tail);
                if (statement.prepareResult != SQLITE_OK) {
                    // The engine's tail points where its parser stopped, inside the failing
                    // statement: going on from there would run the rest of a mistyped
                    // statement (EXPLAN DELETE ... would delete). Skip the whole statement.
                    finalizeStatement();
                    // The engine passes over empty statements (";;") before the one it failed on.
                    const QByteArrayView text(script);
                    const qsizetype from = db::SkipEmptyStatements(text, remaining - script.constData());
                    const qsizetype end = db::StatementEnd(text, from);
                    tail = script.constData() + end;
                    statement.text = db::TrimControl(QString::fromUtf8(script.constData() + from, end - from));
                } else if (FStmt && api.sqlite3_sql) {
                    // An engine too old to give a statement's text gets no text (kind "Action").
                    statement.text = db::EngineText(api.sqlite3_sql(FStmt));
                }
                // The engine's text includes the comments before the statement.
                statement.kind = db::GetStatementKind(db::WithoutLeadingComments(statement.text));
                // Whatever has result columns shows its rows (VALUES, ... RETURNING, a select
                // the classifier did not take for one).
                statement.yieldsRows = FStmt && api.sqlite3_column_count(FStmt) > 0;
                if (statement.yieldsRows && statement.kind == db::skAction)
                    statement.kind = db::skSelect;
            } else {
                // Nothing can be prepared, so the rest of the script is one failed statement.
                statement.prepareResult = SQLITE_MISUSE;
                statement.text = db::TrimControl(QString::fromUtf8(remaining, scriptEnd - remaining));
                statement.kind = db::GetStatementKind(db::WithoutLeadingComments(statement.text));
            }

            TOutcome outcome = TOutcome::Failed;
            QString exceptionText;
            try {
                outcome = runStatement(statement);
                if (outcome == TOutcome::Done && (statement.kind == db::skDDL || statement.kind == db::skAttach
                                                  || statement.kind == db::skDetach))
                    afterSchemaChange();
            } catch (const std::exception &error) {
                outcome = TOutcome::Failed;
                exceptionText = QString::fromLocal8Bit(error.what());
            } catch (...) {
                outcome = TOutcome::Failed;
                exceptionText = QStringLiteral("Unknown error.");
            }
            if (outcome == TOutcome::Failed)
                reportFailure(statement, exceptionText);

            line(QString());
            // No progress (only white space consumed, or no tail) ends the script.
            if (tail && tail > remaining && tail <= scriptEnd && holdsText(remaining, tail))
                remaining = tail;
            else
                remaining = scriptEnd;

            // A fetch that a Stop ended has said so where it stopped.
            if (outcome == TOutcome::Stopped) {
                FStopped = true;
                break;
            }
            processMessages();
        }
    } catch (...) {
        // A sink or hook that throws ends the script; the execution still ends cleanly.
    }
    finalizeStatement();
    FExecuting = false;
    try {
        status((FStopped ? QStringLiteral("Stopped: %1 statements, %2 errors, %3 s")
                         : QStringLiteral("Done: %1 statements, %2 errors, %3 s"))
                   .arg(QString::number(FStmtCount), QString::number(FExecErrorCount),
                        FixedText(double(Clock() - runStarted) / 1000.0, 2)));
        FSink.UpdateResult(QVariant(), euaEndUpdate);
        if (started && Hooks.ExecutionFinished)
            Hooks.ExecutionFinished(FExecErrorCount);
        FSink.SetCodeFolding(true);
        if (FSettings.CollapseResults)
            FSink.CollapseAll();
        else
            FSink.UpdateResult(QVariant(), euaGoBottom);
    } catch (...) {
    }
}

TSQLExecutor::TOutcome TSQLExecutor::runStatement(const Statement &statement)
{
    const auto &api = db::SQLite();
    status(QStringLiteral("Executing statement #%1").arg(FStmtCount));
    line(QStringLiteral("[#%1: %2]").arg(QString::number(FStmtCount), db::StatementKindName(statement.kind)));
    line(QString());
    FSink.UpdateResult(QVariant(), euaSetOKStart);
    if (statement.prepareResult != SQLITE_OK)
        return TOutcome::Failed;

    qint64 rows = 0;
    qint64 historyTime = 0;
    TOutcome outcome = TOutcome::Done;
    if (statement.kind == db::skSelect || statement.yieldsRows) {
        const qint64 execTime = Clock() - statement.started;
        const qint64 fetchStarted = Clock();
        outcome = fetchRows();
        if (outcome == TOutcome::Failed)
            return outcome;
        const qint64 fetchTime = Clock() - fetchStarted;
        finalizeStatement();
        rows = FRecCount;
        line(QStringLiteral("%1 row(s) fetched").arg(FRecCount));
        const QString fetchText = FixedText(double(fetchTime) / 1000.0, 2);
        if (execTime < 100)
            line(QStringLiteral("Exec time: %1 ms / Fetch time: %2 s").arg(QString::number(execTime), fetchText));
        else
            line(QStringLiteral("Exec time: %1 s / Fetch time: %2 s")
                     .arg(FixedText(double(execTime) / 1000.0, 2), fetchText));
        // A query's work is done while its rows are stepped: the history counts both parts.
        historyTime = execTime + fetchTime;
    } else {
        // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE: a statement
        // that changes no rows (ROLLBACK, DDL, ...) must not report that count as its own.
        const auto totalChanges = [&] {
            return api.sqlite3_total_changes ? api.sqlite3_total_changes(statement.connection) : -1;
        };
        const int totalBefore = totalChanges();
        if (FStmt) {
            const int result = api.sqlite3_step(FStmt);
            if (result != SQLITE_ROW && result != SQLITE_DONE)
                return TOutcome::Failed;
        }
        const int totalAfter = totalChanges();
        rows = totalBefore >= 0 && totalAfter == totalBefore ? 0 : api.sqlite3_changes(statement.connection);
        finalizeStatement();
        const qint64 execTime = Clock() - statement.started;
        historyTime = execTime;
        switch (statement.kind) {
        case db::skDDL:
            line(QStringLiteral("DDL processed."));
            break;
        case db::skAttach:
            line(QStringLiteral("Attach processed."));
            break;
        case db::skDetach:
            line(QStringLiteral("Detach processed."));
            break;
        case db::skDelete:
        case db::skInsert:
        case db::skUpdate:
            line(QStringLiteral("%1 row(s) affected.").arg(rows));
            break;
        default:
            line(QStringLiteral("Action processed."));
            break;
        }
        line(QStringLiteral("Exec time: ") + DurationText(execTime));
    }
    // A stopped statement is kept too, marked as stopped: it may be wanted again, narrowed.
    FHistory.UpdateHistory(statement.text, historyTime, rows, outcome == TOutcome::Stopped);
    return outcome;
}

TSQLExecutor::TOutcome TSQLExecutor::fetchRows()
{
    const auto &api = db::SQLite();
    FCount = 0;
    FRecCount = 0;
    int result = api.sqlite3_step(FStmt);
    TResultLayout layout(FSettings.FormatType, TextFieldDefaultSize);
    layout.Describe(FStmt, result == SQLITE_ROW);
    for (const QString &header : layout.HeaderLines())
        line(header);
    const bool tableLayout = layout.TableLayout();
    QByteArray rowBytes;
    bool stopped = false;
    while (result == SQLITE_ROW) {
        if (tableLayout) {
            rowBytes.resize(0); // keeps its capacity: no allocation per row
            layout.AppendTableRowUtf8(rowBytes, FStmt);
            FSink.AppendUtf8Line(rowBytes);
        } else {
            FSink.UpdateResult(layout.FormatRow(FStmt), euaLines);
        }
        ++FRecCount;
        ++FCount;
        if (FCount % ProgressRowStep == 0)
            status(QStringLiteral("Fetching: %1").arg(FCount));
        if (!FExecuting) {
            line(QStringLiteral("Cancelled."));
            stopped = true;
            break;
        }
        processMessages();
        result = api.sqlite3_step(FStmt);
    }
    line(layout.DashLine());
    line(QString());
    if (stopped)
        return TOutcome::Stopped;
    return result == SQLITE_DONE ? TOutcome::Done : TOutcome::Failed;
}

void TSQLExecutor::reportFailure(const Statement &statement, const QString &exceptionText)
{
    const auto &api = db::SQLite();
    QString message;
    int code = SQLITE_MISUSE;
    int extendedCode = SQLITE_MISUSE;
    if (statement.connection) {
        message = db::EngineText(api.sqlite3_errmsg(statement.connection));
        code = api.sqlite3_errcode(statement.connection);
        extendedCode = api.sqlite3_extended_errcode ? api.sqlite3_extended_errcode(statement.connection) : code;
        // A failure that the engine did not report (an exception) is told by its own text.
        if (code == SQLITE_OK && !exceptionText.isEmpty())
            message = exceptionText;
    } else {
        message = QLatin1String(NoDatabaseText);
    }
    // One arg call: a "%1" inside the engine's message (a quoted name) must stay as it is.
    const QString errorText = QStringLiteral("%1 [Error/Extended code: %2/%3]")
                                  .arg(message, QString::number(code), QString::number(extendedCode));
    FSink.UpdateResult(TFailureData{FStmtCount, withoutLineBreaks(message), withoutLineBreaks(statement.text)}.toVariant(),
                       euaSetFailStart);
    line(QStringLiteral("Statement #%1:").arg(FStmtCount));
    lines(errorText);
    ++FExecErrorCount;
    finalizeStatement();
}

void TSQLExecutor::afterSchemaChange()
{
    // Errors of the refresh do not make the statement fail.
    try {
        FDataModule.AttachDatabase(QString());
        if (Hooks.RefreshExplorer)
            Hooks.RefreshExplorer();
    } catch (...) {
    }
}

} // namespace dorvel::workspace
