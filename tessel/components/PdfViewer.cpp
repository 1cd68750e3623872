// The external viewer of saved reports.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "Paths.h"
#include "PdfLibrary.h"
#include "ProfileFiles.h"

namespace {

std::string viewerProgram() {
    char value[1024];
    profile::getString("app", "pdf_viewer", "", value, sizeof value, "Tessel.ini");
    std::string program = value;
    if (program.empty())
        return "xdg-open";
    program = paths::withSlashes(program);
    // A relative path with a folder is relative to the start directory; a bare name is
    // looked up on PATH.
    if (program.front() != '/' && paths::hasFolder(program))
        program = paths::inStartDir(program);
    return program;
}

}  // namespace

void startPdfViewer(const std::string& file) {
    std::string program = viewerProgram();
    // An absolute path: a report named "-x.pdf" is never read as an option.
    char resolved[PATH_MAX];
    std::string target = ::realpath(file.c_str(), resolved) ? std::string(resolved) : file;

    std::vector<char*> argv{program.data(), target.data(), nullptr};
    pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        // Detached: the grandchild is adopted by init, so nobody has to wait for it.
        ::setsid();
        if (::fork() == 0) {
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}
