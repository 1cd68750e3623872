// BrevCons: serves the trace socket, prints what the writers send, carries out the console
// control sequences, and sends each typed line to the CAD program or to Tessel.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <langinfo.h>
#include <pthread.h>
#include <unistd.h>

#include "CTraceCollector.h"
#include "ConsoleOutput.h"
#include "ConsoleSocket.h"
#include "HostSender.h"
#include "InputLoop.h"
#include "LocalSocket.h"
#include "TraceProtocol.h"

namespace {

ConsoleSocket* theSocket = nullptr;

// Ends the program at once: readers may be blocked anywhere, so no destructors run; the
// socket file is removed so that no stale one is left behind.
[[noreturn]] void endConsole(int code) {
    if (theSocket)
        theSocket->removeFile();
    _exit(code);
}

void writeToStdout(std::string_view bytes) {
    trace::writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

// With the terminal signals blocked in every thread, this one thread takes them.
void waitForSignals(sigset_t signals) {
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    writeToStdout("\n");
    endConsole(0);
}

const char* const kUsage =
    "Usage: brevcons [--help | --version]\n"
    "\n"
    "The Brevant trace console. Serves the trace socket BrevantTracer in the runtime\n"
    "folder ($XDG_RUNTIME_DIR, else tessel-<uid> in the temporary folder): prints what\n"
    "Tessel and the Brevant CAD program write into it and carries out their console\n"
    "commands (title, cursor, clear, code page, quit). Each line typed at the \">\" prompt\n"
    "is sent to Brevant, or when that is not running to Tessel, where it runs as a Lua\n"
    "command (\"=expression\" prints a value).\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Ctrl+C ends the console.\n";

// Handles the command line. Returns an exit code when the program is done, -1 to serve.
int handleArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("brevcons %s\n", BREVCONS_VERSION);
            return 0;
        }
        std::fprintf(stderr, "brevcons: unknown argument '%s'\nTry 'brevcons --help'.\n", argv[i]);
        return 2;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (int done = handleArguments(argc, argv); done >= 0)
        return done;

    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    const std::string folder = trace::runtimeFolder(&error);
    const std::string path = folder.empty() ? std::string() : trace::socketPath(trace::kTracePipeName, &error);
    if (path.empty()) {
        std::fprintf(stderr, "BrevCons: %s\n", error.c_str());
        return 1;
    }
    ConsoleSocket socket(path);
    if (!socket.valid()) {
        std::fprintf(stderr, "BrevCons: %s.\n", socket.error().c_str());
        return 1;
    }
    theSocket = &socket;

    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(waitForSignals, signals).detach();

    HostSender sender(folder);
    ConsoleOutput output(
        writeToStdout,
        [&] { sender.sendAndReport("", trace::kRequestPing, writeToStdout); },
        [] { endConsole(0); },
        nl_langinfo(CODESET));
    CTraceCollector collector(output, socket.listenFd());

    output.setTitle("Brevant console");
    collector.startReader();

    runInputLoop(stdin, sender, [&](std::string_view text) {
        collector.withOutputLock([&] { output.print(text); });
    });

    // Input has ended (Ctrl+D, or no terminal): keep serving until "Q" or a signal.
    for (;;)
        pause();
}
