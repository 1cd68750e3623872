// What Tessel's window benches share: a temporary folder of Lua modules made the current one
// (removed when it goes), and a run of the bench itself in a child process that reports
// "key value" lines (each memory figure needs a process of its own).
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Paths.h"
#include "TesselApp.h"

// The folder <temp>/<name>_<pid> with Lua/<module>.lua for each (module, text) given and a
// start module that does nothing; the program's start folder while it lives.
struct ModuleFolder {
    ModuleFolder(const std::string& name, const std::vector<std::pair<std::string, std::string>>& modules)
        : dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir / "Lua");
        for (const auto& [module, text] : modules)
            std::ofstream((dir / "Lua" / (module + ".lua")).string(), std::ios::binary) << text;
        std::ofstream((dir / "Lua/Tessel.lua").string(), std::ios::binary) << "return { open = function() end }\n";
        ok = ::chdir(dir.c_str()) == 0;
        paths::setStartDir(dir.string());
        installTesselLibraries();
    }
    ~ModuleFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
    bool ok = false;
};

// Runs "self --memory module" and returns its "key value" lines by key; empty when the child
// failed (its error output is printed under the bench's name).
inline std::map<std::string, std::string> childReport(const char* bench, const QString& self, const char* module) {
    std::map<std::string, std::string> report;
    QProcess child;
    child.setProgram(self);
    child.setArguments({QStringLiteral("--memory"), QString::fromLatin1(module)});
    child.setStandardInputFile(QProcess::nullDevice());
    child.start();
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s: the %s child failed: %s\n", bench, module, child.readAllStandardError().constData());
        return report;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            report[line.left(space).toStdString()] = line.mid(space + 1).trimmed().toStdString();
    }
    return report;
}
