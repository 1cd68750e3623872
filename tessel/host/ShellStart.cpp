/*
 * Decides whether a script's file names a program or a document and starts it accordingly. Texts
 * are converted from Tessel's code page before they reach Qt. programFor chooses the case. start
 * then either hands a URL or local file to the desktop opener, or runs the program directly with
 * split arguments, optionally waiting for it. mailFile passes an existing file to xdg-email.
 */
#include "ShellStart.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "CodePage.h"
#include "Paths.h"

namespace shellstart {

namespace {

QString toQt(const std::string& bytes) { return QString::fromStdString(CodePage::toUtf8(bytes)); }

bool looksLikeUrl(const QString& s) { return s.contains(QStringLiteral("://")) || s.startsWith(QStringLiteral("mailto:")); }

}  // namespace

std::string programFor(const std::string& file) {
    const QString name = toQt(paths::withSlashes(file));
    if (name.isEmpty() || looksLikeUrl(name))
        return {};
    QFileInfo info(name);
    // An existing path counts as a program only when it is an executable regular file. A plain
    // document or a folder gives an empty result and is opened as a document instead.
    if (info.exists())
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath().toStdString() : std::string();
    // Only bare names are searched on PATH, so a missing relative path such as "bin/x" gives an
    // empty result.
    if (!name.contains('/')) {
        QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found.toStdString();
    }
    return {};
}

bool start(const std::string& file, const std::string& parameters, const std::string& folder, bool wait) {
    const std::string program = programFor(file);
    const QString workDir = toQt(paths::withSlashes(folder));
    if (program.empty()) {
        const QString name = toQt(paths::withSlashes(file));
        // Documents need the desktop (there is none in batch mode).
        if (name.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        QUrl url = looksLikeUrl(name) ? QUrl(name) : QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath());
        if (!wait)
            return QDesktopServices::openUrl(url);
        // Waiting for a document: wait for the opener.
        return QProcess::execute(QStringLiteral("xdg-open"), {url.toString()}) == 0;
    }
    // The parameters are split like a command line but never run by a shell.
    const QStringList arguments = QProcess::splitCommand(toQt(parameters));
    if (!wait)
        return QProcess::startDetached(QString::fromStdString(program), arguments, workDir);
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(arguments);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    // The child's output goes straight to this process's own stdout and stderr.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    // Success means the program started; its exit code is not looked at.
    process.waitForFinished(-1);
    return true;
}

bool mailFile(const std::string& path) {
    const QString file = QFileInfo(toQt(paths::withSlashes(path))).absoluteFilePath();
    if (!QFileInfo::exists(file))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), file});
}

}  // namespace shellstart
