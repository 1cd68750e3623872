// BrevCons: serves the trace socket, prints what the writers send, carries out the console
// control sequences, and sends each typed line to the CAD program or to Tessel.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main() {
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
        [&] {
            if (!sender.sendToHost("", trace::kRequestPing))
                writeToStdout(HostSender::kNoHostMessage);
        },
        [] { endConsole(0); },
        nl_langinfo(CODESET));
    CTraceCollector collector([&](const char* chunk, std::size_t length) { output.handleChunk(chunk, length); },
                              socket.listenFd());

    output.setTitle("Brevant console");
    collector.startReader();

    runInputLoop(stdin, sender, [&](std::string_view text) {
        collector.withOutputLock([&] { output.print(text); });
    });

    // Input has ended (Ctrl+D, or no terminal): keep serving until "Q" or a signal.
    for (;;)
        pause();
}
