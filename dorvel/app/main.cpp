// Entry of the dorvel program: "dorvel --run ..." runs a script in batch mode, "dorvel --repair
// FILE" repairs a damaged database file; anything else
// starts the window and opens the database named as the first argument.
#include "batch_run.h"
#include "transfer_command.h"
#include "repair_command.h"
#include "wnd_dorv_main.h"

#include "message_boxes.h"
#include "version_info.h"

#include "data_folder.h"
#include "dm_dorv_main.h"

#include "program_icon.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTimer>

#include <clocale>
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

// A repair stops the same way when it is asked to end (kill, logout, a closed terminal): it
// removes its working folder, which holds a copy of the whole file, and leaves the file as it
// was.
void catchTermination()
{
    catchInterrupt();
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// A QApplication whose event handlers never let an exception end the program.
class DorvelApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &failure) {
            dorvel::ui::ErrorBox(QString::fromLocal8Bit(failure.what()));
        } catch (...) {
            dorvel::ui::ErrorBox(QStringLiteral("Unexpected failure."));
        }
        return false;
    }
};

int runWindowed(int argc, char *argv[])
{
    std::setlocale(LC_ALL, "");
    DorvelApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorvel"));
    QApplication::setOrganizationName(QStringLiteral("Ostrel"));
    UseIconThemeWhenNoneIsSet();
    QApplication::setWindowIcon(ProgramIcon(QStringLiteral("ostrel-dorvel")));
    QLocale::setDefault(QLocale::system());

    // The data module comes first: without an engine there is nothing to do.
    dorvel::db::Tdm_dorv_Main dataModule;
    if (!dataModule.EngineReady()) {
        const QString text = QLatin1String(dorvel::db::Tdm_dorv_Main::LibraryNotFoundText);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        dorvel::ui::ErrorBox(text);
        return dorvel::db::Tdm_dorv_Main::LibraryNotFoundExitCode;
    }
    // Qt's own options are gone from the arguments now.
    const QStringList arguments = QApplication::arguments().mid(1);
    dorvel::workspace::Twnd_dorv_Main window(dataModule);
    window.show();
    // The command line is handled once the window is shown and its layout and settings are back.
    QTimer::singleShot(0, &window, [&window, arguments] { window.HandleCommandLine(arguments); });
    return QApplication::exec();
}

// "dorvel --export ..." and "dorvel --import ...": the exit code, or -1 when the arguments are
// neither.
int runTransfer(const QStringList &arguments)
{
    using dorvel::tools::TTransferCommand;
    dorvel::tools::TTransferOptions options;
    QString error;
    if (!TTransferCommand::ParseArguments(arguments, options, error)) {
        if (error.isEmpty())
            return -1;
        std::fprintf(stderr, "%s\nUsage:\n%s\n", error.toLocal8Bit().constData(),
                     TTransferCommand::UsageText().toLocal8Bit().constData());
        return TTransferCommand::ExitUsage;
    }
    catchInterrupt();
    return TTransferCommand::Run(options, dorvel::db::DataFolder(), stdout, stderr, [] { return interrupted != 0; });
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
        // --help and --version answer on standard output and start nothing.
        if (arguments.size() == 1 && (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("-h"))) {
            std::printf("%s\n%s\n", TBatchRun::UsageText().toLocal8Bit().constData(),
                        dorvel::tools::TTransferCommand::UsageText().toLocal8Bit().constData());
            std::printf("%s\n", dorvel::tools::TRepairCommand::UsageText().toLocal8Bit().constData());
            return 0;
        }
        if (arguments.size() == 1 && arguments[0] == QLatin1String("--version")) {
            const auto version = dorvel::tools::ProgramVersion();
            std::printf("%s %s\n", version.ProductName.toLocal8Bit().constData(),
                        version.FileVersion.toLocal8Bit().constData());
            return 0;
        }
        if (const int code = runTransfer(arguments); code >= 0)
            return code;
        // "--repair FILE" rebuilds a damaged file without windows.
        if (dorvel::tools::TRepairCommand::IsRepair(arguments)) {
            catchTermination();
            return dorvel::tools::TRepairCommand::Main(arguments, stdout, stderr, [] { return interrupted != 0; });
        }
        TBatchOptions options;
        QString error;
        if (!TBatchRun::ParseArguments(arguments, options, error)) {
            if (error.isEmpty())
                return runWindowed(argc, argv);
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
