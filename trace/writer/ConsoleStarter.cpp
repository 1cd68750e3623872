// Finding and starting the console program in a terminal window.
#include "ConsoleStarter.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CTracer.h"

namespace {

bool isExecutableFile(const std::string& path) {
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string findExecutable(const std::string& name) {
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> consoleCommandLine(const ConsoleLaunch& launch) {
    std::string console;
    if (!launch.consoleProgram.empty()) {
        console = findExecutable(launch.consoleProgram);
    } else {
        std::string beside = executableFolder() + "/brevcons";
        console = isExecutableFile(beside) ? beside : findExecutable("brevcons");
    }
    if (console.empty())
        return {};

    // The configured terminal is a program name or path; its arguments are ours to choose.
    std::string terminal;
    if (!launch.terminal.empty()) {
        terminal = findExecutable(launch.terminal);
    } else {
        for (const char* candidate : {"x-terminal-emulator", "gnome-terminal", "konsole", "xterm"}) {
            terminal = findExecutable(candidate);
            if (!terminal.empty())
                break;
        }
    }
    if (terminal.empty())
        return {};
    // gnome-terminal takes the program after "--"; the others, and the Debian alternative
    // x-terminal-emulator, after "-e".
    const char* separator = baseName(terminal) == "gnome-terminal" ? "--" : "-e";
    return {terminal, separator, console};
}

bool spawnDetached(const std::vector<std::string>& argv, const std::string& workingDir) {
    if (argv.empty())
        return false;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;
    pid_t child = fork();
    if (child < 0) {
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (child == 0) {
        // Intermediate child: start the grandchild in a new session and leave at once, so
        // the program is adopted by init and never lingers as our zombie.
        close(ready[0]);
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0) {
            if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) {
                // Keep the inherited directory; the console does not depend on it.
            }
            execv(args[0], args.data());
            char failed = 1;
            (void)!write(ready[1], &failed, 1);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(ready[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec (close-on-exec); a byte means exec failed.
    char failed = 0;
    ssize_t n;
    do {
        n = read(ready[0], &failed, 1);
    } while (n < 0 && errno == EINTR);
    close(ready[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

bool startConsoleInTerminal(const ConsoleLaunch& launch) {
    return spawnDetached(consoleCommandLine(launch), launch.startDir);
}
