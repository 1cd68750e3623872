// Entry of the dorvel program: the batch mode runs a script; the window comes later.
#include "batch_run.h"

#include "data_folder.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <exception>

namespace {

volatile std::sig_atomic_t interrupted = 0;

// The first Ctrl+C stops the script after the current row or statement ("Cancelled."); the
// handler then falls back to the default, so a second one ends the program.
void onInterrupt(int)
{
    interrupted = 1;
}

void catchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    using dorvel::workspace::TBatchOptions;
    using dorvel::workspace::TBatchRun;
    try {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QFile::decodeName(argv[i]);
        TBatchOptions options;
        QString error;
        if (!TBatchRun::ParseArguments(arguments, options, error)) {
            if (!error.isEmpty())
                std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            std::fprintf(stderr, "%s\n", TBatchRun::UsageText().toLocal8Bit().constData());
            return TBatchRun::ExitUsage;
        }
        catchInterrupt();
        return TBatchRun::Run(options, dorvel::db::DataFolder(), stdout, stderr,
                              [] { return interrupted != 0; });
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "dorvel: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "dorvel: unexpected failure\n");
    }
    return TBatchRun::ExitFailure;
}
