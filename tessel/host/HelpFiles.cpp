/*
 * Picks and opens the help file. chooseHelpFile applies the order: the script's request, then the
 * [app] help setting, then the manual beside or under the program folder. openHelp gathers those
 * inputs, makes the choice absolute and passes it to the replaceable opener. The opener is a
 * function-local static shared by openHelp and setHelpOpener, and it starts as the desktop opener.
 */
#include "HelpFiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "CodePage.h"
#include "Paths.h"
#include "cIni.h"

namespace helpfiles {

namespace {

bool openWithDesktop(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::function<bool(const std::string&)>& opener() {
    static std::function<bool(const std::string&)> current = openWithDesktop;
    return current;
}

}  // namespace

std::string chooseHelpFile(const std::string& requested, const std::string& applicationHelp,
                           const std::string& startDir, const std::string& programFolder) {
    if (!requested.empty())
        return paths::withSlashes(requested);
    if (!applicationHelp.empty()) {
        const std::string help = paths::withSlashes(applicationHelp);
        // An absolute setting is kept as it is; a relative one is taken from the start directory,
        // e.g. "doc/h.html" with startDir "/home/u/t" gives "/home/u/t/doc/h.html".
        return help.front() == '/' ? help : startDir + "/" + help;
    }
    // The manual beside the build's programs, else where an install puts it.
    const QString built = QDir::cleanPath(QString::fromStdString(programFolder + "/../docs/html/index.html"));
    const QString installed =
        QDir::cleanPath(QString::fromStdString(programFolder + "/../share/tessel/doc/html/index.html"));
    // The installed copy wins only when the built one is missing and the installed one exists;
    // otherwise the built path is returned even if neither exists. With programFolder "/usr/bin"
    // the two are "/usr/docs/html/index.html" and "/usr/share/tessel/doc/html/index.html".
    return (!QFileInfo::exists(built) && QFileInfo::exists(installed) ? installed : built).toStdString();
}

bool openHelp(const std::string& requested, std::string* chosen) {
    // Leaves the shared appIni() on section app for whoever reads it next.
    appIni().setSection("app");
    const std::string applicationHelp = appIni().read("help", "");
    const std::string programFolder = QCoreApplication::instance()
                                          ? QCoreApplication::applicationDirPath().toStdString()
                                          : std::string(".");
    // Script texts are in the scripts' code page; the file system's names are UTF-8.
    const std::string file = chooseHelpFile(CodePage::toUtf8(requested), CodePage::toUtf8(applicationHelp),
                                            CodePage::toUtf8(paths::startDir()), programFolder);
    const QFileInfo info(QString::fromStdString(file));
    const std::string path = info.absoluteFilePath().toStdString();
    // The absolute path is reported even when the file is missing and false is returned.
    if (chosen)
        *chosen = path;
    // The opener is called only for an existing regular file.
    return info.isFile() && opener()(path);
}

void setHelpOpener(std::function<bool(const std::string& path)> replacement) {
    opener() = replacement ? std::move(replacement) : std::function<bool(const std::string&)>(openWithDesktop);
}

}  // namespace helpfiles
