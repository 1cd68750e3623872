// Row counts of tables and views taken off the user interface thread: a worker thread reads
// them on connections of its own, opened query-only on the database files, and hands each
// count to the owner's thread as it arrives.
#pragma once

#include <sqlite3.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace dorvel::workspace {

// The objects of one database file to count.
struct TCountJob {
    int DBIndex = -1;
    QString FileName;
    QStringList Objects;
};

class TRowCounter {
public:
    // count is -1 when the object could not be counted (locked, gone, not a database).
    using CountHandler = std::function<void(int database, const QString &object, std::int64_t count)>;

    // The handlers run on context's thread, and only while context exists.
    TRowCounter(QObject *context, CountHandler onCount, std::function<void()> onFinished = {});
    ~TRowCounter();
    TRowCounter(const TRowCounter &) = delete;
    TRowCounter &operator=(const TRowCounter &) = delete;

    // Stops a count under way, then counts the jobs in their order.
    void Start(QList<TCountJob> jobs);
    // Stops the worker: the statement running is interrupted, nothing more is reported.
    void Stop();
    // True from Start until the last count has been handed to the owner's thread.
    bool Running() const;

    // Counts one object on a connection of the calling thread; -1 when that fails.
    static std::int64_t CountRows(sqlite3 *connection, const QString &schema, const QString &object);

private:
    struct Shared;
    QPointer<QObject> FContext;
    CountHandler FOnCount;
    std::function<void()> FOnFinished;
    std::shared_ptr<Shared> FShared;
    std::thread FWorker;
};

} // namespace dorvel::workspace
