// The sqlite3 shell that the benches measure against, and timing one run of it.
#pragma once

#include "sqlite_library.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// The shell beside the bench program, else the one on PATH; empty when there is none.
inline QString benchShellPath()
{
    const QString beside = QFileInfo(dorvel::db::ProgramFolder() + QStringLiteral("/sqlite3")).absoluteFilePath();
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

// Seconds from the program's start to its exit, its output sent to /dev/null; negative when
// it failed.
inline double timeProgramToNull(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start();
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}
