// Shared helpers of the workspace tests: a private folder, a data module on a database there,
// an in-memory result buffer, and texts with timings masked.
#pragma once

#include "result_buffer.h"
#include "sql_executor.h"
#include "sql_history.h"
#include "sql_settings.h"

#include "dm_dorv_main.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace dorvel::workspace::test {

// The lines joined by "\n" with every time figure replaced by "#": "Exec time: # ms / Fetch
// time: # s", "Done: 3 statements, 1 errors, # s", "Stopped: ...". Whole outputs compare as one
// text.
QString Masked(const QStringList &lines);
QString MaskedLine(const QString &line);

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &name) const { return folder.filePath(name); }
    QString dataFolder() const { return folder.path() + QLatin1Char('/'); }
    // A writable copy of the chinook sample database in the test's folder.
    QString copyChinook(const QString &name = QStringLiteral("chinook.sqlite")) const;
    // Runs sql on the open database; fails the test on an engine error.
    void exec(const QString &sql) const;

    // What a program run as a child process gave back.
    struct TProgramOutcome {
        int exitCode = -1; // -1 when it crashed or did not end in time
        QString out;
        QString err;
    };
    // Runs program (the built dorvel) with arguments in the test's folder, with HOME there and
    // its data below; input goes to its standard input.
    TProgramOutcome runProgram(const QString &program, const QStringList &arguments,
                               const QByteArray &input = QByteArray(), int timeoutMs = 120000) const;

    QTemporaryDir folder;
    std::unique_ptr<db::Tdm_dorv_Main> dm;
};

// An editor: buffer, executor and its settings, sharing the test's data module and a history.
class ExecutorTest : public WorkspaceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a script as Execute does (comments removed) and returns the masked buffer.
    QString run(const QString &script);

    TSQLSettings settings;
    std::unique_ptr<TSQLHistory> history;
    std::unique_ptr<TResultBuffer> buffer;
    std::unique_ptr<TSQLExecutor> executor;
};

} // namespace dorvel::workspace::test
