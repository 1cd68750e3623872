// Counting rows on a worker thread.
#include "row_counter.h"

#include "sql_text.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QFileInfo>
#include <QMetaObject>

#include <mutex>

namespace dorvel::workspace {

struct TRowCounter::Shared {
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<bool> delivered{false}; // set on the owner's thread once the last count is handed over
    std::mutex lock;               // guards connection against interrupt while it closes
    sqlite3 *connection = nullptr; // the worker's connection while one is open
};

TRowCounter::TRowCounter(QObject *context, CountHandler onCount, std::function<void()> onFinished)
    : FContext(context), FOnCount(std::move(onCount)), FOnFinished(std::move(onFinished))
{
}

TRowCounter::~TRowCounter()
{
    Stop();
}

bool TRowCounter::Running() const
{
    return FShared && !FShared->delivered.load();
}

void TRowCounter::Stop()
{
    if (FShared) {
        FShared->stop = true;
        std::lock_guard<std::mutex> guard(FShared->lock);
        if (FShared->connection)
            db::SQLite().sqlite3_interrupt(FShared->connection);
    }
    if (FWorker.joinable())
        FWorker.join();
    FShared.reset();
}

std::int64_t TRowCounter::CountRows(sqlite3 *connection, const QString &schema, const QString &object)
{
    const auto &api = db::SQLite();
    sqlite3_stmt *statement = nullptr;
    db::PrepareSQL(connection,
                   QStringLiteral("select count(*) from %1.%2").arg(db::QuoteIdentifier(schema), db::QuoteIdentifier(object)),
                   statement);
    if (!statement)
        return -1;
    std::int64_t count = -1;
    if (api.sqlite3_step(statement) == SQLITE_ROW)
        count = api.sqlite3_column_int64(statement, 0);
    db::FinalizeSQL(statement);
    return count;
}

void TRowCounter::Start(QList<TCountJob> jobs)
{
    Stop();
    auto shared = std::make_shared<Shared>();
    FShared = shared;
    shared->running = true;
    QPointer<QObject> context = FContext;
    CountHandler onCount = FOnCount;
    std::function<void()> onFinished = FOnFinished;
    FWorker = std::thread([shared, context, onCount, onFinished, jobs = std::move(jobs)] {
        const auto &api = db::SQLite();
        // A count that arrives after Stop() belongs to a tree that is gone: it is dropped.
        auto post = [&context, &shared](std::function<void()> call) {
            if (QObject *target = context.data())
                QMetaObject::invokeMethod(
                    target, [shared, call = std::move(call)] { if (!shared->stop) call(); }, Qt::QueuedConnection);
        };
        for (const TCountJob &job : jobs) {
            if (shared->stop)
                break;
            // Never create a file: one that went away is not counted.
            sqlite3 *connection = nullptr;
            if (!QFileInfo(job.FileName).isFile() || db::OpenDatabase(job.FileName, connection) != SQLITE_OK) {
                db::CloseDatabase(connection);
                continue;
            }
            // Only reads: the program's own connection stays the only one that writes.
            api.sqlite3_exec(connection, "pragma query_only = 1;", nullptr, nullptr, nullptr);
            api.sqlite3_busy_timeout(connection, 2000);
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                shared->connection = connection;
            }
            for (const QString &object : job.Objects) {
                if (shared->stop)
                    break;
                const std::int64_t count = CountRows(connection, QStringLiteral("main"), object);
                if (shared->stop)
                    break;
                if (onCount)
                    post([onCount, database = job.DBIndex, object, count] { onCount(database, object, count); });
            }
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                shared->connection = nullptr;
            }
            db::CloseDatabase(connection);
        }
        shared->running = false;
        // Queued after every count: when it runs, all of them have been handed over.
        if (!shared->stop)
            post([shared, onFinished] {
                shared->delivered = true;
                if (onFinished)
                    onFinished();
            });
    });
}

} // namespace dorvel::workspace
